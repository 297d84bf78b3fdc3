import QtQuick
import QtQuick.Layouts
import emu.gui

// A labelled text field bound to one property of an object in both
// directions: it shows the property, and every text the user gives it is
// written back once the current event is done. What goes back is only what
// differs from the property and still stands in the field when the write
// runs: the property's own value shown, a read-only field, or a text
// replaced before the write never write (two queued writes of different
// texts would otherwise undo each other for ever). A text the object refuses
// does not stay: after every write, and on every change signal of the
// property (an object that refuses a value signals its unchanged one), the
// field shows what the object holds.
ColumnLayout {
    id: root

    required property var settingsObject
    required property string settingField
    property alias label: title.text
    property alias fieldWidth: field.implicitWidth
    property alias readOnly: field.readOnly
    property alias enabled: field.enabled

    readonly property string textInObject: storedText()

    // The property as text.
    function storedText() {
        return settingsObject && settingsObject[settingField] !== undefined ? String(settingsObject[settingField]) : ""
    }

    function showObject() {
        const stored = storedText()
        if (field.text !== stored)
            field.text = stored
    }

    EmuPropertyNotifier {
        object: root.settingsObject
        propertyName: root.settingField
        onNotified: root.showObject()
    }

    onTextInObjectChanged: showObject()
    Component.onCompleted: showObject()

    EmuLabel {
        id: title
        visible: text !== ""
    }

    EmuTextField {
        id: field
        objectName: "textField"
        Layout.fillWidth: true
        onOldTextChanged: {
            const text = oldText
            if (readOnly || text === root.textInObject)
                return
            Qt.callLater(function() {
                if (field.text !== text || !root.settingsObject)
                    return
                if (String(root.settingsObject[root.settingField]) !== text)
                    root.settingsObject[root.settingField] = text
                root.showObject()
            })
        }
    }
}
