import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// One board slot of a board-based panel: the board type, chosen while the
// panel is off, and for a DECT board its four DECT controllers and the
// button that asks the area to reset the board's DECT base. The box follows
// the bridge's board list when it is made and on every change notification.
Item {
    id: root

    required property var deviceObj
    property int numOfBoard: 0

    readonly property var boardTypes: VtlCommonUi.EnumConvert.getAllKv514BoardTypes()
    readonly property int dectIndex: {
        for (let i = 0; i < boardTypes.length; ++i) {
            if (boardTypes[i].number === VtlCommonUi.Enums.Kv514BoardType.DECT)
                return i
        }
        return -1
    }
    readonly property bool dectBoard: type_box.currentIndex >= 0 && type_box.currentIndex === dectIndex

    signal resetDectBoards()

    function syncType() {
        const boards = root.deviceObj ? root.deviceObj.kv514Boards : null
        if (boards)
            type_box.selectValue(boards[root.numOfBoard])
    }

    // The DECT controllers show the bridge's ids again (after a silent
    // reset of the bridge's id table).
    function showBridgeIds() {
        for (let i = 0; i < controllers.count; ++i) {
            const controller = controllers.itemAt(i)
            if (controller)
                controller.showBridgeId()
        }
    }

    Component.onCompleted: syncType()

    Connections {
        target: root.deviceObj
        ignoreUnknownSignals: true
        function onKv514BoardsChanged() { root.syncType() }
    }

    VtlCommonUi.CommonRect {
        id: frame
        objectName: "slotFrame"
        anchors.fill: parent

        // Inside the frame: the RESET key at the bottom and the type box at
        // the top cover no part of it.
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: frame.border.width + 1

            VtlCommonUi.SettingComboBox {
                id: type_box
                objectName: "boardType"
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                model: root.boardTypes
                textRole: "string"
                valueRole: "number"
                enabled: !(root.deviceObj?.deviceStarted ?? false)

                onActivated: index => {
                    const number = type_box.valueAt(index)
                    if (!root.deviceObj)
                        return
                    const boards = root.deviceObj.kv514Boards
                    if (root.numOfBoard >= 0 && root.numOfBoard < boards.length) {
                        boards[root.numOfBoard] = number
                        root.deviceObj.kv514Boards = boards
                    }
                    root.deviceObj.kv514BoardModify(root.numOfBoard, number)
                }
            }

            Repeater {
                id: controllers
                model: 4

                VtlCommonUi.DectControl {
                    required property int index
                    objectName: "dect" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    deviceObj: root.deviceObj
                    numOfBoard: root.numOfBoard
                    dectContrNum: index
                    visible: root.dectBoard
                }
            }

            VtlCommonUi.CommonButton {
                objectName: "reset"
                Layout.fillWidth: true
                text: "RESET"
                visible: root.dectBoard
                on_Clicked: root.resetDectBoards()
            }
        }
    }
}
