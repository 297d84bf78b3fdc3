import QtQuick
import QtQuick.Controls

// A panel's rotary knob; for now the plain dial it is built on.
Dial {
}
