import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// The emulator's check box in the style's colours.
CheckBox {
    id: control

    padding: 0
    palette.base: VtlCommonUi.Style.palette.base
    palette.light: VtlCommonUi.Style.palette.light
    palette.text: VtlCommonUi.Style.palette.text
    palette.windowText: VtlCommonUi.Style.palette.windowText
    palette.mid: control.visualFocus ? VtlCommonUi.Style.palette.highlight : VtlCommonUi.Style.palette.mid
    palette.disabled.text: VtlCommonUi.Style.palette.disabled.text
    palette.disabled.base: VtlCommonUi.Style.palette.disabled.base
}
