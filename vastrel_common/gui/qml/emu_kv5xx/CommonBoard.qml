import QtQuick

// One board slot of a board-based panel; for now an empty item.
Item {
}
