import QtQuick

// The item every panel area derives from. It carries the device and bridge
// objects and counts the screens whose drawing surface is ready: when all
// `screenCount` of them are, the area is managed and the bridge starts
// monitoring the device. The bridge turning management of this device
// off or on starts the count again.
Item {
    id: root

    required property var deviceObj
    required property var bridgeObj
    readonly property string deviceId: deviceObj && deviceObj.id ? deviceObj.id : ""
    property int screenPanelWidth: 240
    property int screenCount: 14
    property var availableScreens: []
    property bool managed: false
    property bool dbgLogEnabled: false

    signal screenJoystickAction(string device_id, int screenId, int joystick_id, int btn_direction, int btn_action)
    signal contextMenuAction(string device_id, int screenId, int joystick_id, var point)
    signal dropObjectsAction(string device_id, int screenId, int joystick_id, var draggedObjects)

    implicitWidth: screenPanelWidth * screenCount / 2

    function setCanvasAvailable(screen_id, available) {
        if (managed || screen_id < 0 || screen_id >= screenCount)
            return
        // A copy written back, so that bindings on the list see the change.
        const screens = availableScreens.slice()
        screens[screen_id] = available
        availableScreens = screens
        const ready = screens.filter(entry => entry === true).length
        if (ready === screenCount) {
            managed = true
            if (bridgeObj)
                bridgeObj.startMonitorDevice(deviceId)
        }
    }

    function reset() {
        availableScreens = []
        managed = false
    }

    function dbgLog(str) {
        if (dbgLogEnabled)
            console.log(str)
    }

    Connections {
        target: root.bridgeObj
        ignoreUnknownSignals: true
        function onManagementEnabled(device_id, enabled) {
            if (device_id !== "" && device_id === root.deviceId)
                root.reset()
        }
    }
}
