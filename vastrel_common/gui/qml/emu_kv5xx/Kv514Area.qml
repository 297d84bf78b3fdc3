import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV514 front: the screen with its five-way joystick, a blank panel and
// the four board slots, boards 0 to 3 from left to right. The joystick is
// joystick 0 of screen 0 and goes to the bridge and then out as the area's
// own report; a right click on the screen does nothing. The screen does not
// report its canvas to the area, so the area never asks for monitoring.
VtlCommonUi.BaseArea {
    id: root

    // The columns are equally wide: each takes the widest cell's minimum
    // (screen 256, blank panel 260, board 140).
    readonly property int columnWidth: Math.max(256, 260, 140)

    width: VtlCommonUi.Style.AreaWidth.KV514
    height: VtlCommonUi.Style.AreaHeight.KV514

    PanelRow {
        height: 350
        columns: 6

        PanelCell {
            cellWidth: root.columnWidth
            cellAlignment: Qt.AlignCenter

            VtlCommonUi.ControllessScreenKv514 {
                objectName: "kv514Screen"
                anchors.fill: parent
                bridgeObj: root.bridgeObj
                deviceObj: root.deviceObj
                onJoystickAction: (screen_id, joystick_id, btn_direction, btn_action) =>
                                  root.passScreenJoystick(root.deviceId, screen_id, joystick_id, btn_direction,
                                                          btn_action)
            }
        }
        PanelCell {
            cellWidth: root.columnWidth
            cellAlignment: Qt.AlignCenter
        }
        Repeater {
            model: 4
            BoardCell {
                required property int index
                area: root
                numOfBoard: index
                cellWidth: root.columnWidth
            }
        }
    }
}
