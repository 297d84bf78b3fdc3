import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// The emulator's plain text button in the style's palette.
Button {
    id: control

    readonly property var colors: enabled ? VtlCommonUi.Style.palette.active : VtlCommonUi.Style.palette.disabled

    palette.button: colors.button
    palette.buttonText: colors.buttonText
    palette.highlight: VtlCommonUi.Style.palette.highlight
    palette.mid: VtlCommonUi.Style.palette.mid
    palette.light: VtlCommonUi.Style.palette.light
    palette.dark: VtlCommonUi.Style.palette.dark
}
