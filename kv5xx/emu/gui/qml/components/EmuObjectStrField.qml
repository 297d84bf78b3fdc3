import QtQuick
import QtQuick.Layouts
import emu.gui

// A labelled text field bound to one property of an object in both
// directions: it shows the property, and every text it takes is written
// back once the current event is done (so the write does not loop with the
// display).
ColumnLayout {
    id: root

    required property var settingsObject
    required property string settingField
    property alias label: title.text
    property alias fieldWidth: field.implicitWidth
    property alias readOnly: field.readOnly
    property alias enabled: field.enabled

    readonly property string textInObject: settingsObject && settingsObject[settingField] !== undefined
                                           ? String(settingsObject[settingField]) : ""

    function showObject() {
        if (field.text !== textInObject)
            field.text = textInObject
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
            Qt.callLater(function() {
                if (root.settingsObject && String(root.settingsObject[root.settingField]) !== text)
                    root.settingsObject[root.settingField] = text
            })
        }
    }
}
