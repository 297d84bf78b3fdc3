import QtQuick

// The work area of the main window.
// For now a stand-in of its root type, so that the module lists every type.
Item {
}
