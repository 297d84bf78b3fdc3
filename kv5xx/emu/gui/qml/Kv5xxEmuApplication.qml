import QtQuick
import QtQuick.Controls

// The emulator's main window.
// For now a stand-in of its root type, so that the module lists every type.
ApplicationWindow {
}
