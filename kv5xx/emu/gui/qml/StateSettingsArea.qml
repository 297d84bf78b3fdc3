import QtQuick

// The state page.
// For now a stand-in of its root type, so that the module lists every type.
Item {
}
