import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The root of every panel front: the device and bridge objects, the
// signals an area raises towards its host, and the screens' availability.
// Once every one of `screenCount` screens has reported that it can draw,
// the bridge is asked once to start monitoring the device; a change of
// management for this device starts the count again.
Item {
    id: root

    required property var deviceObj
    required property var bridgeObj
    property string deviceId: root.deviceObj?.id ?? ""
    property int screenPanelWidth: 240
    property int screenCount: 14
    property var availableScreens: []
    property bool managed: false
    property bool dbgLogEnabled: false

    signal screenJoystickAction(string device_id, int screenId, int joystick_id, int btn_direction, int btn_action)
    signal contextMenuAction(string device_id, int screenId, int joystick_id, var point)
    signal dropObjectsAction(string device_id, int screenId, int joystick_id, var draggedObjects)

    implicitWidth: screenPanelWidth * screenCount / 2

    function dbgLog(str) {
        if (dbgLogEnabled)
            console.log(str)
    }

    function setCanvasAvailable(screen_id, available) {
        dbgLog("managed  " + managed)
        if (screen_id < 0 || screen_id >= screenCount || managed)
            return
        availableScreens[screen_id] = available
        let count = 0
        for (const entry of availableScreens) {
            if (entry === true)
                ++count
        }
        if (count === screenCount)
            managed = true
        if (managed) {
            dbgLog("starting management " + screenCount)
            if (bridgeObj)
                bridgeObj.startMonitorDevice(deviceId)
        }
    }

    // A joystick or key action of one of the area's screens: to the bridge
    // first, then out as the area's own report.
    function passScreenJoystick(device_id, screen_id, joystick_id, btn_direction, btn_action) {
        if (bridgeObj)
            bridgeObj.screenJoystickAction(device_id, screen_id, joystick_id, btn_direction, btn_action)
        screenJoystickAction(device_id, screen_id, joystick_id, btn_direction, btn_action)
    }

    function reset() {
        availableScreens = []
        managed = false
    }

    Connections {
        target: root.bridgeObj
        ignoreUnknownSignals: true

        function onManagementEnabled(device_id, enabled) {
            if (device_id === "" || device_id !== root.deviceId)
                return
            root.dbgLog("onManagementEnabled " + enabled)
            root.reset()
        }
    }
}
