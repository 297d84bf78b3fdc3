import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// One panel screen with its row of keys under it; the area counts its one
// screen and raises every key action with its device id.
VtlCommonUi.BaseArea {
    id: root

    property bool use_click: false
    property int screenId: 0
    property int margins: 1 + 4
    property int screenWidth: 128 * screenScale
    property int screenHeight: 64
    property double screenScale: 1
    property int btnAmount: 2
    property int btnSize: 30

    anchors.fill: parent
    screenCount: 1

    Item {
        anchors.fill: parent

        ColumnLayout {
            objectName: "column"
            anchors.centerIn: parent
            width: parent.width - 2 * root.margins
            height: parent.height - 2 * root.margins
            spacing: 5

            VtlCommonUi.ScreenCanvas {
                objectName: "screen"
                bridgeObj: root.bridgeObj
                deviceObj: root.deviceObj
                screenId: root.screenId
                screenScale: root.screenScale
                Layout.preferredWidth: root.screenWidth
                Layout.preferredHeight: root.screenHeight
                Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                onCanvasAvailable: (screen_id, available) => root.setCanvasAvailable(screen_id, available)
            }

            VtlCommonUi.ButtonControl {
                objectName: "keys"
                btnAmount: root.btnAmount
                bridgeObj: root.bridgeObj
                screenId: root.screenId
                useClick: root.use_click
                Layout.preferredWidth: root.btnSize
                Layout.preferredHeight: root.btnSize
                onScreenJoystickAction: (screenId, joystick_id, btn_direction, btn_action) =>
                                        root.screenJoystickAction(root.deviceId, screenId, joystick_id, btn_direction,
                                                                  btn_action)
            }
        }
    }
}
