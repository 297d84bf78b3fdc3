import QtQuick

// The board-based fronts (KV514, KV517) over the panel bridge, worked with
// the mouse: their size and row of cells, the boards in order and wired to
// the bridge, the KV514 joystick to the bridge and then out of the area,
// the right button on its screen doing nothing, the DECT base reset of a
// board in its order while the other boards keep their ids, and neither
// front asking for monitoring.
Item {
    id: root
    width: 1620
    height: 400

    // Per front: size, the row's cells left to right (-1: a blank or screen
    // panel, n: board n) and the width every column takes.
    readonly property var areas: [
        { tag: "KV514", file: "Kv514Area", width: 1600, height: 379, cells: [-1, -1, 0, 1, 2, 3], cellWidth: 260 },
        { tag: "KV517", file: "Kv517Area", width: 1152, height: 379, cells: [-1, 0, 1, -1], cellWidth: 280 },
    ]

    BoardTestCase {
        id: test
        name: "BoardAreas"

        function item(parentItem, name) {
            const found = findChild(parentItem, name)
            verify(found !== null, name)
            return found
        }

        function boards(area) {
            return descendants(area, c => c.resetDectBoards !== undefined)
        }

        function dectShown(board) {
            const shown = [0, 1, 2, 3].filter(c => item(board, "dect" + c).visible).length
            verify(shown === 0 || shown === 4)
            compare(item(board, "reset").visible, shown === 4, "RESET beside the controllers")
            return shown === 4
        }

        // The ids "B<board>C<controller>" (hexadecimal digits) in every
        // board's list.
        function numberedIds() {
            const ids = panelBridge.dectCtrlId
            for (let b = 0; b < ids.length; ++b) {
                for (let c = 0; c < ids[b].length; ++c)
                    ids[b][c] = "B" + b + "C" + c
            }
            panelBridge.dectCtrlId = ids
        }

        function test_sizeAndRow_data() {
            return root.areas
        }
        function test_sizeAndRow(data) {
            const area = makeArea(data.file, root)
            compare(area.width, data.width)
            compare(area.height, data.height)
            compare(area.screenCount, 14)
            compare(area.screenPanelWidth, 240)
            const row = item(area, "panelRow")
            compare(row.x, 0)
            compare(row.y, 0)
            compare(row.height, 350)
            waitForRendering(area)
            const cells = descendants(row, c => c.objectName === "panelCell" || c.resetDectBoards !== undefined)
            compare(cells.length, data.cells.length)
            let x = 0
            for (let i = 0; i < cells.length; ++i) {
                const board = cells[i].resetDectBoards !== undefined ? cells[i].numOfBoard : -1
                compare(board, data.cells[i], "what cell " + i + " is")
                if (board >= 0)
                    compare(cells[i].deviceObj, panelBridge, "board " + board + "'s bridge")
                compare(cells[i].width, data.cellWidth, "width of cell " + i)
                compare(cells[i].height, 350, "height of cell " + i)
                compare(cells[i].y, 0)
                verify(cells[i].x >= x, "cell " + i + " right of the one before")
                x = cells[i].x + cells[i].width
            }
            verify(x <= data.width, "the row fits the front")
        }

        function test_kv514ScreenInTheFirstCell() {
            const area = makeArea("Kv514Area", root)
            waitForRendering(area)
            const screen = item(area, "kv514Screen")
            compare(screen.bridgeObj, panelBridge)
            compare(screen.deviceObj, panelBridge)
            compare(screen.screenId, 0)
            const cell = screen.parent
            compare(cell.objectName, "panelCell")
            compare(cell.x, 0)
            compare(screen.width, cell.width)
            compare(screen.height, cell.height)
        }

        // Held down past the long-press time, a direction of the joystick is
        // pressed: to the bridge, then out of the area; letting go releases
        // it the same way.
        function test_kv514JoystickHeld_data() {
            return [
                { tag: "up", name: "up", direction: 0 },
                { tag: "right", name: "right", direction: 1 },
                { tag: "down", name: "down", direction: 2 },
                { tag: "left", name: "left", direction: 3 },
                { tag: "centre", name: "centre", direction: 4 },
            ]
        }
        function test_kv514JoystickHeld(data) {
            const area = makeArea("Kv514Area", root)
            waitForRendering(area)
            const key = item(item(area, "joystick"), data.name)
            const values = panelBridge.id + " 0 0 " + data.direction
            mousePress(key, key.width / 2, key.height / 2, Qt.LeftButton)
            tryVerify(() => log.length >= 2, 3000, "the held key presses")
            compare(log, ["bridge screen " + values + " 1", "area screen " + values + " 1"])
            mouseRelease(key, key.width / 2, key.height / 2, Qt.LeftButton)
            compare(log, ["bridge screen " + values + " 1", "area screen " + values + " 1",
                          "bridge screen " + values + " 2", "area screen " + values + " 2"])
        }

        function test_kv514JoystickTapped() {
            const area = makeArea("Kv514Area", root)
            waitForRendering(area)
            const centre = item(item(area, "joystick"), "centre")
            mouseClick(centre, centre.width / 2, centre.height / 2, Qt.LeftButton)
            const values = panelBridge.id + " 0 0 4"
            compare(log, ["bridge screen " + values + " 1", "area screen " + values + " 1",
                          "bridge screen " + values + " 2", "area screen " + values + " 2"])
        }

        function test_kv514RightButtonDoesNothing() {
            const area = makeArea("Kv514Area", root)
            waitForRendering(area)
            const screen = item(item(area, "kv514Screen"), "screen")
            mouseClick(screen, screen.width / 2, screen.height / 2, Qt.RightButton)
            const centre = item(item(area, "joystick"), "centre")
            mouseClick(centre, centre.width / 2, centre.height / 2, Qt.RightButton)
            wait(50)
            compare(log, [])
        }

        // DECT chosen with the mouse in one slot: that slot's type goes to
        // the bridge under its own number and only it shows the controllers
        // and RESET; the bridge's list then selects the types of all slots.
        function test_boardTypes_data() {
            return [
                { tag: "KV514 slot 2", file: "Kv514Area", slots: 4, slot: 2 },
                { tag: "KV517 slot 1", file: "Kv517Area", slots: 2, slot: 1 },
            ]
        }
        function test_boardTypes(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const slots = boards(area)
            compare(slots.length, data.slots)
            choose(item(slots[data.slot], "boardType"), 5)
            compare(log, ["board " + data.slot + " 5"])
            compare(slots.map(dectShown), slots.map(b => b.numOfBoard === data.slot))
            panelBridge.kv514Boards = [5, 0, 0, 0]
            compare(slots.map(b => item(b, "boardType").currentText),
                    ["DECT", "None", "None", "None"].slice(0, data.slots))
            compare(slots.map(dectShown), slots.map(b => b.numOfBoard === 0))
        }

        // A DECT controller of an area's board: switched on and its key 1
        // pressed and let go, with the board's and controller's numbers.
        function test_dectControllerOfABoard_data() {
            return [
                { tag: "KV514 board 3", file: "Kv514Area", board: 3, controller: 1 },
                { tag: "KV517 board 1", file: "Kv517Area", board: 1, controller: 3 },
            ]
        }
        function test_dectControllerOfABoard(data) {
            const boardTypes = [0, 0, 0, 0]
            boardTypes[data.board] = 5
            panelBridge.kv514Boards = boardTypes
            numberedIds()
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const dect = item(item(area, "board" + data.board), "dect" + data.controller)
            const where = data.board + " " + data.controller
            const id = "B" + where.replace(" ", "C")
            mouseClick(item(dect, "power"))
            const key = item(dect, "key1")
            press(key)
            compare(log, ["state " + where + " true", "action 2 " + where + " 0 " + id, "id " + where + " " + id,
                          "action 1 " + where + " 0 " + id, "action 0 " + where + " 0 " + id])
        }

        // RESET of a DECT board: the bridge's table reset, the board's stored
        // ids erased and the base reset sent with an empty id, in this order
        // and nothing out of the area; afterwards only the reset board's ids
        // are empty, in the bridge and on screen, and another board's
        // controller switches on with the id it kept.
        function test_dectBaseReset_data() {
            return [
                { tag: "KV514 third board", file: "Kv514Area", board: 2, other: 0, slots: 4 },
                { tag: "KV514 first board", file: "Kv514Area", board: 0, other: 3, slots: 4 },
                { tag: "KV517 second board", file: "Kv517Area", board: 1, other: 0, slots: 2 },
                { tag: "KV517 ids on the reset board only", file: "Kv517Area", board: 1, other: 0, slots: 2,
                  onlyResetBoard: true },
            ]
        }
        function test_dectBaseReset(data) {
            panelBridge.kv514Boards = [5, 5, 5, 5]
            numberedIds()
            if (data.onlyResetBoard) {
                const ids = panelBridge.dectCtrlId
                for (let b = 0; b < ids.length; ++b) {
                    if (b !== data.board)
                        ids[b] = ["", "", "", ""]
                }
                panelBridge.dectCtrlId = ids
            }
            const expectedIds = Array.from(panelBridge.dectCtrlId, (ids, b) =>
                                           b === data.board ? ["", "", "", ""] : Array.from(ids))
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const slots = boards(area)
            compare(slots.length, data.slots)
            for (const b of slots)
                compare(item(item(b, "dect0"), "idField").text, panelBridge.dectCtrlId[b.numOfBoard][0])

            mouseClick(item(item(area, "board" + data.board), "reset"))
            compare(log, ["reset", "erase " + data.board, "action 6 " + data.board + " 0 0 "])
            compare(Array.from(panelBridge.dectCtrlId, ids => Array.from(ids)), expectedIds)
            for (const b of slots) {
                for (let c = 0; c < 4; ++c)
                    compare(item(item(b, "dect" + c), "idField").text, expectedIds[b.numOfBoard][c],
                            "board " + b.numOfBoard + " controller " + c + " shows")
            }

            log = []
            const kept = expectedIds[data.other][0]
            mouseClick(item(item(item(area, "board" + data.other), "dect0"), "power"))
            compare(log, ["state " + data.other + " 0 true", "action 2 " + data.other + " 0 0 " + kept,
                          "id " + data.other + " 0 " + kept])
        }

        // Neither front has a screen that reports its canvas to it: even
        // with the KV514's canvas drawn, nobody asks for monitoring.
        function test_noMonitoring_data() {
            return root.areas
        }
        function test_noMonitoring(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const canvases = descendants(area, c => c.available !== undefined && c.repaintWhole !== undefined)
            compare(canvases.length, data.tag === "KV514" ? 1 : 0)
            for (const canvas of canvases)
                tryVerify(() => canvas.available, 3000, "the canvas can draw")
            waitForRendering(area)
            verify(!area.managed)
            compare(panelBridge.monitorRequests(), [])
        }
    }
}
