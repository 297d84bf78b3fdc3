import QtQuick
import vastrel_common.gui as VtlCommonUi
import "../support/KnobTurns.js" as KnobTurns

// The screen-row fronts over the panel bridge, worked with the mouse: their
// rows of cells, every screen's id, row, joysticks and special joysticks,
// the joysticks' road to the bridge and then out of the area, the menu
// joystick's segments and the gain encoder's turns and push to the bridge
// only, right clicks on the screens' slots and drops carried onto them out
// of the area only (none from a KV542), and the one monitoring request
// after the last screen is ready, again after management is enabled anew.
Item {
    id: root
    width: 1700
    height: 400

    // Per area: size, screens (id, row, free-channel and control joystick),
    // joysticks per screen and scale, menu joystick and encoder ids
    // (-1: none), joysticks pressed: [screen, position, id], and canvas
    // slots right-clicked and dropped on: [screen, slot, the slot's id].
    function screenList(first, count, row, free, control) {
        const list = []
        for (let s = first; s < first + count; ++s)
            list.push([s, row, free, control])
        return list
    }

    readonly property var areas: [
        { tag: "KV530", file: "Kv530Area", width: 1592, height: 179, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19), menu: 21, encoder: 20, drops: true,
          presses: [[3, 1, 13], [4, 3, 19], [0, 0, 0]], slots: [[4, 3, 19], [0, 0, 0]] },
        { tag: "KV550", file: "Kv550Area", width: 1560, height: 319, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19).concat(screenList(5, 5, 1, -1, -1)), menu: 41, encoder: 40,
          drops: true, presses: [[5, 0, 20], [9, 3, 39], [4, 2, 18]], slots: [[9, 3, 37], [4, 0, 16]] },
        { tag: "KV550W", file: "Kv550WArea", width: 1582, height: 319, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19).concat(screenList(5, 5, 1, -1, -1)), menu: 41, encoder: 40,
          drops: true, presses: [[5, 0, 20], [9, 3, 39]], slots: [[5, 0, 18], [4, 3, 19]] },
        { tag: "KV542", file: "Kv542Area", width: 1560, height: 319, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19).concat(screenList(5, 5, 0, -1, 39)), menu: -1, encoder: -1,
          drops: false, presses: [[4, 3, 19], [9, 3, 39]], slots: [[9, 3, 39], [0, 1, 1]] },
        { tag: "KV522", file: "Kv522Area", width: 1408, height: 179, perScreen: 2, scale: 1,
          screens: screenList(0, 7, 0, 12, 13), menu: 15, encoder: 14, drops: true,
          presses: [[6, 1, 13], [0, 0, 0]], slots: [[6, 1, 13], [0, 0, 0]] },
        { tag: "KV534", file: "Kv534Area", width: 1416, height: 334, perScreen: 2, scale: 1,
          screens: screenList(0, 7, 0, 12, 13).concat(screenList(7, 7, 1, -1, -1)), menu: 29, encoder: 28,
          drops: true, presses: [[7, 0, 14], [6, 1, 13], [13, 1, 27]], slots: [[7, 0, 12], [6, 1, 13]] },
        { tag: "KV518", file: "Kv518Area", width: 540, height: 334, perScreen: 2, scale: 1,
          screens: screenList(0, 3, 0, -1, -1).concat(screenList(3, 2, 0, 8, 9)), menu: 11, encoder: 10,
          drops: true, presses: [[4, 0, 8], [4, 1, 9], [3, 0, 6], [2, 1, 5]], slots: [[4, 1, 9], [0, 0, 0]] },
        { tag: "KV526", file: "Kv526Area", width: 810, height: 334, perScreen: 4, scale: 2,
          screens: screenList(0, 3, 0, -1, -1).concat(screenList(3, 1, 0, 14, 15)), menu: 17, encoder: 16,
          drops: true, presses: [[3, 0, 12], [3, 3, 15], [2, 3, 11]], slots: [[3, 3, 15], [2, 0, 8]] },
    ]

    // Where the areas have one, the encoder under the menu joystick turned
    // with the left button (start angle and moves, KnobTurns) and what it
    // sends: up, down and both ways across the knob's seam.
    readonly property var turns: [
        { tag: "up", start: 80, angles: KnobTurns.moves(80, 10, true), sent: "0 0" },
        { tag: "down", start: -20, angles: KnobTurns.moves(-20, 10, false), sent: "2 0" },
        { tag: "up across the seam", start: 60, angles: KnobTurns.moves(60, 9, true).concat([-110]), sent: "0 0" },
        { tag: "down across the seam", start: 150, angles: [160, 170, 180, 190, 200, 210, 220, 230, 235, 310],
          sent: "2 0" },
    ]

    // The cells of each front, row by row from the top, left to right:
    // [objectName, width] with a number for a fixed width and [n] for at
    // least n. Also the screen panels' width, the screens' top margin in
    // their cells, the gap between rows and each row's height.
    function screenCells(first, count, width) {
        return Array.from({ length: count }, (_, i) => ["screenCell" + (first + i), width])
    }

    readonly property var layouts: [
        { tag: "KV530", file: "Kv530Area", panelWidth: 260, margin: 5, gap: 0, rowHeight: 150,
          rows: [screenCells(0, 5, 260).concat([["menuCell", 260]])] },
        { tag: "KV550", file: "Kv550Area", panelWidth: 260, margin: 5, gap: 4, rowHeight: 143,
          rows: [screenCells(5, 5, 260).concat([["emptyCell5", [220]], ["emptyCell6", [0]]]),
                 screenCells(0, 5, 260).concat([["menuCell", [220]]])] },
        { tag: "KV550W", file: "Kv550WArea", panelWidth: 260, margin: 5, gap: 4, rowHeight: 143,
          rows: [screenCells(5, 5, 260).concat([["keypadCell", [240]]]),
                 screenCells(0, 5, 260).concat([["menuCell", [0]]])] },
        { tag: "KV542", file: "Kv542Area", panelWidth: 260, margin: 5, gap: 2, rowHeight: 144,
          rows: [screenCells(5, 5, 260).concat([["emptyCell5", [0]]]),
                 screenCells(0, 5, 260).concat([["keypadCell", [230]]])] },
        { tag: "KV522", file: "Kv522Area", panelWidth: 240, margin: 10, gap: 0, rowHeight: 150,
          rows: [screenCells(0, 7, 170).concat([["menuCell", 170]])] },
        { tag: "KV534", file: "Kv534Area", panelWidth: 240, margin: 10, gap: 5, rowHeight: 150,
          rows: [screenCells(7, 7, 170).concat([["emptyCell", 170]]),
                 screenCells(0, 7, 170).concat([["menuCell", 170]])] },
        { tag: "KV518", file: "Kv518Area", panelWidth: 240, margin: 10, gap: 5, rowHeight: 150,
          rows: [screenCells(3, 2, 170).concat([["menuCell", 170]]), screenCells(0, 3, 170)] },
        { tag: "KV526", file: "Kv526Area", panelWidth: 260, margin: 5, gap: 5, rowHeight: 150,
          rows: [screenCells(3, 1, 260).concat([["menuCell", 260], ["emptyCell", 260]]), screenCells(0, 3, 260)] },
    ]

    AreaTestCase {
        id: test
        name: "ScreenAreas"

        function test_screens_data() {
            return root.areas
        }
        function test_screens(data) {
            const area = makeArea(data.file, root)
            compare(area.width, data.width)
            compare(area.height, data.height)
            compare(area.screenCount, data.screens.length)
            compare(screens(area).length, data.screens.length)
            for (const [id, row, free, control] of data.screens) {
                const s = screen(area, id)
                compare(s.screenId, id)
                compare(s.screenRow, row, "row of screen " + id)
                compare(s.joystickAmount, data.perScreen)
                compare(s.screenScale, data.scale)
                compare(s.freeChannelJoystickNum, free, "free-channel joystick of screen " + id)
                compare(s.controlJoystickNum, control, "control joystick of screen " + id)
                verify(s.joystickHoldable)
                compare(s.bridgeObj, panelBridge)
                compare(s.deviceObj, panelBridge)
                verify(s.width > 0 && s.height > 0, "screen " + id + " is laid out")
                const ids = joystickItems(s).map(j => j.joystick_id)
                const first = id * data.perScreen
                compare(ids, Array.from({ length: data.perScreen }, (_, i) => first + i), "joysticks of screen " + id)
                for (const stick of joystickItems(s)) {
                    const type = stick.joystick_id === control ? VtlCommonUi.Joystick.Control
                               : stick.joystick_id === free ? VtlCommonUi.Joystick.FreeChannel
                               : VtlCommonUi.Joystick.Numbered
                    compare(stick.joystickType, type, "type of joystick " + stick.joystick_id)
                }
            }
        }

        // The rows from the area's top-left corner, their cells left to
        // right and as high as the row, the cells' widths and each screen
        // below its cell's top by the margin.
        function test_layout_data() {
            return root.layouts
        }
        function test_layout(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            compare(area.screenPanelWidth, data.panelWidth)
            let top = 0
            for (let r = 0; r < data.rows.length; ++r) {
                let left = 0
                for (const [name, width] of data.rows[r]) {
                    const cell = findChild(area, name)
                    verify(cell !== null, name)
                    const at = cell.mapToItem(area, 0, 0)
                    const what = name + " in row " + r
                    compare(at.y, top, what + ": top")
                    compare(cell.height, data.rowHeight, what + ": height")
                    verify(at.x >= left, what + ": right of the cell before")
                    if (typeof width === "number")
                        compare(cell.width, width, what + ": width")
                    else
                        verify(cell.width >= width[0], what + ": width " + cell.width + " under " + width[0])
                    left = at.x + cell.width
                    if (name.startsWith("screenCell")) {
                        const s = findChild(cell, "controlScreen" + name.substring(10))
                        compare(s.mapToItem(cell, 0, 0).y, data.margin, what + ": screen margin")
                    }
                }
                verify(left <= area.width, "row " + r + " fits the area")
                top += data.rowHeight + data.gap
            }
        }

        function test_joysticksReachTheBridgeThenTheArea_data() {
            return root.areas
        }
        function test_joysticksReachTheBridgeThenTheArea(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const id = panelBridge.id
            for (const [screenId, position, joystickId] of data.presses) {
                for (const direction of [0, 1, 2, 3]) {
                    log = []
                    driveJoystick(area, screenId, position, direction, 1)
                    driveJoystick(area, screenId, position, direction, 2)
                    const values = [screenId, joystickId, direction].join(" ")
                    compare(lastDrive, "mouse", "screen " + screenId + " has joysticks to press")
                    compare(log, ["bridge screen " + id + " " + values + " 1", "area screen " + id + " " + values + " 1",
                                  "bridge screen " + id + " " + values + " 2", "area screen " + id + " " + values + " 2"])
                }
            }
        }

        function menuCase(data) {
            const area = makeArea(data.file, root)
            const menu = findChild(area, "joystickMenu")
            if (data.menu < 0) {
                compare(menu, null)
                compare(findChild(area, "encoder"), null)
                compare(findChild(area, "menuJoystick"), null)
                return null
            }
            verify(menu !== null)
            compare(menu.joystick_id, data.menu)
            compare(menu.encoder_id, data.encoder)
            waitForRendering(area)
            return menu
        }

        // Each direction of the menu joystick pressed and let go with the
        // mouse on its segment.
        function test_menuJoystickReachesTheBridgeOnly_data() {
            return root.areas
        }
        function test_menuJoystickReachesTheBridgeOnly(data) {
            const menu = menuCase(data)
            if (!menu)
                return
            const joystick = findChild(menu, "menuJoystick")
            verify(joystick !== null)
            compare(joystick.joystick_id, data.menu)
            const id = panelBridge.id
            for (const direction of [0, 1, 2, 3]) {
                log = []
                const segment = findChild(joystick, directions[direction])
                verify(segment !== null, directions[direction])
                pushSegment(segment, 1)
                pushSegment(segment, 2)
                compare(log, ["bridge menu " + id + " " + data.menu + " " + direction + " 1",
                              "bridge menu " + id + " " + data.menu + " " + direction + " 2"])
            }
        }

        // The encoder turned with left-button drags and pushed with the
        // right button.
        function test_encoderReachesTheBridgeOnly_data() {
            return root.areas
        }
        function test_encoderReachesTheBridgeOnly(data) {
            const menu = menuCase(data)
            if (!menu)
                return
            const knob = findChild(findChild(menu, "encoder"), "knob")
            verify(knob !== null)
            const gain = "bridge gain " + panelBridge.id + " " + data.encoder + " "
            for (const turn of root.turns) {
                log = []
                KnobTurns.turn(test, knob, turn.start, turn.angles)
                compare(log, [gain + turn.sent], turn.tag)
            }
            log = []
            mousePress(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            mouseRelease(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            compare(log, [gain + "4 1", gain + "4 2"], "pushed")
        }

        // A right click on a slot of a screen's canvas: the area's report
        // with the screen, the slot's id and the global position.
        function test_rightClicksLeaveTheAreaOnly_data() {
            return root.areas
        }
        function test_rightClicksLeaveTheAreaOnly(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const id = panelBridge.id
            for (const [screenId, index, joystickId] of data.slots) {
                log = []
                const slot = slotOf(area, screenId, index)
                mouseClick(slot, 10, 20, Qt.RightButton)
                compare(log.length, 1, "one report for slot " + index + " of screen " + screenId)
                verify(log[0].startsWith("area menu " + id + " " + screenId + " " + joystickId + " "), log[0])
                const position = lastArgs["area menu"][3]
                const global = slot.mapToGlobal(10, 20)
                fuzzyCompare(position.x, global.x, 1)
                fuzzyCompare(position.y, global.y, 1)
            }
        }

        // One object carried onto a slot with the mouse: the screen reports
        // it and the area passes it out, except the KV542, whose screens
        // report drops that go no further. Two objects are no drop.
        function test_dropsLeaveTheAreaOnly_data() {
            return root.areas
        }
        function test_dropsLeaveTheAreaOnly(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const id = panelBridge.id
            for (const [screenId, index, joystickId] of data.slots) {
                watch(screen(area, screenId), "dropObjAction", "screen drop")
                log = []
                dropWithMouse(slotOf(area, screenId, index), ["abonent"])
                const expected = []
                if (data.drops)
                    expected.push("area drop " + id + " " + screenId + " " + joystickId + " [[\"abonent\"]]")
                expected.push("screen drop " + joystickId + " [[\"abonent\"]]")
                compare(log, expected, "slot " + index + " of screen " + screenId)
                log = []
                dropWithMouse(slotOf(area, screenId, index), ["abonent", "another"])
                compare(log, [], "two objects on slot " + index + " of screen " + screenId)
            }
        }

        function test_monitoringStartsOnceAfterTheLastScreen_data() {
            return root.areas
        }
        function test_monitoringStartsOnceAfterTheLastScreen(data) {
            checkMonitoringOnce(makeArea(data.file, root))
        }

        // Management enabled again for the device starts the count anew:
        // the canvases' reports, in screen order, ask for monitoring only
        // once every screen is ready, and a screen that reported itself
        // unready before the last one no longer counts.
        function test_monitoringWaitsForEveryScreenAgain_data() {
            return root.areas
        }
        function test_monitoringWaitsForEveryScreenAgain(data) {
            const area = makeArea(data.file, root)
            checkMonitoringOnce(area)
            panelBridge.forgetMonitorRequests()
            panelBridge.sendManagement(panelBridge.id, true)
            verify(!area.managed)
            const canvases = data.screens.map(([id]) => findChild(screen(area, id), "screen"))
            canvases.sort((a, b) => a.screenId - b.screenId)
            const first = canvases[0]
            const last = canvases[canvases.length - 1]
            for (const canvas of canvases.slice(0, -1))
                canvas.canvasAvailable(canvas.screenId, true)
            first.canvasAvailable(first.screenId, false)
            last.canvasAvailable(last.screenId, true)
            compare(panelBridge.monitorRequests(), [], "screen " + first.screenId + " is not ready")
            verify(!area.managed)
            first.canvasAvailable(first.screenId, true)
            compare(panelBridge.monitorRequests(), [panelBridge.id])
            verify(area.managed)
        }
    }
}
