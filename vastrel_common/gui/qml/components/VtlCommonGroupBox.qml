import QtQuick
import QtQuick.Controls

// Collapsible group box; for now the plain group box it is built on.
GroupBox {
}
