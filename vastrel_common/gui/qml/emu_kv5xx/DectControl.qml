import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// One DECT controller (KV516, KV516N or KV516N2) on a DECT board of a
// board-based panel. Everything it shows lives in the bridge's per-board,
// per-controller lists (model, on state, id, button lamps); a choice, a
// switch or a key goes to the bridge as its signals. The model box follows
// the bridge's value when it is made and on every change notification; the
// id field follows the bridge's id and writes back only an acceptable id
// (one to ten hexadecimal digits), which the configuration gets when the
// controller is next switched on.
Item {
    id: root

    required property var deviceObj
    required property int numOfBoard
    property int dectContrNum: 0

    readonly property var modelList: VtlCommonUi.EnumConvert.getAllDectCtrlTypes()
    // The model of the entry selected in the model box.
    readonly property int ctrlModel: model_box.currentIndex >= 0 ? Number(model_box.currentValue)
                                                                 : VtlCommonUi.Enums.DectCtrlType.DECT_516
    readonly property bool plain516: ctrlModel === VtlCommonUi.Enums.DectCtrlType.DECT_516
    readonly property bool switchedOn: entryOf(deviceObj ? deviceObj.dectCtrlState : null) === true
    readonly property var lamps: entryOf(deviceObj ? deviceObj.dectButtonLeds : null) ?? []

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0

    // This controller's entry of a board-by-controller list of the bridge.
    function entryOf(list) {
        const row = list ? list[root.numOfBoard] : undefined
        return row ? row[root.dectContrNum] : undefined
    }

    // Writes the bridge's list `name` back whole with this controller's entry
    // replaced; a position the list does not hold is left alone.
    function writeEntry(name, value) {
        if (!root.deviceObj)
            return
        const list = root.deviceObj[name]
        const row = list ? list[root.numOfBoard] : undefined
        if (!row || root.dectContrNum < 0 || root.dectContrNum >= row.length)
            return
        list[root.numOfBoard][root.dectContrNum] = value
        root.deviceObj[name] = list
    }

    function lamp(n) {
        return root.lamps[n] ?? "grey"
    }

    // The value a unit's appearance and disappearance carry: the model's own
    // number for the known models, 0 for anything else.
    function modelValue() {
        const types = VtlCommonUi.Enums.DectCtrlType
        return root.ctrlModel === types.DECT_516N || root.ctrlModel === types.DECT_516N2 ? root.ctrlModel : 0
    }

    // The bridge's id of this controller as it is now.
    function bridgeId() {
        return root.entryOf(root.deviceObj ? root.deviceObj.dectCtrlId : null) ?? ""
    }

    function sendAction(paramId, value) {
        root.deviceObj.screenDect516NCtrlAction(paramId, root.numOfBoard, root.dectContrNum, value, root.bridgeId())
    }

    function switchOnOff() {
        if (!root.deviceObj)
            return
        const on = !(root.entryOf(root.deviceObj.dectCtrlState) === true)
        root.writeEntry("dectCtrlState", on)
        const value = root.modelValue()
        const params = VtlCommonUi.Enums.DectClientStateParamId
        root.deviceObj.dectCtrlStateModify(root.numOfBoard, root.dectContrNum, on)
        if (on) {
            root.sendAction(params.DectUnitAppear, value)
            root.deviceObj.dectIdModify(root.numOfBoard, root.dectContrNum, root.bridgeId())
        } else {
            root.sendAction(params.DectUnitDisappear, value)
        }
    }

    function syncModel() {
        model_box.selectValue(root.entryOf(root.deviceObj ? root.deviceObj.dectCtrlType : null))
    }

    // Shows the bridge's id again, also when the bridge changed it without
    // telling (its reset of every id is silent).
    function showBridgeId() {
        id_field.text = Qt.binding(() => root.bridgeId())
    }

    // A controller key: its press and release go to the bridge with its
    // number, unless it stands silent (a key the KV516 does not have).
    component DectKey: ToolButton {
        required property Item dect
        required property int number
        property bool silent: false
        property color lamp: "grey"

        implicitWidth: 20
        implicitHeight: 30
        background: Rectangle {
            color: parent.lamp
            radius: 2
        }
        onPressed: {
            if (!silent && dect.deviceObj)
                dect.sendAction(VtlCommonUi.Enums.DectClientStateParamId.DectButtonPress, number)
        }
        onReleased: {
            if (!silent && dect.deviceObj)
                dect.sendAction(VtlCommonUi.Enums.DectClientStateParamId.DectButtonRelease, number)
        }
    }

    Component.onCompleted: syncModel()

    Connections {
        target: root.deviceObj
        ignoreUnknownSignals: true
        function onDectCtrlTypeChanged() { root.syncModel() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: upper_row.implicitHeight + 10

            RowLayout {
                id: upper_row
                anchors.fill: parent
                anchors.margins: 5

                VtlCommonUi.CommonLabel {
                    objectName: "number"
                    Layout.preferredHeight: 30
                    text: root.dectContrNum + 1
                    verticalAlignment: Text.AlignVCenter
                }
                VtlCommonUi.SettingComboBox {
                    id: model_box
                    objectName: "modelBox"
                    Layout.minimumWidth: 80
                    Layout.alignment: Qt.AlignTop
                    font.pixelSize: 10
                    model: root.modelList
                    textRole: "string"
                    valueRole: "number"
                    // "KV516N2" reads "516N2".
                    displayText: currentText.substring(2)
                    enabled: !(root.deviceObj?.deviceStarted ?? false)

                    onActivated: index => {
                        const number = model_box.valueAt(index)
                        root.writeEntry("dectCtrlType", number)
                        if (root.deviceObj)
                            root.deviceObj.dectTypeModify(root.numOfBoard, root.dectContrNum, number)
                    }
                }
                Button {
                    objectName: "power"
                    implicitWidth: 20
                    implicitHeight: 30
                    text: "P"
                    background: Rectangle {
                        color: root.switchedOn ? "white" : "grey"
                        radius: 2
                    }
                    onClicked: root.switchOnOff()
                }
                DectKey {
                    dect: root
                    objectName: "key1"
                    number: 0
                    text: root.plain516 ? "G" : "1"
                    lamp: root.lamp(0)
                }
                DectKey {
                    dect: root
                    objectName: "key2"
                    number: 1
                    Layout.alignment: Qt.AlignRight
                    text: "2"
                    lamp: root.lamp(1)
                    silent: root.plain516
                    opacity: root.plain516 ? 0 : 1
                }
                // R has no lamp of its own; it shows the lamp of key 2.
                DectKey {
                    dect: root
                    objectName: "keyR"
                    number: 4
                    Layout.alignment: Qt.AlignRight
                    text: "R"
                    lamp: root.lamp(1)
                    silent: root.plain516
                    opacity: root.plain516 ? 0 : 1
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: lower_row.implicitHeight + 5

            RowLayout {
                id: lower_row
                anchors.fill: parent
                anchors.leftMargin: 5
                anchors.rightMargin: 5
                anchors.bottomMargin: 5

                VtlCommonUi.SettingTextField {
                    id: id_field
                    objectName: "idField"
                    Layout.minimumWidth: 118
                    Layout.preferredHeight: 30
                    maximumLength: 10
                    validator: RegularExpressionValidator {
                        regularExpression: /[0-9A-Fa-f]+/
                    }
                    text: root.bridgeId()
                    enabled: !root.switchedOn

                    onEditingFinished: {
                        if (acceptableInput)
                            root.writeEntry("dectCtrlId", text)
                    }
                }
                DectKey {
                    dect: root
                    objectName: "key3"
                    number: 2
                    text: "3"
                    lamp: root.lamp(2)
                    visible: !root.plain516
                }
                DectKey {
                    dect: root
                    objectName: "key4"
                    number: 3
                    text: "4"
                    lamp: root.lamp(3)
                    visible: !root.plain516
                }
            }
        }
    }
}
