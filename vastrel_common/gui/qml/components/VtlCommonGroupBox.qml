import QtQuick
import QtQuick.Controls

// A group box whose content folds away under its header: a tap on the header
// flips `expanded`. borderType: 0 no outline, 1 an outline around the box,
// 2 a line along the top. With alwaysExpanded the content always shows and
// the header has no icon. Without a title there is no header.
GroupBox {
    id: control

    property bool expanded: false
    property int borderType: 1
    property bool alwaysExpanded: false
    property int bottomPaddingSize: 8

    readonly property bool contentShown: expanded || alwaysExpanded
    // What the content would take when shown: its single child's implicit
    // height, or the height all its children span.
    readonly property real naturalContentHeight: contentChildren.length === 1
                                                 ? contentChildren[0].implicitHeight
                                                 : contentItem.childrenRect.height
    readonly property string imageFolder: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/"

    padding: 0
    spacing: 0
    contentHeight: contentShown ? naturalContentHeight : 0
    bottomPadding: contentShown ? bottomPaddingSize : 0

    Binding {
        target: control.contentItem
        property: "visible"
        value: control.contentShown
    }

    background: Rectangle {
        readonly property color shadow: control.palette.shadow

        y: 0
        width: control.width
        height: control.height
        color: Qt.rgba(shadow.r, shadow.g, shadow.b, 0.02)
        radius: control.borderType === 1 ? 2 : 0
        border.width: control.borderType === 1 ? 1 : 0
        border.color: control.borderType === 1 ? Qt.rgba(shadow.r, shadow.g, shadow.b, 0.2) : "transparent"

        Rectangle {
            objectName: "topLine"
            visible: control.borderType === 2
            x: parent.border.width
            width: parent.width - 2 * parent.border.width
            height: 1
            color: control.palette.midlight
        }
    }

    label: ItemDelegate {
        id: header
        objectName: "groupBoxHeader"

        visible: control.title !== ""
        width: control.width
        implicitHeight: visible ? Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                           implicitContentHeight + topPadding + bottomPadding) : 0
        text: control.title
        palette.buttonText: control.palette.windowText
        // The platform style draws a delegate's text in `text`.
        palette.text: control.palette.windowText
        icon.source: control.alwaysExpanded ? ""
                     : control.imageFolder + (control.expanded ? "collapse_11x11.png" : "expand_11x11.png")
        icon.width: 16
        icon.height: 16
        icon.color: control.palette.windowText
        background: Item {}
        onClicked: control.expanded = !control.expanded
    }
}
