import QtQuick

// One DECT controller of a DECT board; for now an empty item.
Item {
}
