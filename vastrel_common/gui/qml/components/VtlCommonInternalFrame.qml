import QtQuick
import QtQuick.Controls

// Flat frame for settings sections; for now the plain frame it is built on.
Frame {
}
