import QtQuick

// The debug-log viewer of the module qt_common_gui. For now a stand-in of its
// root type, so that the module, its plug-in and its resources are in place:
// the view itself (level, streams, copy buttons) is still to be built.
Item {
    id: root

    property bool closeButtonVisible: true
}
