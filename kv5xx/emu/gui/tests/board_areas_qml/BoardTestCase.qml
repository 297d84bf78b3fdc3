import QtQuick
import QtTest
import "../screen_areas_qml"

// What the board tests share beside the screen-area tests' log and area
// making: the panel bridge put back to its defaults before every test, the
// bridge's DECT and board signals watched into the log, and the boxes and
// keys worked with the mouse.
AreaTestCase {
    id: test

    readonly property string emptyId: ""

    function init() {
        log = []
        panelBridge.forgetMonitorRequests()
        resetBridge()
        watch(panelBridge, "dectTypeModify", "type")
        watch(panelBridge, "dectCtrlStateModify", "state")
        watch(panelBridge, "dectIdModify", "id")
        watch(panelBridge, "screenDect516NCtrlAction", "action")
        watch(panelBridge, "kv514BoardModify", "board")
        watch(panelBridge, "eraseDectId", "erase")
        watch(panelBridge, "resetDectCtrIdCalled", "reset")
    }

    // Every entry of the bridge's board-by-controller list `name` (and, one
    // level deeper, of each entry's list when `deep`) set to `value`.
    function fill(name, value, deep) {
        const list = panelBridge[name]
        for (let b = 0; b < list.length; ++b) {
            for (let c = 0; c < list[b].length; ++c) {
                if (deep) {
                    for (let k = 0; k < list[b][c].length; ++k)
                        list[b][c][k] = value
                } else {
                    list[b][c] = value
                }
            }
        }
        panelBridge[name] = list
    }

    function setEntry(name, board, controller, value) {
        const list = panelBridge[name]
        list[board][controller] = value
        panelBridge[name] = list
    }

    function resetBridge() {
        panelBridge.deviceStarted = false
        const boards = panelBridge.kv514Boards
        for (let b = 0; b < boards.length; ++b)
            boards[b] = 0
        panelBridge.kv514Boards = boards
        fill("dectCtrlType", 0)
        fill("dectCtrlState", false)
        fill("dectCtrlId", "")
        fill("dectButtonLeds", "grey", true)
    }

    // Opens `box` with the mouse and clicks its entry `index`.
    function choose(box, index) {
        // Where the box is once its layout has settled.
        waitForRendering(box)
        mouseClick(box)
        tryVerify(() => box.popup.opened, 3000, "the list opens")
        const view = box.popup.contentItem
        view.positionViewAtIndex(index, ListView.Contain)
        let entry = null
        tryVerify(() => (entry = view.itemAtIndex(index)) !== null, 3000, "entry " + index)
        waitForRendering(view)
        mouseClick(entry)
        tryVerify(() => !box.popup.visible, 3000, "the list closes")
    }

    // A left press and release in the middle of `item`.
    function press(item) {
        mousePress(item, item.width / 2, item.height / 2, Qt.LeftButton)
        mouseRelease(item, item.width / 2, item.height / 2, Qt.LeftButton)
    }

    // Types `keys` into `field` after emptying it, then presses Return.
    function typeId(field, keys) {
        mouseClick(field)
        verify(field.activeFocus, "the field takes the focus")
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const k of keys)
            keyClick(k)
        keyClick(Qt.Key_Return)
    }
}
