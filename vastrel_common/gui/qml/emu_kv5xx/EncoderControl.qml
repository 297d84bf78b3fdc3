import QtQuick
import vastrel_common.gui as VtlCommonUi

// A panel's gain encoder: a knob centred on the control whose actions
// leave unchanged; the holder sends them on with `controlId`.
Item {
    id: root

    required property int controlId

    signal joystickAction(int btn_direction, int btn_action)

    VtlCommonUi.VolumeControl {
        objectName: "knob"
        anchors.centerIn: parent
        onAction: (btn_direction, btn_action) => root.joystickAction(btn_direction, btn_action)
    }
}
