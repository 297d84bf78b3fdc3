import QtQuick
import emu.gui

// One GPI or GPO line as a box.
// For now a stand-in of its root type, so that the module lists every type.
EmuCheckBox {
}
