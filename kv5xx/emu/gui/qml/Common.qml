import QtQuick

// Inline components the work area and the pages share.
// For now a stand-in of its root type, so that the module lists every type.
Item {
}
