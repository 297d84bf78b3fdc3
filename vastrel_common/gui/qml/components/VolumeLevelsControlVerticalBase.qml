import QtQuick

// Vertical gain and level control of an abonent; for now an empty item.
Item {
}
