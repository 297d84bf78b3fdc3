import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi

// The three panel screens under real mouse events: the canvas's size and
// slots, the joysticks' ids and roles, and every joystick and canvas signal
// passed up with the screen id.
Item {
    id: root
    width: 800
    height: 500

    Component {
        id: controlScreenMaker
        VtlCommonUi.ControlScreen {
            x: 10; y: 10; width: 300; height: 160
            bridgeObj: null
            deviceObj: null
        }
    }
    // A screen inside an item that logs the keys the screen lets pass.
    Component {
        id: keyHolderMaker
        Item {
            property var passed: []
            property alias screen: inner
            x: 10; y: 10; width: 300; height: 160
            Keys.onPressed: event => passed.push(event.key)
            VtlCommonUi.ControlScreen {
                id: inner
                anchors.fill: parent
                bridgeObj: null
                deviceObj: null
            }
        }
    }
    Component {
        id: controllessMaker
        VtlCommonUi.ControllessScreen {
            x: 10; y: 10; width: 300; height: 80
            bridgeObj: null
            deviceObj: null
        }
    }
    Component {
        id: kv514Maker
        VtlCommonUi.ControllessScreenKv514 {
            x: 10; y: 10; width: 234; height: 96
            bridgeObj: null
            deviceObj: null
        }
    }

    PanelTestCase {
        name: "PanelScreens"

        function init() {
            failOnWarning(/.+/)
            forceScheme(0)
            mouseMove(root, 5, 5)
        }
        function cleanup() {
            mouseMove(root, 5, 5)
            restoreScheme()
        }

        function make(maker, props) {
            const object = createTemporaryObject(maker, root, props || {})
            verify(object !== null)
            return object
        }
        // Logs every signal named in `names` of `item` as [name, args...].
        function logSignals(item, names) {
            const log = []
            for (const name of names)
                item[name].connect((...args) => log.push([name].concat(args)))
            return log
        }
        function pressDown(joystick) {
            const down = findChild(findChild(joystick, "control"), "bottom_button")
            mousePress(down, 7, 12, Qt.LeftButton)
            mouseRelease(down, 7, 12, Qt.LeftButton)
        }

        function test_rightClickOnASlot_data() {
            return [
                { tag: "control screen", maker: controlScreenMaker, props: { screenId: 7, screenRow: 1 }, slot: 1, joystick: 13 },
                { tag: "controlless screen", maker: controllessMaker, props: { screenId: 5 }, slot: 0, joystick: 10 },
                { tag: "KV514 screen", maker: kv514Maker, props: { screenId: 2 }, slot: 1, joystick: 5 }
            ]
        }
        function test_rightClickOnASlot(data) {
            const screen = make(data.maker, data.props)
            const log = logSignals(screen, ["contextMenuCallAction"])
            const slot = findChild(findChild(screen, "screen"), "slot" + data.slot)
            verify(slot !== null, "slot " + data.slot)
            mouseClick(slot, 20, 30, Qt.RightButton)
            compare(log.length, 1)
            compare(log[0].slice(0, 3), ["contextMenuCallAction", data.props.screenId, data.joystick])
            const global = slot.mapToGlobal(20, 30)
            fuzzyCompare(log[0][3].x, global.x, 1)
            fuzzyCompare(log[0][3].y, global.y, 1)
        }

        // --- ControlScreen

        function test_controlScreenScale() {
            const screen = make(controlScreenMaker, { screenScale: 2 })
            compare(screen.screenWidth, 256)
            compare(screen.screenHeight, 64)
            const canvas = findChild(screen, "screen")
            compare(canvas.width, 256)
            compare(canvas.height, 64)
            compare(canvas.screenScale, 2)
            const cell = findChild(screen, "joystickCell")
            compare(cell.width, 256)
            compare(cell.height, 64)
            const odd = make(controlScreenMaker, { screenScale: 1.3 })
            compare(odd.screenWidth, 166, "truncated")
        }

        function test_controlScreenJoysticks_data() {
            return [
                { tag: "screen 4 of four", props: { screenId: 4, joystickAmount: 4, freeChannelJoystickNum: 18, controlJoystickNum: 19 },
                  ids: [16, 17, 18, 19], types: [3, 3, 2, 1], labels: ["17 ", "18 ", "19 ", "≡"], slots: [16, 17, 18, 19] },
                { tag: "screen 7, second row", props: { screenId: 7, screenRow: 1 },
                  ids: [14, 15], types: [3, 3], labels: ["14 ", "15 "], slots: [12, 13] },
                { tag: "control equal to free channel", props: { screenId: 0, freeChannelJoystickNum: 1, controlJoystickNum: 1 },
                  ids: [0, 1], types: [3, 2], labels: ["1 ", "2 "], slots: [0, 1] }
            ]
        }
        function test_controlScreenJoysticks(data) {
            const screen = make(controlScreenMaker, data.props)
            const canvas = findChild(screen, "screen")
            compare(canvas.channels, data.ids.length)
            let lastX = -1
            for (let i = 0; i < data.ids.length; ++i) {
                const joystick = findChild(screen, "joystick" + data.ids[i])
                verify(joystick !== null, "joystick " + data.ids[i])
                compare(joystick.joystickType, data.types[i], "type of " + data.ids[i])
                compare(findChild(joystick, "label").text, data.labels[i], "label of " + data.ids[i])
                compare(joystick.screenRow, screen.screenRow)
                const x = screen.mapFromItem(joystick, 0, 0).x
                verify(x > lastX, "left to right")
                lastX = x
            }
            compare(findChild(screen, "joystick" + (data.ids[data.ids.length - 1] + 1)), null, "no more joysticks")
        }

        // A second row of joysticks follows the first: n more ids.
        function test_controlScreenSecondRowOfJoysticks() {
            const screen = make(controlScreenMaker, { screenId: 1, joystickRows: 2 })
            for (const id of [2, 3, 4, 5])
                verify(findChild(screen, "joystick" + id) !== null, "joystick " + id)
            compare(findChild(screen, "joystick6"), null)
            const log = logSignals(screen, ["joystickAction"])
            findChild(screen, "joystick5").action(1, 1)
            compare(log, [["joystickAction", 1, 5, 1, 1]])
        }

        // The canvas's slots carry their own ids, 2 x screenRow below the
        // joysticks'.
        function test_controlScreenSlots_data() {
            return test_controlScreenJoysticks_data()
        }
        function test_controlScreenSlots(data) {
            const screen = make(controlScreenMaker, data.props)
            const canvas = findChild(screen, "screen")
            compare(findChild(canvas, "slot" + data.slots.length), null, "no more slots")
            for (let i = 0; i < data.slots.length; ++i)
                compare(findChild(canvas, "slot" + i).joystick_id, data.slots[i], "slot " + i)
        }

        function test_controlScreenPassesJoystickActions() {
            const screen = make(controlScreenMaker, { screenId: 7, screenRow: 1 })
            const log = logSignals(screen, ["joystickAction"])
            pressDown(findChild(screen, "joystick15"))
            compare(log, [["joystickAction", 7, 15, 2, 1], ["joystickAction", 7, 15, 2, 2]])
            log.length = 0
            const left = findChild(findChild(findChild(screen, "joystick14"), "control"), "left_button")
            mouseClick(left, 6, 7, Qt.RightButton)
            compare(log, [["joystickAction", 7, 14, 3, 1]], "a latch")
        }

        function test_controlScreenHoldable() {
            const screen = make(controlScreenMaker, { joystickHoldable: false })
            const joystick = findChild(screen, "joystick0")
            compare(joystick.holdable, false)
            const log = logSignals(screen, ["joystickAction"])
            mouseClick(findChild(findChild(joystick, "control"), "left_button"), 6, 7, Qt.RightButton)
            compare(log, [], "nothing latches")
        }

        function test_controlScreenPassesCanvasSignals() {
            const screen = make(controlScreenMaker, { screenId: 3 })
            const log = logSignals(screen, ["contextMenuCallAction", "dropObjAction", "canvasAvailable"])
            const canvas = findChild(screen, "screen")
            const objects = [{ id: "a" }]
            canvas.contextMenuCall(7, Qt.point(30, 40))
            canvas.dropObjAction(6, objects)
            canvas.canvasAvailable(3, false)
            compare(log.length, 3)
            compare(log[0].slice(0, 3), ["contextMenuCallAction", 3, 7])
            compare(log[0][3], Qt.point(30, 40))
            compare(log[1], ["dropObjAction", 6, objects])
            compare(log[2], ["canvasAvailable", 3, false])
        }

        function test_controlScreenCtrlTabIsTaken() {
            const holder = make(keyHolderMaker)
            const repeater = findChild(holder.screen, "joystickRepeater")
            repeater.forceActiveFocus()
            verify(repeater.activeFocus)
            keyClick(Qt.Key_Tab, Qt.ControlModifier)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_A)
            // The Control key itself passes; Tab only without it.
            compare(holder.passed, [Qt.Key_Control, Qt.Key_Tab, Qt.Key_A])
        }

        // --- ControllessScreen

        function test_controllessScreen() {
            const screen = make(controllessMaker, { screenId: 5, screenRow: 1 })
            const canvas = findChild(screen, "screen")
            compare(canvas.width, 128)
            compare(canvas.height, 64)
            compare(canvas.channels, 2)
            const joystick = findChild(screen, "joystick")
            compare(joystick.joystick_id, 0)
            compare(joystick.showLabel, false)
            compare(joystick.joystickType, VtlCommonUi.Joystick.Numbered)
            compare(joystick.screenRow, 1)
            verify(screen.mapFromItem(joystick, 0, 0).x >= 128 + 10, "beside the screen")
            const log = logSignals(screen, ["screenJoystickAction", "setCanvasAvailable", "contextMenuCallAction", "dropObjAction"])
            pressDown(joystick)
            canvas.canvasAvailable(5, true)
            canvas.contextMenuCall(11, Qt.point(1, 2))
            canvas.dropObjAction(10, [])
            canvas.canvasAvailable(5, false)
            compare(log.length, 6)
            compare(log[5], ["setCanvasAvailable", 5, false])
            compare(log[0], ["screenJoystickAction", 5, 0, 2, 1])
            compare(log[1], ["screenJoystickAction", 5, 0, 2, 2])
            compare(log[2], ["setCanvasAvailable", 5, true])
            compare(log[3].slice(0, 3), ["contextMenuCallAction", 5, 11])
            compare(log[4][0], "dropObjAction")
            compare(log[4][1], 10)
        }

        // --- ControllessScreenKv514

        function test_kv514Screen() {
            const screen = make(kv514Maker, { screenId: 2 })
            const canvas = findChild(screen, "screen")
            compare(canvas.width, 128)
            compare(canvas.height, 64)
            const joystick = findChild(screen, "joystick")
            compare(joystick.joystick_id, 0)
            compare(joystick.iconSize, 24)
            compare(joystick.width, 96)
            compare(joystick.height, 96)
            compare(screen.mapFromItem(joystick, 0, 0).x, 128 + 10, "10 beside the screen")
            const log = logSignals(screen, ["joystickAction", "contextMenuCallAction"])
            const centre = findChild(joystick, "centre")
            mouseClick(centre, centre.width / 2, centre.height / 2, Qt.LeftButton)
            canvas.contextMenuCall(1, Qt.point(3, 4))
            compare(log.length, 3)
            compare(log[0], ["joystickAction", 2, 0, 4, 1])
            compare(log[1], ["joystickAction", 2, 0, 4, 2])
            compare(log[2].slice(0, 3), ["contextMenuCallAction", 2, 1])
            compare(screen.dropObjAction, undefined, "no drop signal")
            compare(screen.canvasAvailable, undefined, "no availability signal")
            compare(screen.setCanvasAvailable, undefined, "no availability signal")
        }
    }
}
