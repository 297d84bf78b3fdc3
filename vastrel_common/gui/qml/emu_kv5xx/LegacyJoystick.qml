import QtQuick

// The five-way joystick of the older panels; for now an empty item.
Item {
}
