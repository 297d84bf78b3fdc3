import QtQuick
import vastrel_common.gui as VtlCommonUi

// Four board slots over the panel bridge: a board type chosen with the
// mouse goes to the bridge's list and its signal, the DECT controllers and
// RESET show in a DECT slot only, the boxes follow the bridge's list (also
// when it was set before the slots were made) and lock while the panel
// runs, and every controller's model box follows its own entry.
Item {
    id: root
    width: 1200
    height: 400

    Component {
        id: boardsComponent
        Row {
            spacing: 4
            Repeater {
                model: 4
                VtlCommonUi.CommonBoard {
                    required property int index
                    width: 280
                    height: 350
                    deviceObj: panelBridge
                    numOfBoard: index
                }
            }
        }
    }

    BoardTestCase {
        name: "CommonBoard"

        function makeBoards() {
            const row = createTemporaryObject(boardsComponent, root)
            verify(row !== null)
            waitForRendering(row)
            const boards = []
            for (let i = 0; i < row.children.length; ++i) {
                if (row.children[i].resetDectBoards !== undefined)
                    boards.push(row.children[i])
            }
            boards.sort((a, b) => a.numOfBoard - b.numOfBoard)
            compare(boards.map(b => b.numOfBoard), [0, 1, 2, 3])
            return boards
        }
        function box(board) {
            return findChild(board, "boardType")
        }
        function dectShown(board) {
            let shown = 0
            for (let c = 0; c < 4; ++c) {
                const dect = findChild(board, "dect" + c)
                compare(dect.numOfBoard, board.numOfBoard)
                compare(dect.dectContrNum, c)
                if (dect.visible)
                    ++shown
            }
            const reset = findChild(board, "reset")
            compare(reset.visible, shown === 4, "RESET beside the controllers")
            verify(shown === 0 || shown === 4)
            return shown === 4
        }
        function texts(boards) {
            return boards.map(b => box(b).currentText)
        }

        function test_typeListInOrder() {
            const boards = makeBoards()
            const b = box(boards[0])
            compare(b.count, 7)
            const shown = []
            for (let i = 0; i < b.count; ++i)
                shown.push(b.textAt(i))
            compare(shown, ["None", "AES", "Analog", "Dante", "Dante_Ex", "DECT", "MIC"])
            compare(texts(boards), ["None", "None", "None", "None"])
        }

        function test_dectInSlotTwo() {
            const boards = makeBoards()
            watch(panelBridge, "kv514BoardsChanged", "boards changed")
            choose(box(boards[2]), 5)
            compare(log, ["boards changed", "board 2 5"])
            compare(Array.from(panelBridge.kv514Boards), [0, 0, 5, 0])
            compare(texts(boards), ["None", "None", "DECT", "None"])
            compare(boards.map(dectShown), [false, false, true, false])
            const reset = findChild(boards[2], "reset")
            compare(reset.text, "RESET")
            verify(reset.width > 0 && reset.height > 0)

            log = []
            choose(box(boards[2]), 5)
            compare(log, ["board 2 5"], "the same type again changes nothing")
            choose(box(boards[0]), 6)
            compare(Array.from(panelBridge.kv514Boards), [6, 0, 5, 0])
            compare(texts(boards), ["MIC", "None", "DECT", "None"])
            compare(boards.map(dectShown), [false, false, true, false])
        }

        function test_boxesFollowTheBridge() {
            const boards = makeBoards()
            panelBridge.kv514Boards = [5, 0, 0, 0]
            compare(texts(boards), ["DECT", "None", "None", "None"])
            compare(boards.map(dectShown), [true, false, false, false])
            panelBridge.kv514Boards = [1, 2, 3, 4]
            compare(texts(boards), ["AES", "Analog", "Dante", "Dante_Ex"])
            compare(boards.map(dectShown), [false, false, false, false])
            compare(log, [])
        }

        function test_boxesTakeTheBridgesBoardsWhenMade() {
            panelBridge.kv514Boards = [0, 5, 6, 5]
            const boards = makeBoards()
            compare(texts(boards), ["None", "DECT", "MIC", "DECT"])
            compare(boards.map(dectShown), [false, true, false, true])
        }

        function test_runningPanelLocksTheTypes() {
            panelBridge.kv514Boards = [5, 0, 0, 0]
            const boards = makeBoards()
            panelBridge.deviceStarted = true
            for (const b of boards)
                verify(!box(b).enabled)
            mouseClick(box(boards[1]))
            verify(!box(boards[1]).popup.opened)
            mouseClick(findChild(findChild(boards[0], "dect3"), "power"))
            compare(log, ["state 0 3 true", "action 2 0 3 0 ", "id 0 3 "])
            panelBridge.deviceStarted = false
            for (const b of boards)
                verify(box(b).enabled)
        }

        function test_resetIsTheSlotsReport() {
            panelBridge.kv514Boards = [0, 5, 0, 0]
            const boards = makeBoards()
            watch(boards[1], "resetDectBoards", "slot 1 reset")
            mouseClick(findChild(boards[1], "reset"))
            compare(log, ["slot 1 reset"], "the slot itself touches no bridge operation")
        }

        function test_everyControllerShowsItsOwnModel() {
            panelBridge.kv514Boards = [5, 5, 5, 5]
            const boards = makeBoards()
            const types = panelBridge.dectCtrlType
            for (let b = 0; b < 4; ++b) {
                for (let c = 0; c < 4; ++c)
                    types[b][c] = (b + c) % 3
            }
            panelBridge.dectCtrlType = types
            const shown = ["516", "516N", "516N2"]
            for (let b = 0; b < 4; ++b) {
                for (let c = 0; c < 4; ++c)
                    compare(findChild(findChild(boards[b], "dect" + c), "modelBox").displayText, shown[(b + c) % 3],
                            "board " + b + " controller " + c)
            }
        }
    }
}
