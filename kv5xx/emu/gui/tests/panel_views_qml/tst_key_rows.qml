import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi
import "../../../../../vastrel_common/gui/tests/panel_qml"

// Key rows under a screen: the key numbers and actions that reach the
// bridge for real taps and long presses, and the lamps the bridge sets.
Item {
    id: root
    width: 600
    height: 400

    Component {
        id: keyScreenMaker
        Item {
            width: 200
            height: 150
            property alias area: keyScreen
            property int screenId: 0
            property int btnAmount: 2
            VtlCommonUi.ButtonControlScreen {
                id: keyScreen
                deviceObj: panelBridge
                bridgeObj: panelBridge
                screenId: parent.screenId
                btnAmount: parent.btnAmount
                onScreenJoystickAction: (device_id, screenId, joystick_id, btn_direction, btn_action) =>
                                        panelBridge.screenJoystickAction(device_id, screenId, joystick_id,
                                                                         btn_direction, btn_action)
            }
        }
    }

    SignalSpy {
        id: keySpy
        target: panelBridge
        signalName: "screenJoystickAction"
    }

    PanelTestCase {
        name: "KeyRows"

        readonly property int holdWait: 1000

        function init() {
            forceScheme(0)
            mouseMove(root, 590, 390)
            keySpy.clear()
        }
        function cleanup() {
            mouseMove(root, 590, 390)
            restoreScheme()
        }

        // A key screen laid out and drawn.
        function make(props) {
            const holder = createTemporaryObject(keyScreenMaker, root, props || {})
            verify(holder !== null)
            const last = key(holder.area, holder.btnAmount - 1)
            tryVerify(() => last.width > 0 && last.x > 0, 5000, "the keys are laid out")
            waitForRendering(holder)
            return holder.area
        }

        function key(area, index) {
            const item = findChild(area, "key" + index)
            verify(item !== null, "key " + index)
            return item
        }

        // The key actions the bridge saw, as [screen, key, direction, action].
        function actions() {
            const seen = []
            for (const args of keySpy.signalArguments) {
                compare(args[0], "Test ID")
                seen.push([args[1], args[2], args[3], args[4]])
            }
            return seen
        }

        function test_key_numbers_data() {
            return [
                { tag: "screen 0, two keys", screenId: 0, btnAmount: 2, keys: [0, 1] },
                { tag: "screen 1, two keys", screenId: 1, btnAmount: 2, keys: [2, 3] },
                { tag: "screen 0, four keys", screenId: 0, btnAmount: 4, keys: [0, 1, 2, 3] },
            ]
        }
        function test_key_numbers(data) {
            const area = make({ screenId: data.screenId, btnAmount: data.btnAmount })
            const expected = []
            for (let i = 0; i < data.btnAmount; ++i) {
                const item = key(area, i)
                mouseClick(item, item.width / 2, item.height / 2, Qt.LeftButton)
                expected.push([data.screenId, data.keys[i], 2, 1], [data.screenId, data.keys[i], 2, 2])
            }
            compare(actions(), expected)
        }

        function test_short_and_long_presses() {
            const area = make({})
            const second = key(area, 1)
            const x = second.width / 2
            const y = second.height / 2
            mouseMove(second, x, y)
            mouseClock.press(second, x, y, Qt.LeftButton)
            mouseClock.release(second, x, y, Qt.LeftButton, 50)
            compare(actions(), [[0, 1, 2, 1], [0, 1, 2, 2]])
            keySpy.clear()
            mouseClock.press(second, x, y, Qt.LeftButton)
            wait(holdWait)
            mouseClock.release(second, x, y, Qt.LeftButton, holdWait)
            compare(actions(), [[0, 1, 2, 2]])
            keySpy.clear()
            mouseClick(second, x, y, Qt.RightButton)
            compare(actions(), [], "the right button does nothing")
        }

        function test_lamps() {
            const areas = [make({ screenId: 0 }), make({ screenId: 1, x: 300 })]
            const keys = [key(areas[0], 0), key(areas[0], 1), key(areas[1], 0), key(areas[1], 1)]
            panelBridge.sendLed(1, 255, 0, 0)
            compareColour(keys[1].color, "red", "second key of screen 0")
            compareColour(keys[3].color, "red", "second key of screen 1")
            compareColour(keys[0].color, "#EEEEEE", "first key of screen 0")
            compareColour(keys[2].color, "#EEEEEE", "first key of screen 1")
            // Grabs of an item read the window at the item's own x and y,
            // so a key inside a layout is read through the root.
            const spot = keys[1].mapToItem(root, 4, keys[1].height / 2)
            waitForPixel(root, spot.x, spot.y, "red", "lamp drawn")
            panelBridge.sendLed(2, 0, 255, 0)
            compareColour(keys[1].color, "red", "a lamp beyond the row")
            panelBridge.sendLed(1, 0, 0, 0)
            compareColour(keys[1].color, "#EEEEEE", "black gives the key colour back")
            waitForPixel(root, spot.x, spot.y, "#EEEEEE", "key colour drawn")
        }
    }
}
