import QtQuick
import QtQuick.Layouts
import emu.gui

// A check box bound to one boolean property of an object in both
// directions, with its label beside it. A state that differs from the
// property goes back once the current event is done, if the box still
// shows it then (the property's own value shown never writes).
RowLayout {
    id: root

    required property var settingsObject
    required property string settingField
    property alias label: title.text

    spacing: 8

    EmuCheckBox {
        id: box
        enabled: root.enabled
        visible: root.visible
        checked: root.settingsObject ? !!root.settingsObject[root.settingField] : false
        onCheckedChanged: {
            const value = checked
            if (!root.settingsObject || !!root.settingsObject[root.settingField] === value)
                return
            Qt.callLater(function() {
                if (box.checked === value && root.settingsObject
                        && !!root.settingsObject[root.settingField] !== value)
                    root.settingsObject[root.settingField] = value
            })
        }
    }

    EmuLabel {
        id: title
        Layout.fillWidth: true
    }
}
