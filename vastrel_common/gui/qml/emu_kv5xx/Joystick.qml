import QtQuick

// A numbered joystick of a screen; for now an empty item.
Item {
}
