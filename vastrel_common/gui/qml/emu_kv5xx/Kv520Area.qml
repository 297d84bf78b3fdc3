import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV520 front: one screen with its two keys beside the gain dial, and
// the place of the GPIO block. The keys go to the bridge and then out as
// the area's own reports; the dial goes to the bridge only. The screen
// belongs to the key screen, which asks for monitoring itself.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV520
    height: VtlCommonUi.Style.AreaHeight.KV520

    PanelRow {
        PanelCell {}
        KeyDialCell {
            area: root
            encoderId: 2
            cellMaxWidth: 240
            cellWidth: 240

            VtlCommonUi.ButtonControlScreen {
                objectName: "keyScreen"
                bridgeObj: root.bridgeObj
                deviceObj: root.deviceObj
                screenId: 0
                onScreenJoystickAction: (device_id, screen_id, joystick_id, btn_direction, btn_action) =>
                                        root.passScreenJoystick(device_id, screen_id, joystick_id, btn_direction,
                                                                btn_action)
            }
        }
        PanelCell {
            id: gpio_rect
            cellWidth: 220
            cellMaxWidth: 220
            cellAlignment: Qt.AlignHCenter | Qt.AlignVCenter
        }
        PanelCell {}
    }
}
