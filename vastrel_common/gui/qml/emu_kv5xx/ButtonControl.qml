import QtQuick

// The key row of one screen; for now an empty item.
Item {
}
