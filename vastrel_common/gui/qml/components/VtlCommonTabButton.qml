import QtQuick
import QtQuick.Controls

// A tab button that draws its own tab: the current tab stands 2 pixels
// higher, open at the bottom in the window colour of the page below it; the
// others are closed all round. It is meant to sit directly in a tab bar and
// takes its height from its parent item.
TabButton {
    id: control

    // The control sizes and places its background itself (which would undo
    // a binding on the background's y), so the tab is drawn by a child.
    background: Item {
        Rectangle {
            objectName: "tabOutline"
            y: control.checked ? 0 : 2
            width: parent.width
            height: (control.parent ? control.parent.height : 0) - y
            color: control.palette.mid

            Rectangle {
                objectName: "tabFill"
                anchors.fill: parent
                anchors.leftMargin: 1
                anchors.rightMargin: 1
                anchors.topMargin: 1
                anchors.bottomMargin: control.checked ? 0 : 1
                color: control.checked ? control.palette.window : control.palette.midlight
            }
        }
    }
}
