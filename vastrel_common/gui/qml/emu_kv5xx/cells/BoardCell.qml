import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// One board slot of a board-based front, as high as its row and at least
// `cellWidth` wide (at most `cellMaxWidth`). Its RESET resets the DECT base
// of its board: the bridge's id table is reset, the board's stored ids are
// erased and the base reset goes out as a DECT event of controller 0.
// The bridge's reset empties the ids of every board, though only this
// board's stored ids go; the table is therefore copied first and written
// back with only this board emptied, so the other boards keep showing (and
// later switching on with) the ids they still have.
VtlCommonUi.CommonBoard {
    id: board

    // The BaseArea the slot belongs to.
    required property var area
    property int cellWidth: 140
    property real cellMaxWidth: Number.POSITIVE_INFINITY

    objectName: "board" + numOfBoard
    deviceObj: area.deviceObj
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.minimumWidth: cellWidth
    Layout.maximumWidth: cellMaxWidth

    // Writes `kept`'s ids back into the bridge's table, which its reset left
    // with four empty ids per board, in every board but this one.
    function restoreOtherBoardsIds(bridge, kept) {
        const table = bridge.dectCtrlId
        for (let b = 0; b < table.length; ++b) {
            const row = kept[b]
            if (b === board.numOfBoard || !row)
                continue
            for (let c = 0; c < table[b].length; ++c)
                table[b][c] = typeof row[c] === "string" ? row[c] : ""
        }
        bridge.dectCtrlId = table
    }

    function resetDectBase() {
        const bridge = board.area.bridgeObj
        if (!bridge)
            return
        // Plain texts of their own, untouched by the reset of the table.
        const kept = Array.from(bridge.dectCtrlId || [], ids => Array.from(ids))
        bridge.resetDectCtrId()
        restoreOtherBoardsIds(bridge, kept)
        bridge.eraseDectId(board.numOfBoard)
        const ids = bridge.dectCtrlId[board.numOfBoard]
        bridge.screenDect516NCtrlAction(VtlCommonUi.Enums.DectClientStateParamId.DectBaseReset, board.numOfBoard, 0,
                                        0, ids && ids.length > 0 ? ids[0] : "")
        // The table may be the same as before the write (every other id was
        // empty), and then the bridge says nothing of the ids it emptied.
        board.showBridgeIds()
    }

    onResetDectBoards: resetDectBase()
}
