import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The menu-joystick panel: the menu joystick above the gain encoder, each
// reported with its own id in front of the direction and action.
VtlCommonUi.CommonRect {
    id: root

    property alias joystick_id: joystick.joystick_id
    property alias encoder_id: encoder.controlId
    property int joystickHeight: 50

    signal menuJoystickAction(int joystick_id, int btn_direction, int btn_action)
    signal encoderAction(int control_id, int btn_direction, int btn_action)

    anchors.fill: parent
    coverHeight: 0

    GridLayout {
        anchors.fill: parent
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        rows: 2
        columns: 1
        rowSpacing: 2

        // The cells are of one width and one height.
        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 5
            Layout.preferredWidth: root.width
            Layout.preferredHeight: root.joystickHeight

            VtlCommonUi.Joystick {
                id: joystick
                objectName: "menuJoystick"
                anchors.centerIn: parent
                joystick_id: 0
                joystickType: VtlCommonUi.Joystick.Menu
                onAction: (btn_direction, btn_action) =>
                          root.menuJoystickAction(joystick.joystick_id, btn_direction, btn_action)
            }
        }
        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 5
            Layout.preferredWidth: root.width
            Layout.preferredHeight: root.joystickHeight

            VtlCommonUi.EncoderControl {
                id: encoder
                objectName: "encoder"
                anchors.centerIn: parent
                controlId: 0
                onJoystickAction: (btn_direction, btn_action) =>
                                  root.encoderAction(encoder.controlId, btn_direction, btn_action)
            }
        }
    }
}
