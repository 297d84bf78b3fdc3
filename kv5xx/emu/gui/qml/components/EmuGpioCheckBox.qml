import QtQuick
import QtQuick.Controls
import emu.gui
import vastrel_common.gui as VtlCommonUi

// One GPI or GPO line: a small numbered box, green when the line is set.
EmuCheckBox {
    id: control

    property int borderWidth: 1
    property string indicatorText: ""
    property int fontPixelSize: VtlCommonUi.Style.indicatorPixelSize
    property color checkedColor: VtlCommonUi.Style.colorGroup.highlightBaseGreen
    property color borderColor: VtlCommonUi.Style.commonCheckboxBackgroundColor
    property color highlightBorderColor: VtlCommonUi.Style.colorGroup.lampGreen

    indicator: Rectangle {
        implicitWidth: control.fontPixelSize + 3
        implicitHeight: control.fontPixelSize + 5
        x: control.leftPadding
        y: (control.height - height) / 2
        border.width: control.borderWidth
        border.color: control.checked ? control.highlightBorderColor : control.borderColor
        color: control.checked ? control.checkedColor : "transparent"

        Label {
            anchors.centerIn: parent
            width: control.fontPixelSize + 3
            horizontalAlignment: Text.AlignHCenter
            text: control.indicatorText
            font.pixelSize: control.fontPixelSize
            color: VtlCommonUi.Style.palette.text
        }
    }
}
