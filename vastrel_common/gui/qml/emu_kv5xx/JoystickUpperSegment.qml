import vastrel_common.gui as VtlCommonUi

// The upper segment of a joystick; for now a segment without a shape.
VtlCommonUi.JoystickButton {
}
