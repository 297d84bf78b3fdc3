import QtQuick
import QtQuick.Layouts

// A labelled text field bound to a field of a settings object.
// For now a stand-in of its root type, so that the module lists every type.
ColumnLayout {
}
