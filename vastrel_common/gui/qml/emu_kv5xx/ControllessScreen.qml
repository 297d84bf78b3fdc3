import QtQuick

// A screen without joysticks; for now an empty item.
Item {
}
