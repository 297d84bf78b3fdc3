import QtQuick
import QtQuick.Controls

// The emulator's combo box over value lists ("string", "number").
// For now a stand-in of its root type, so that the module lists every type.
ComboBox {
}
