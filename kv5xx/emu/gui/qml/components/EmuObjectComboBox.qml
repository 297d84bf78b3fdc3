import QtQuick
import emu.gui

// A combo box bound to a property of an object.
// For now a stand-in of its root type, so that the module lists every type.
EmuComboBox {
}
