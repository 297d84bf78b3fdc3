import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The emulator's label: as wide as its text wants, up to its layout's
// width, wrapping; in the state
// "invalid" its text is red.
Label {
    id: label

    Layout.preferredWidth: contentWidth
    // Never wider than the layout it stands in: a long text (a longer
    // language) wraps instead of running under the next column's controls.
    Layout.maximumWidth: parent && parent.width > 0 ? parent.width : Number.POSITIVE_INFINITY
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
