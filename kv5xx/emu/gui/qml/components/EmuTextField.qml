import QtQuick
import QtQuick.Controls

// The emulator's text field: refuses texts its validator refuses.
// For now a stand-in of its root type, so that the module lists every type.
TextField {
}
