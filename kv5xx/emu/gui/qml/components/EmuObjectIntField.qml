import QtQuick
import QtQuick.Layouts
import emu.gui
import vastrel_common.gui as VtlCommonUi

// A labelled number field (1 to 999999) bound to one property of an object.
// It shows the property; what is typed is written back only when editing
// finishes (focus lost, Return or Enter), corrected first: empty becomes 1,
// a number outside the range its nearer end. A validation notice of the
// object (the property named by settingValidationField) shows in red above
// the field while it is not empty. A number the object refuses does not
// stay: after every write, and on every change signal of the property (an
// object that refuses a value signals its unchanged one), the field shows
// what the object holds.
ColumnLayout {
    id: root

    required property var settingsObject
    required property string settingField
    property string settingValidationField: ""
    property alias label: title.text
    property alias enabled: field.enabled
    property alias fieldWidth: field.implicitWidth
    property alias readOnly: field.readOnly
    property alias from: field.from
    property alias to: field.to

    readonly property string textInObject: storedText()
    readonly property string validationText: settingsObject && settingValidationField !== ""
                                             && settingsObject[settingValidationField] !== undefined
                                             ? String(settingsObject[settingValidationField]) : ""

    // The property as text.
    function storedText() {
        return settingsObject && settingsObject[settingField] !== undefined ? String(settingsObject[settingField]) : ""
    }

    function showObject() {
        const stored = storedText()
        if (field.text !== stored)
            field.text = stored
    }

    // The corrected text, written to the object.
    function finishEditing() {
        let value = field.text === "" ? field.from : parseInt(field.text, 10)
        if (isNaN(value))
            value = field.from
        if (value > field.to)
            value = field.to
        if (value < field.from)
            value = field.from
        field.text = String(value)
        if (root.settingsObject) {
            root.settingsObject[root.settingField] = field.text
            root.showObject()
        }
    }

    EmuPropertyNotifier {
        object: root.settingsObject
        propertyName: root.settingField
        onNotified: root.showObject()
    }

    onTextInObjectChanged: showObject()
    onSettingsObjectChanged: showObject()
    onSettingFieldChanged: showObject()
    Component.onCompleted: showObject()

    EmuLabel {
        id: title
        visible: text !== ""
    }

    EmuLabel {
        objectName: "validationLabel"
        text: root.validationText
        visible: text !== ""
        color: VtlCommonUi.Style.colorGroup.redText
    }

    EmuTextField {
        id: field
        objectName: "numberField"

        property int from: 1
        property int to: 999999
        property bool validCheck: false

        Layout.fillWidth: true
        validator: IntValidator {
            bottom: Math.min(field.from, field.to)
            top: Math.max(field.from, field.to)
        }
        onActiveFocusChanged: if (!activeFocus) root.finishEditing()
        Keys.onReturnPressed: { Qt.inputMethod.hide(); root.finishEditing() }
        Keys.onEnterPressed: { Qt.inputMethod.hide(); root.finishEditing() }
    }
}
