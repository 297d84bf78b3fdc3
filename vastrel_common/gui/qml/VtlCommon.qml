import QtQuick

// Carrier of the module's small shared inline components; for now an empty
// item.
Item {
}
