import QtQuick

// A row of GPI or GPO boxes.
// For now a stand-in of its root type, so that the module lists every type.
Item {
}
