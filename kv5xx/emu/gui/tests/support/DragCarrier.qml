import QtQuick

// A small item that the mouse drags, carrying `draggedObjects` as the
// panel's own drags do: a drop target reads them from the drag's source.
// An internal drag (no platform drag), so that a test's mouse events alone
// move it over a drop area; letting the button go drops it there.
Rectangle {
    id: carrier

    property var draggedObjects: []

    width: 16
    height: 16
    color: "orange"
    Drag.active: grip.drag.active
    Drag.hotSpot.x: width / 2
    Drag.hotSpot.y: height / 2

    MouseArea {
        id: grip
        anchors.fill: parent
        drag.target: carrier
        drag.threshold: 0
        // Follows the pointer from the press on, so that it ends where the
        // pointer does (a smoothed drag drops the first move).
        drag.smoothed: false
        onReleased: carrier.Drag.drop()
    }
}
