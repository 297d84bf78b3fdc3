import QtQuick

// One emulated screen with its row of joysticks; for now an empty item.
Item {
    required property var bridgeObj
    required property var deviceObj
    property int screenId: 0
    property int screenRow: 0
    property int joystickAmount: 2
    property double screenScale: 1
    property int freeChannelJoystickNum: -1
    property int controlJoystickNum: -1
    property bool joystickHoldable: true

    signal joystickAction(int screen_id, int joystick_id, int btn_direction, int btn_action)
    signal contextMenuCallAction(int screenId, int joystick_id, var position)
    signal dropObjAction(int joystick_id, var draggedObjects)
    signal canvasAvailable(int screen_id, bool available)
}
