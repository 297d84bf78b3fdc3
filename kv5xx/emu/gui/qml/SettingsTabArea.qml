import QtQuick

// The settings pages in tabs.
// For now a stand-in of its root type, so that the module lists every type.
Item {
}
