import vastrel_common.gui as VtlCommonUi

// The right segment of a joystick; for now a segment without a shape.
VtlCommonUi.JoystickButton {
}
