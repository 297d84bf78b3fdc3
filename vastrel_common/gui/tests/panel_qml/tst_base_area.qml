import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi

// The area every panel view derives from: its device id, its size from the
// screen count, and the count of ready screens that starts the bridge's
// monitoring once every screen is ready, again after the bridge resets it.
TestCase {
    name: "BaseArea"

    QtObject {
        id: bridge
        property string id: "dev-7"
        property var monitored: []
        signal managementEnabled(string device_id, bool enabled)
        function startMonitorDevice(dev_id) {
            monitored = monitored.concat([dev_id])
            return 0
        }
    }

    Component {
        id: areaMaker
        VtlCommonUi.BaseArea {
            deviceObj: bridge
            bridgeObj: bridge
            screenCount: 3
        }
    }

    Component {
        id: bareMaker
        VtlCommonUi.BaseArea {
            deviceObj: null
            bridgeObj: null
        }
    }

    function init() {
        bridge.monitored = []
    }

    function test_defaults() {
        const area = createTemporaryObject(bareMaker, this)
        verify(area)
        compare(area.deviceId, "")
        compare(area.screenPanelWidth, 240)
        compare(area.screenCount, 14)
        compare(area.availableScreens, [])
        verify(!area.managed)
        verify(!area.dbgLogEnabled)
        compare(area.implicitWidth, 240 * 14 / 2)
        area.setCanvasAvailable(0, true)
        verify(!area.managed)
    }

    function test_monitoringStartsWhenEveryScreenIsReady() {
        const area = createTemporaryObject(areaMaker, this)
        compare(area.deviceId, "dev-7")
        compare(area.implicitWidth, 360)
        area.setCanvasAvailable(0, true)
        area.setCanvasAvailable(2, true)
        area.setCanvasAvailable(1, false)
        area.setCanvasAvailable(5, true)
        area.setCanvasAvailable(-1, true)
        verify(!area.managed)
        compare(bridge.monitored, [])
        area.setCanvasAvailable(1, true)
        verify(area.managed)
        compare(area.availableScreens, [true, true, true])
        compare(bridge.monitored, ["dev-7"])
        // Once managed, further reports change nothing.
        area.setCanvasAvailable(1, false)
        compare(area.availableScreens, [true, true, true])
        compare(bridge.monitored, ["dev-7"])
    }

    function test_bridgeResetsForItsDeviceOnly() {
        const area = createTemporaryObject(areaMaker, this)
        for (let screen = 0; screen < 3; ++screen)
            area.setCanvasAvailable(screen, true)
        verify(area.managed)
        bridge.managementEnabled("other", true)
        bridge.managementEnabled("", false)
        verify(area.managed)
        bridge.managementEnabled("dev-7", false)
        verify(!area.managed)
        compare(area.availableScreens, [])
        for (let screen = 0; screen < 3; ++screen)
            area.setCanvasAvailable(screen, true)
        compare(bridge.monitored, ["dev-7", "dev-7"])
    }
}
