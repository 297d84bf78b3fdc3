import vastrel_common.gui as VtlCommonUi

// The menu joystick above the gain encoder, in a cell without its top line;
// for now the empty cell.
VtlCommonUi.CommonRect {
    property int joystick_id: 0
    property int encoder_id: 0

    signal menuJoystickAction(int joystick_id, int btn_direction, int btn_action)
    signal encoderAction(int control_id, int btn_direction, int btn_action)

    coverHeight: 0
}
