import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV512 front: two keys beside the gain dial, no screen. The keys are
// keys 0 and 1 of screen 0 (a tap presses and releases, never clicks) and
// go to the bridge and then out as the area's own reports; the dial goes
// to the bridge only. Nothing here asks for monitoring.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV512
    height: VtlCommonUi.Style.AreaHeight.KV512

    PanelRow {
        id: rect

        PanelCell {}
        KeyDialCell {
            area: root
            encoderId: 2
            cellWidth: 240
            cellMaxWidth: 240

            VtlCommonUi.ButtonControl {
                objectName: "keys"
                anchors.centerIn: parent
                width: 30
                height: 30
                btnAmount: 2
                bridgeObj: root.bridgeObj
                screenId: 0
                useClick: false
                onScreenJoystickAction: (screenId, joystick_id, btn_direction, btn_action) =>
                                        root.passScreenJoystick(root.deviceId, screenId, joystick_id, btn_direction,
                                                                btn_action)
            }
        }
        PanelCell {}
    }
}
