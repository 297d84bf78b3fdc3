import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// The emulator's text field. A text that its byte-limit validator refuses
// (a character above U+FFFF, with the default limit) is undone at once, so
// nobody who follows `text` ever sees it; `oldText` is the last text taken.
TextField {
    id: field

    property string oldText: ""
    property alias byteLimitValidator: byteLimit

    selectByMouse: true
    color: VtlCommonUi.Style.palette.text
    placeholderTextColor: VtlCommonUi.Style.palette.placeholderText
    palette.active.base: VtlCommonUi.Style.palette.active.base
    palette.active.text: VtlCommonUi.Style.palette.active.text
    palette.inactive.base: VtlCommonUi.Style.palette.inactive.base
    palette.inactive.text: VtlCommonUi.Style.palette.inactive.text
    palette.disabled.base: VtlCommonUi.Style.palette.disabled.base
    palette.disabled.text: VtlCommonUi.Style.palette.disabled.text

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 26
        radius: 2
        border.width: 1
        color: field.readOnly || !field.enabled ? VtlCommonUi.Style.backgroundColor : VtlCommonUi.Style.palette.base
        border.color: field.activeFocus ? VtlCommonUi.Style.palette.highlight
                    : !field.enabled ? VtlCommonUi.Style.palette.disabled.midlight
                    : VtlCommonUi.Style.palette.midlight
    }

    VtlCommonUi.CharacterByteLimitValidator {
        id: byteLimit
    }

    onTextChanged: {
        if (text === oldText)
            return
        if (!byteLimit.userValidate(text)) {
            text = oldText
            return
        }
        oldText = text
    }

    Keys.onReturnPressed: (event) => { Qt.inputMethod.hide(); event.accepted = false }
    Keys.onEnterPressed: (event) => { Qt.inputMethod.hide(); event.accepted = false }
}
