import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The emulator's label: as wide as its text wants, wrapping; in the state
// "invalid" its text is red.
Label {
    id: label

    Layout.preferredWidth: contentWidth
    wrapMode: Text.WordWrap
    color: VtlCommonUi.Style.palette.text

    states: State {
        name: "invalid"
        PropertyChanges {
            target: label
            color: VtlCommonUi.Style.colorGroup.redText
        }
    }
}
