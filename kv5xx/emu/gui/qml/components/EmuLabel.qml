import QtQuick
import QtQuick.Controls

// The emulator's label, with a state for invalid values.
// For now a stand-in of its root type, so that the module lists every type.
Label {
}
