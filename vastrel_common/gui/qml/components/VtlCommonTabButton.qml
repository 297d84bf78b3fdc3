import QtQuick
import QtQuick.Controls

// Tab button that draws its own tab; for now the plain tab button.
TabButton {
}
