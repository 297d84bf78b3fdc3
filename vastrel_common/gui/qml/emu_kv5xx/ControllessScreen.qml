import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A panel screen of a model without conversation control: the screen at
// its own size with one unlabelled joystick beside it, reported as joystick
// 0 of this screen.
Item {
    id: root

    required property var bridgeObj
    required property var deviceObj
    property int controlJoystickNum: 2
    property int freeChannelJoystickNum: 1
    property int screenRow: 0
    property bool joystickHoldable: true
    property int screenId: 0
    readonly property int joystickWidth: 50
    readonly property int joystickHeight: 50

    signal screenJoystickAction(int screen_id, int joystick_id, int btn_direction, int btn_action)
    signal dropObjAction(int joystick_id, var draggedObjects)
    signal contextMenuCallAction(int screenId, int joystick_id, var position)
    signal setCanvasAvailable(int screen_id, bool available)

    GridLayout {
        anchors.fill: parent
        rows: 1
        columns: 2
        rowSpacing: 1
        columnSpacing: 10

        VtlCommonUi.ScreenCanvas {
            id: screen
            objectName: "screen"
            bridgeObj: root.bridgeObj
            deviceObj: root.deviceObj
            screenId: root.screenId
            Layout.alignment: Qt.AlignCenter
            onContextMenuCall: (joystick_id, point) => root.contextMenuCallAction(root.screenId, joystick_id, point)
            onDropObjAction: (joystick_id, draggedObjects) => root.dropObjAction(joystick_id, draggedObjects)
            onCanvasAvailable: (screen_id, available) => root.setCanvasAvailable(screen_id, available)
        }

        Rectangle {
            color: "transparent"
            Layout.preferredWidth: root.joystickWidth
            Layout.preferredHeight: root.joystickHeight
            Layout.fillWidth: true

            VtlCommonUi.Joystick {
                objectName: "joystick"
                anchors.centerIn: parent
                joystick_id: 0
                showLabel: false
                screenRow: root.screenRow
                joystickType: VtlCommonUi.Joystick.Numbered
                onAction: (btn_direction, btn_action) =>
                          root.screenJoystickAction(root.screenId, 0, btn_direction, btn_action)
            }
        }
    }
}
