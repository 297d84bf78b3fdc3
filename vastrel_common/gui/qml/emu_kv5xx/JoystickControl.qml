import QtQuick

// The segments of one joystick put together; for now an empty item.
Item {
}
