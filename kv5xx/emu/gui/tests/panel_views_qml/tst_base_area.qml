import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi
import "../../../../../vastrel_common/gui/tests/panel_qml"

// The base of the panel areas: its defaults and its width from the screen
// count; screens report whether they can draw, the bridge is asked once to
// monitor the device when all of them can, and the bridge's change of
// management for this device starts the count again.
Item {
    id: root
    width: 400
    height: 300

    Component {
        id: areaMaker
        VtlCommonUi.BaseArea {
            deviceObj: panelBridge
            bridgeObj: panelBridge
        }
    }
    Component {
        id: bareMaker
        VtlCommonUi.BaseArea {
            deviceObj: null
            bridgeObj: null
        }
    }
    Component {
        id: keyScreenMaker
        Item {
            width: 200
            height: 150
            property alias area: keyScreen
            VtlCommonUi.ButtonControlScreen {
                id: keyScreen
                deviceObj: panelBridge
                bridgeObj: panelBridge
            }
        }
    }

    PanelTestCase {
        name: "BaseArea"

        function init() {
            panelBridge.forgetMonitorRequests()
        }

        function make(props) {
            const area = createTemporaryObject(areaMaker, root, props || {})
            verify(area !== null)
            return area
        }

        // Feeds the reports [screen, available] one by one and returns the
        // number of monitoring requests after each.
        function feed(area, reports) {
            const counts = []
            for (const report of reports) {
                area.setCanvasAvailable(report[0], report[1])
                counts.push(panelBridge.monitorRequests().length)
            }
            return counts
        }

        function test_one_request_when_all_screens_can_draw_data() {
            return [
                { tag: "in order", reports: [[0, true], [1, true], [2, true], [3, true], [4, true], [5, true],
                                            [6, true], [2, true]],
                  counts: [0, 0, 0, 0, 0, 0, 1, 1] },
                { tag: "out of order", reports: [[6, true], [2, true], [0, true], [5, true], [1, true], [4, true],
                                                [3, true]],
                  counts: [0, 0, 0, 0, 0, 0, 1] },
                { tag: "one turns false", reports: [[0, true], [1, true], [2, true], [3, true], [4, true], [5, true],
                                                   [3, false], [6, true], [3, true]],
                  counts: [0, 0, 0, 0, 0, 0, 0, 0, 1] },
                { tag: "ids -1 and 7", reports: [[0, true], [1, true], [2, true], [3, true], [4, true], [5, true],
                                                [-1, true], [7, true]],
                  counts: [0, 0, 0, 0, 0, 0, 0, 0] },
                { tag: "a report twice", reports: [[0, true], [0, true], [1, true], [2, true], [3, true], [4, true],
                                                  [5, true]],
                  counts: [0, 0, 0, 0, 0, 0, 0] },
                { tag: "false once managed", reports: [[0, true], [1, true], [2, true], [3, true], [4, true],
                                                      [5, true], [6, true], [3, false]],
                  counts: [0, 0, 0, 0, 0, 0, 1, 1] },
            ]
        }
        function test_one_request_when_all_screens_can_draw(data) {
            const area = make({ screenCount: 7 })
            compare(area.deviceId, "Test ID")
            compare(feed(area, data.reports), data.counts)
            if (data.counts[data.counts.length - 1] === 1) {
                compare(panelBridge.monitorRequests(), ["Test ID"])
                verify(area.managed)
                // Once managed, further reports change nothing.
                compare(area.availableScreens, [true, true, true, true, true, true, true])
            } else {
                verify(!area.managed)
            }
        }

        function test_management_change_rearms_data() {
            return [
                { tag: "enabled, own id", deviceId: "Test ID", enabled: true, rearmed: true },
                { tag: "disabled, own id", deviceId: "Test ID", enabled: false, rearmed: true },
                { tag: "empty id", deviceId: "", enabled: true, rearmed: false },
                { tag: "another id", deviceId: "Other ID", enabled: true, rearmed: false },
            ]
        }
        function test_management_change_rearms(data) {
            const area = make({ screenCount: 2 })
            compare(feed(area, [[0, true], [1, true]]), [0, 1])
            panelBridge.sendManagement(data.deviceId, data.enabled)
            compare(area.managed, !data.rearmed)
            compare(area.availableScreens.length, data.rearmed ? 0 : 2)
            // After a re-arm both screens must report again.
            compare(feed(area, [[1, true], [0, true]]), data.rearmed ? [1, 2] : [1, 1])
        }

        // Without a device or a bridge: the defaults, and reports that
        // request nothing.
        function test_defaults_without_a_bridge() {
            const area = createTemporaryObject(bareMaker, root)
            verify(area !== null)
            compare(area.deviceId, "")
            compare(area.screenPanelWidth, 240)
            compare(area.screenCount, 14)
            compare(area.availableScreens, [])
            verify(!area.managed)
            verify(!area.dbgLogEnabled)
            area.setCanvasAvailable(0, true)
            verify(!area.managed)
        }

        function test_implicit_width_data() {
            return [
                { tag: "defaults", props: {}, width: 1680 },
                { tag: "4 screens of 260", props: { screenCount: 4, screenPanelWidth: 260 }, width: 520 },
                { tag: "1 screen", props: { screenCount: 1 }, width: 120 },
            ]
        }
        function test_implicit_width(data) {
            compare(make(data.props).implicitWidth, data.width)
        }

        // A key screen counts its one real canvas: once it can draw, one
        // request with the bridge's device id.
        function test_key_screen_requests_monitoring_once_its_canvas_can_draw() {
            const holder = createTemporaryObject(keyScreenMaker, root)
            verify(holder !== null)
            tryVerify(() => holder.area.managed, 5000, "the canvas reports that it can draw")
            compare(panelBridge.monitorRequests(), ["Test ID"])
        }
    }
}
