import QtQuick
import QtQuick.Controls

// A flat frame for a section of a page. borderType: 0 no line, 1 a line along
// the top, 2 lines along the top and the bottom.
Frame {
    id: control

    property int borderType: 1

    leftPadding: 0
    rightPadding: 0

    background: Rectangle {
        readonly property color shadow: control.palette.shadow

        color: Qt.rgba(shadow.r, shadow.g, shadow.b, 0.02)
        border.color: "transparent"

        Rectangle {
            objectName: "topLine"
            visible: control.borderType === 1 || control.borderType === 2
            x: 1
            width: parent.width - 2
            height: 1
            color: control.palette.midlight
        }
        Rectangle {
            objectName: "bottomLine"
            visible: control.borderType === 2
            x: 1
            y: parent.height - 1
            width: parent.width - 2
            height: 1
            color: control.palette.midlight
        }
    }
}
