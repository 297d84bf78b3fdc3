import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A framed grid cell of a panel area holding one screen with its row of
// joysticks. A joystick goes to the bridge first and then out as the area's
// own report; a right click or a drop on a slot is the area's report only;
// the screen's canvas readiness goes to the area's count of ready screens.
VtlCommonUi.CommonRect {
    id: cell

    // The BaseArea the cell belongs to.
    required property var area
    property int screenId: 0
    property int screenRow: 0
    property int joystickAmount: 2
    property double screenScale: 1
    property int freeChannelJoystickNum: -1
    property int controlJoystickNum: -1
    property bool joystickHoldable: true
    property int screenTopMargin: 10
    property int cellWidth: 170
    property int cellAlignment: Qt.AlignHCenter | Qt.AlignVCenter
    // Some models take nothing dropped on their screens.
    property bool reportsDrops: true
    readonly property alias screen: control_screen

    objectName: "screenCell" + screenId
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.alignment: cellAlignment
    Layout.minimumWidth: cellWidth
    Layout.maximumWidth: cellWidth

    VtlCommonUi.ControlScreen {
        id: control_screen
        objectName: "controlScreen" + cell.screenId
        anchors.fill: parent
        anchors.topMargin: cell.screenTopMargin
        bridgeObj: cell.area.bridgeObj
        deviceObj: cell.area.deviceObj
        screenId: cell.screenId
        screenRow: cell.screenRow
        joystickAmount: cell.joystickAmount
        screenScale: cell.screenScale
        freeChannelJoystickNum: cell.freeChannelJoystickNum
        controlJoystickNum: cell.controlJoystickNum
        joystickHoldable: cell.joystickHoldable

        onJoystickAction: (screen_id, joystick_id, btn_direction, btn_action) =>
                          cell.area.passScreenJoystick(cell.area.deviceId, screen_id, joystick_id, btn_direction,
                                                       btn_action)
        onContextMenuCallAction: (screenId, joystick_id, position) => {
            cell.area.contextMenuAction(cell.area.deviceId, screenId, joystick_id, position)
        }
        onDropObjAction: (joystick_id, draggedObjects) => {
            if (cell.reportsDrops)
                cell.area.dropObjectsAction(cell.area.deviceId, cell.screenId, joystick_id, draggedObjects)
        }
        onCanvasAvailable: (screen_id, available) => cell.area.setCanvasAvailable(screen_id, available)
    }
}
