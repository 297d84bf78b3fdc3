import QtQuick
import QtQuick.Controls

// The emulator's check box.
// For now a stand-in of its root type, so that the module lists every type.
CheckBox {
}
