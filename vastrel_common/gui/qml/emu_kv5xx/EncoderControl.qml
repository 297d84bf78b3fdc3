import QtQuick

// A panel's gain encoder; for now an empty item.
Item {
}
