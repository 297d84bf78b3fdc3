import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV511 and KV515 front: one screen with its single joystick between
// empty panels. The joystick goes to the bridge and then out as the area's
// own report; a right click or a drop on the screen's slots is the area's
// report only. The screen is screen 0 and the area's only one, so its
// canvas becoming ready asks for monitoring. The area has no size of its
// own: its holder (the window's loader) gives it the model's.
VtlCommonUi.BaseArea {
    id: root

    property bool screenVisible: true

    screenCount: 1

    PanelRow {
        PanelCell {
            cellWidth: 200
            cellMaxWidth: 200
            cellAlignment: Qt.AlignCenter
        }
        PanelCell {
            cellWidth: 200
            cellAlignment: Qt.AlignCenter

            VtlCommonUi.ControllessScreen {
                id: screen
                objectName: "controllessScreen"
                anchors.fill: parent
                anchors.topMargin: 10
                bridgeObj: root.bridgeObj
                deviceObj: root.deviceObj
                visible: root.screenVisible

                onScreenJoystickAction: (screen_id, joystick_id, btn_direction, btn_action) =>
                                        root.passScreenJoystick(root.deviceId, screen_id, joystick_id, btn_direction,
                                                                btn_action)
                onContextMenuCallAction: (screenId, joystick_id, position) =>
                                         root.contextMenuAction(root.deviceId, screenId, joystick_id, position)
                onDropObjAction: (joystick_id, draggedObjects) =>
                                 root.dropObjectsAction(root.deviceId, screen.screenId, joystick_id, draggedObjects)
                onSetCanvasAvailable: (screen_id, available) => root.setCanvasAvailable(screen_id, available)
            }
        }
        PanelCell {
            id: rect
            cellWidth: 220
            cellMaxWidth: 220
            cellAlignment: Qt.AlignCenter
        }
        PanelCell {
            cellWidth: 200
            cellAlignment: Qt.AlignCenter
        }
    }
}
