import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// One panel screen with its row of joysticks under it. The joystick ids run
// on across screens: screen s with n joysticks has s x n to s x n + n - 1 in
// its first row (a second row adds n). The joystick whose id is
// freeChannelJoystickNum is drawn as the free channel's, the one whose id
// is controlJoystickNum as the control joystick. Every joystick and canvas
// signal is passed up with the screen id added where it has none.
Item {
    id: root

    required property var bridgeObj
    required property var deviceObj
    property string deviceId: root.deviceObj?.id ?? ""
    property int controlJoystickNum: -1
    property int freeChannelJoystickNum: -1
    property int screenId: 0
    property int screenRow: 0
    property int margins: 3
    property int screenWidth: Math.trunc(128 * screenScale)
    property int screenHeight: 64
    property double screenScale: 1
    property int joystickAmount: 2
    property int joystickRows: 1
    property bool joystickHoldable: true

    signal joystickAction(int screen_id, int joystick_id, int btn_direction, int btn_action)
    signal dropObjAction(int joystick_id, var draggedObjects)
    signal contextMenuCallAction(int screenId, int joystick_id, var position)
    signal canvasAvailable(int screen_id, bool available)

    function joystickType(joystick_id) {
        if (joystick_id === freeChannelJoystickNum)
            return VtlCommonUi.Joystick.FreeChannel
        if (joystick_id === controlJoystickNum)
            return VtlCommonUi.Joystick.Control
        return VtlCommonUi.Joystick.Numbered
    }

    GridLayout {
        id: area_rect
        anchors.fill: parent
        rows: 2
        columns: 1

        Item {
            objectName: "screenCell"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: root.screenWidth
            Layout.preferredHeight: root.screenHeight

            VtlCommonUi.ScreenCanvas {
                id: screen
                objectName: "screen"
                screenId: root.screenId
                bridgeObj: root.bridgeObj
                deviceObj: root.deviceObj
                channels: root.joystickAmount
                screenRow: root.screenRow
                width: root.screenWidth
                height: root.screenHeight
                screenScale: root.screenScale
                Layout.alignment: Qt.AlignCenter
                onContextMenuCall: (joystick_id, point) => root.contextMenuCallAction(root.screenId, joystick_id, point)
                onDropObjAction: (joystick_id, draggedObjects) => root.dropObjAction(joystick_id, draggedObjects)
                onCanvasAvailable: (screen_id, available) => root.canvasAvailable(screen_id, available)
            }
        }

        Item {
            objectName: "joystickCell"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: root.screenWidth
            Layout.preferredHeight: root.screenHeight

            Repeater {
                model: root.joystickRows

                Rectangle {
                    id: joystick_row
                    required property int index
                    anchors.fill: parent
                    color: "transparent"

                    GridLayout {
                        anchors.fill: parent
                        rows: root.joystickRows
                        columns: 4

                        Repeater {
                            objectName: "joystickRepeater"
                            model: root.joystickAmount
                            // Ctrl+Tab is taken here and goes no further.
                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Tab && (event.modifiers & Qt.ControlModifier))
                                    event.accepted = true
                            }

                            Rectangle {
                                id: joystick_cell
                                required property int index
                                color: "transparent"
                                width: joystick_ctrl.width
                                height: joystick_ctrl.height
                                // The cells are of one width and one height:
                                // every joystick is of the same size.
                                Layout.fillWidth: true
                                Layout.preferredWidth: joystick_ctrl.implicitWidth
                                Layout.preferredHeight: joystick_ctrl.implicitHeight

                                VtlCommonUi.Joystick {
                                    id: joystick_ctrl
                                    objectName: "joystick" + joystick_id
                                    anchors.centerIn: parent
                                    joystick_id: root.screenId * root.joystickAmount
                                                 + joystick_row.index * root.joystickAmount + joystick_cell.index
                                    screenRow: root.screenRow
                                    joystickType: root.joystickType(joystick_id)
                                    holdable: root.joystickHoldable
                                    onAction: (btn_direction, btn_action) =>
                                              root.joystickAction(root.screenId, joystick_id, btn_direction, btn_action)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
