import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// The emulator's combo box: items are maps of "number" (the value) and
// "string" (the text shown).
ComboBox {
    id: control

    readonly property var colors: enabled ? VtlCommonUi.Style.palette.active : VtlCommonUi.Style.palette.disabled

    textRole: "string"
    valueRole: "number"
    // A modal popup under the list (the settings drawer) would take the
    // mouse wheel from it: the window's work area, where there is one, is
    // told while the list is open.
    popup.onOpened: if (typeof appWindowArea !== "undefined" && appWindowArea) appWindowArea.openPopups += 1
    popup.onClosed: if (typeof appWindowArea !== "undefined" && appWindowArea) appWindowArea.openPopups -= 1
    palette.highlight: VtlCommonUi.Style.palette.highlight
    palette.mid: VtlCommonUi.Style.palette.mid
    palette.highlightedText: VtlCommonUi.Style.palette.highlightedText
    palette.button: colors.button
    palette.text: colors.text
    palette.buttonText: colors.buttonText
}
