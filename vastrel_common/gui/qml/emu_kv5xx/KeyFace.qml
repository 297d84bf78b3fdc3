import QtQuick
import vastrel_common.gui as VtlCommonUi

// The face of a panel key: its `color` (the key's state or lamp) inside a
// one-pixel frame, lit towards the top and shaded towards the bottom, with
// a light line along the top inside the frame. The frame and the shading
// make the key stand out where its colour is the panel's own (the light
// scheme's keys), and the colour itself shows unchanged across the middle.
// Drawn at opacity 0.3 while its key is disabled.
Rectangle {
    id: face

    property bool keyEnabled: true

    radius: 3
    opacity: keyEnabled ? 1.0 : 0.3
    border.width: 1
    border.color: VtlCommonUi.Style.commonButtonBorderColor

    Rectangle {
        objectName: "shading"
        anchors.fill: parent
        anchors.margins: face.border.width
        radius: Math.max(0, face.radius - face.border.width)
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.25) }
            GradientStop { position: 0.3; color: Qt.rgba(1, 1, 1, 0) }
            GradientStop { position: 0.7; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.2) }
        }
    }

    Rectangle {
        objectName: "highlight"
        y: face.border.width
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 2 * (parent.radius - 1)
        height: 1
        color: Qt.lighter(face.color)
    }
}
