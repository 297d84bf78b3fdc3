import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// A check box with a square indicator in the panel style and an optional
// text inside the indicator; it starts checked. A checked box shows
// checkedColor, and pressedColor while it is held down.
CheckBox {
    id: control

    property int indicatorRadius: 4
    property int size: 26
    property int borderWidth: 2
    property string boxedText: ""
    property color fontColor: VtlCommonUi.Style.commonCheckboxFontColor
    property color pressedColor: VtlCommonUi.Style.commonCheckboxClickColor
    property color checkedColor: VtlCommonUi.Style.commonCheckboxColor

    function isPressed() {
        return control.checkable && control.down
    }

    checked: true
    anchors.leftMargin: 1

    indicator: Rectangle {
        implicitWidth: control.size
        implicitHeight: control.size
        x: control.leftPadding
        y: control.height / 2 - height / 2
        radius: control.indicatorRadius
        border.color: VtlCommonUi.Style.commonCheckboxBackgroundColor
        border.width: control.borderWidth
        color: !control.checked ? "transparent" : control.isPressed() ? control.pressedColor : control.checkedColor

        Label {
            anchors.centerIn: parent
            font.pixelSize: VtlCommonUi.Style.indicatorPixelSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: control.boxedText
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        opacity: enabled ? 1.0 : 0.3
        color: control.fontColor
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }
}
