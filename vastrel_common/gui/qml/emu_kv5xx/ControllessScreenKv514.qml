import QtQuick

// The KV514's screen beside its five-way joystick; for now an empty item.
Item {
    required property var bridgeObj
    required property var deviceObj
    property int screenId: 0

    signal joystickAction(int screen_id, int joystick_id, int btn_direction, int btn_action)
    signal contextMenuCallAction(int screenId, int joystick_id, var event)
}
