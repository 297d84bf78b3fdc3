import QtQuick
import "../screen_areas_qml"
import "../support/KnobTurns.js" as KnobTurns

// The fronts of keys and at most one screen over the panel bridge, worked
// with the mouse: their size and row of panels, keys under a screen and
// beside the dial to the bridge and then out of the area, the menu keys
// and dials to the bridge only, the microphone key's GPI line written
// before its key action, the single screen's joystick, right clicks and
// drops, and who asks for monitoring.
Item {
    id: root
    width: 1000
    height: 400

    // Per area: size, screen count, the row's cell widths and its dial's id
    // (-1: none). An area without a size of its own is as wide as half a
    // screen panel per screen; `room` is then the size its holder gives it.
    readonly property var areas: [
        { tag: "KV520", file: "Kv520Area", width: 792, height: 179, screenCount: 14, cells: [150, 240, 220, 150],
          encoder: 2 },
        { tag: "KV513", file: "Kv513Area", width: 870, height: 179, screenCount: 14, cells: [280, 280, 280],
          encoder: -1 },
        { tag: "KV513QR", file: "Kv513QRArea", width: 908, height: 179, screenCount: 14,
          cells: [150, 220, 260, 150], encoder: 4 },
        { tag: "KV512", file: "Kv512Area", width: 568, height: 179, screenCount: 14, cells: [150, 240, 150],
          encoder: 2 },
        { tag: "KV511 and KV515", file: "ControllessArea", width: 120, height: 0, room: 852, screenCount: 1,
          cells: [200, 200, 220, 200], encoder: -1 },
    ]

    AreaTestCase {
        id: test
        name: "ButtonAreas"

        function item(area, name) {
            const found = findChild(area, name)
            verify(found !== null, name)
            return found
        }

        // Left taps on `key`, one after the other, each pressed and let go
        // in its middle.
        function tap(key, button) {
            mouseClick(key, key.width / 2, key.height / 2, button || Qt.LeftButton)
        }

        function screenEntries(id, values, actions) {
            const entries = []
            for (const action of actions)
                entries.push("bridge screen " + id + " " + values + " " + action,
                             "area screen " + id + " " + values + " " + action)
            return entries
        }

        function test_sizeAndRow_data() {
            return root.areas
        }
        function test_sizeAndRow(data) {
            const area = makeArea(data.file, root)
            compare(area.width, data.width)
            compare(area.height, data.height)
            compare(area.screenCount, data.screenCount)
            compare(area.screenPanelWidth, 240)
            const row = item(area, "panelRow")
            compare(row.x, 0)
            compare(row.y, 0)
            const cells = descendants(row, c => c.objectName === "panelCell" || c.objectName === "keyDialCell")
            compare(cells.length, data.cells.length)
            let x = 0
            for (let i = 0; i < cells.length; ++i) {
                compare(cells[i].width, data.cells[i], "width of cell " + i)
                compare(cells[i].height, 150, "height of cell " + i)
                compare(cells[i].y, 0)
                verify(cells[i].x >= x, "cell " + i + " right of the one before")
                x = cells[i].x + cells[i].width
            }
            verify(x <= (data.room || data.width), "the row fits the area")
        }

        function test_dialGoesToTheBridgeOnly_data() {
            return root.areas.filter(a => a.encoder >= 0)
        }
        function test_dialGoesToTheBridgeOnly(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const knob = item(item(area, "encoder"), "knob")
            const id = panelBridge.id
            KnobTurns.turn(test, knob, 80, KnobTurns.moves(80, 10, true))
            compare(log, ["bridge gain " + id + " " + data.encoder + " 0 0"], "turned up")
            log = []
            KnobTurns.turn(test, knob, -20, KnobTurns.moves(-20, 10, false))
            compare(log, ["bridge gain " + id + " " + data.encoder + " 2 0"], "turned down")
            log = []
            mousePress(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            mouseRelease(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            compare(log, ["bridge gain " + id + " " + data.encoder + " 4 1",
                          "bridge gain " + id + " " + data.encoder + " 4 2"], "pushed")
        }

        // Keys under a screen and beside a dial: a tap presses and lets go
        // key k of screen 0, to the bridge and then out of the area; the
        // right button does nothing.
        function test_keysReachTheBridgeThenTheArea_data() {
            return [
                { tag: "KV520 left", file: "Kv520Area", keys: 2, key: 0 },
                { tag: "KV520 right", file: "Kv520Area", keys: 2, key: 1 },
                { tag: "KV513QR third", file: "Kv513QRArea", keys: 4, key: 2 },
                { tag: "KV513QR fourth", file: "Kv513QRArea", keys: 4, key: 3 },
                { tag: "KV512 first", file: "Kv512Area", keys: 2, key: 0 },
                { tag: "KV512 second", file: "Kv512Area", keys: 2, key: 1 },
            ]
        }
        function test_keysReachTheBridgeThenTheArea(data) {
            const area = makeArea(data.file, root)
            const keys = descendants(area, c => /^key[0-9]+$/.test(c.objectName))
            compare(keys.length, data.keys)
            const key = item(area, "key" + data.key)
            tryVerify(() => key.width > 0 && key.height > 0, 5000, "the keys are laid out")
            waitForRendering(area)
            tap(key)
            compare(log, screenEntries(panelBridge.id, "0 " + data.key + " 2", [1, 2]))
            log = []
            tap(key, Qt.RightButton)
            compare(log, [], "the right button does nothing")
        }

        // The menu keys: a left or right tap is a click of menu joystick 5
        // pushed right ("M") or 6 pushed left ("R"), to the bridge only.
        function test_menuKeysReachTheBridgeOnly_data() {
            return [
                { tag: "M", button: Qt.LeftButton, sent: "5 1 0" },
                { tag: "R", button: Qt.LeftButton, sent: "6 3 0" },
                { tag: "M, right button", key: "M", button: Qt.RightButton, sent: "5 1 0" },
                { tag: "R, right button", key: "R", button: Qt.RightButton, sent: "6 3 0" },
            ]
        }
        function test_menuKeysReachTheBridgeOnly(data) {
            const area = makeArea("Kv513QRArea", root)
            compare(area.btnSize, 30)
            verify(!area.dbgLogEnabled)
            const name = data.key || data.tag
            const key = item(area, "key_" + name)
            compare(key.icon.width, 30)
            compare(key.icon.height, 30)
            compare(item(area, "label_" + name).text, name)
            const label = item(area, "label_" + name)
            verify(label.mapToItem(area, 0, 0).y + label.height <= key.mapToItem(area, 0, 0).y, "title above its key")
            waitForRendering(area)
            tap(key, data.button)
            compare(log, ["bridge menu " + panelBridge.id + " " + data.sent])
        }

        // The microphone key, held down with the mouse: GPI 1 to 4 at 0 and
        // GPI 5 at 1, written and announced before key 0 of screen 0 is
        // pressed; at 0 again before it is released.
        function test_microphoneKey_data() {
            return [
                { tag: "five lines", gpi: [1, 1, 0, 1, 0], down: [0, 0, 0, 0, 1], up: [0, 0, 0, 0, 0] },
                { tag: "more lines", gpi: [1, 1, 1, 1, 1, 1, 0], down: [0, 0, 0, 0, 1, 1, 0],
                  up: [0, 0, 0, 0, 0, 1, 0] },
                { tag: "fewer lines", gpi: [1, 1], down: [0, 0, 0, 0, 1], up: [0, 0, 0, 0, 0] },
                { tag: "no lines", gpi: [], down: [0, 0, 0, 0, 1], up: [0, 0, 0, 0, 0] },
                { tag: "let go outside", gpi: [0, 0, 0, 0, 0], down: [0, 0, 0, 0, 1], up: [0, 0, 0, 0, 0],
                  outside: true },
            ]
        }
        function test_microphoneKey(data) {
            panelBridge.gpi = data.gpi
            const area = makeArea("Kv513Area", root)
            watch(panelBridge, "gpiChanged", "bridge gpi")
            watch(panelBridge, "gpiModify", "bridge gpiModify")
            const key = item(area, "microphoneKey")
            compare(key.icon.width, 40)
            compare(key.icon.height, 40)
            compare(key.mapToItem(key.parent, 0, 0).x, 20)
            waitForRendering(area)
            const id = panelBridge.id
            mousePress(key, key.width / 2, key.height / 2, Qt.LeftButton)
            compare(log, ["bridge gpi", "bridge gpiModify [" + JSON.stringify(data.down) + "]",
                          "bridge screen " + id + " 0 0 2 1"])
            compare(panelBridge.gpi, data.down)
            log = []
            if (data.outside) {
                mouseMove(key, key.width + 50, key.height / 2, -1, Qt.LeftButton)
                mouseRelease(key, key.width + 50, key.height / 2, Qt.LeftButton)
            } else {
                mouseRelease(key, key.width / 2, key.height / 2, Qt.LeftButton)
            }
            compare(log, ["bridge gpi", "bridge gpiModify [" + JSON.stringify(data.up) + "]",
                          "bridge screen " + id + " 0 0 2 2"])
            compare(panelBridge.gpi, data.up)
        }

        // A key still held when the front goes (the device type changed)
        // lets the line and the key go.
        function test_microphoneKeyLetGoWithItsArea() {
            panelBridge.gpi = [0, 0, 0, 0, 0]
            const area = makeArea("Kv513Area", root)
            watch(panelBridge, "gpiModify", "bridge gpiModify")
            const key = item(area, "microphoneKey")
            waitForRendering(area)
            mousePress(key, key.width / 2, key.height / 2, Qt.LeftButton)
            log = []
            area.destroy()
            tryCompare(panelBridge, "gpi", [0, 0, 0, 0, 0])
            compare(log, ["bridge gpiModify [[0,0,0,0,0]]", "bridge screen " + panelBridge.id + " 0 0 2 2"])
            mouseRelease(root, 1, 1, Qt.LeftButton)
        }

        // The KV511's and KV515's screen: the screen and its joystick fill
        // the second panel below a margin of 10; hidden, the panels stay.
        function test_controllessScreen() {
            const area = makeArea("ControllessArea", root)
            const cells = descendants(item(area, "panelRow"), c => c.objectName === "panelCell")
            compare(cells.length, 4)
            const screen = item(area, "controllessScreen")
            compare(screen.parent, cells[1])
            compare(screen.bridgeObj, panelBridge)
            compare(screen.deviceObj, panelBridge)
            compare(screen.screenId, 0)
            compare(screen.x, 0)
            compare(screen.y, 10)
            compare(screen.width, 200)
            compare(screen.height, 140)
            verify(screen.visible)
            area.screenVisible = false
            verify(!screen.visible)
            compare(cells.map(c => c.visible), [true, true, true, true])
            compare(cells.map(c => c.width), [200, 200, 220, 200])
            waitForRendering(area)
            const segment = item(item(area, "joystick"), directions[2])
            const at = segment.mapToItem(root, segment.width / 2, segment.height / 2)
            mouseClick(root, at.x, at.y, Qt.LeftButton)
            compare(log, [], "a hidden joystick takes no press")
        }

        // The screen's one joystick, worked with the mouse: a left press
        // and let-go of a direction, or a right press that latches it and a
        // second that lets it go, is joystick 0 of screen 0 pressed and
        // released, to the bridge and then out of the area.
        function test_controllessJoystick_data() {
            return [
                { tag: "up", direction: 0, button: Qt.LeftButton },
                { tag: "right", direction: 1, button: Qt.LeftButton },
                { tag: "down", direction: 2, button: Qt.LeftButton },
                { tag: "left", direction: 3, button: Qt.LeftButton },
                { tag: "down, latched with the right button", direction: 2, button: Qt.RightButton },
            ]
        }
        function test_controllessJoystick(data) {
            const area = makeArea("ControllessArea", root)
            const segment = item(item(area, "joystick"), directions[data.direction])
            waitForRendering(area)
            const x = segment.width / 2
            const y = segment.height / 2
            const id = panelBridge.id
            mousePress(segment, x, y, data.button)
            if (data.button === Qt.RightButton) {
                mouseRelease(segment, x, y, data.button)
                compare(log, screenEntries(id, "0 0 " + data.direction, [1]), "latched")
                mousePress(segment, x, y, data.button)
            } else {
                compare(log, screenEntries(id, "0 0 " + data.direction, [1]), "pressed")
            }
            mouseRelease(segment, x, y, data.button)
            compare(log, screenEntries(id, "0 0 " + data.direction, [1, 2]))
        }

        // A right click on a slot of the screen, and a drop onto it, are the
        // area's reports for screen 0 and the slot's id, not the bridge's.
        function test_controllessSlots_data() {
            return [
                { tag: "first slot", slot: 0 },
                { tag: "second slot", slot: 1 },
            ]
        }
        function test_controllessSlots(data) {
            const area = makeArea("ControllessArea", root)
            const slot = item(item(area, "screen"), "slot" + data.slot)
            waitForRendering(area)
            const id = panelBridge.id
            mouseClick(slot, 10, 20, Qt.RightButton)
            compare(log.length, 1, JSON.stringify(log))
            verify(log[0].startsWith("area menu " + id + " 0 " + data.slot + " "), log[0])
            const position = lastArgs["area menu"][3]
            const global = slot.mapToGlobal(10, 20)
            fuzzyCompare(position.x, global.x, 1)
            fuzzyCompare(position.y, global.y, 1)
            log = []
            dropWithMouse(slot, ["abonent"])
            compare(log, ["area drop " + id + " 0 " + data.slot + " [[\"abonent\"]]"])
            log = []
            dropWithMouse(slot, ["abonent", "another"])
            compare(log, [], "two objects are no drop")
        }

        // The key screens of the KV520 and the KV513QR ask for monitoring
        // once, for themselves; the areas never do, nor does the KV512 or
        // the KV513. The KV511's and KV515's area asks once, itself, when
        // its one screen can draw.
        function test_monitoring_data() {
            return [
                { tag: "KV520", file: "Kv520Area", keyScreen: true },
                { tag: "KV513QR", file: "Kv513QRArea", keyScreen: true },
                { tag: "KV512", file: "Kv512Area", keyScreen: false },
                { tag: "KV513", file: "Kv513Area", keyScreen: false },
                { tag: "KV511 and KV515", file: "ControllessArea", keyScreen: false, ownScreen: true },
            ]
        }
        function test_monitoring(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            if (data.ownScreen) {
                tryVerify(() => area.managed, 5000, "the screen's canvas is ready")
                compare(panelBridge.monitorRequests(), [panelBridge.id])
                waitForRendering(area)
                compare(panelBridge.monitorRequests(), [panelBridge.id], "asked once")
                return
            }
            if (data.keyScreen) {
                const keyScreen = item(area, "keyScreen")
                compare(keyScreen.screenCount, 1)
                compare(keyScreen.screenId, 0)
                compare(keyScreen.bridgeObj, panelBridge)
                compare(keyScreen.deviceObj, panelBridge)
                tryVerify(() => keyScreen.managed, 5000, "the key screen's canvas is ready")
                compare(panelBridge.monitorRequests(), [panelBridge.id])
            } else {
                compare(panelBridge.monitorRequests(), [])
            }
            verify(!area.managed)
        }
    }
}
