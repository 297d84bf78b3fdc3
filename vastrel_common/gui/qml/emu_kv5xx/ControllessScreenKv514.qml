import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The board-based panel's screen with its five-way joystick beside it. The
// joystick is joystick 0 of this screen; nothing is dropped on this screen
// and it never reports its canvas available.
Item {
    id: root

    required property var bridgeObj
    required property var deviceObj
    property string deviceId: root.deviceObj?.id ?? ""
    property int screenId: 0

    signal joystickAction(int screen_id, int joystick_id, int btn_direction, int btn_action)
    signal contextMenuCallAction(int screenId, int joystick_id, var event)

    RowLayout {
        anchors.fill: parent
        spacing: 10

        VtlCommonUi.ScreenCanvas {
            id: screen
            objectName: "screen"
            bridgeObj: root.bridgeObj
            deviceObj: root.deviceObj
            screenId: root.screenId
            Layout.alignment: Qt.AlignCenter
            onContextMenuCall: (joystick_id, point) => root.contextMenuCallAction(root.screenId, joystick_id, point)
        }

        VtlCommonUi.LegacyJoystick {
            objectName: "joystick"
            joystick_id: 0
            iconSize: 24
            onAction: (btn_direction, btn_action) =>
                      root.joystickAction(root.screenId, joystick_id, btn_direction, btn_action)
        }
    }
}
