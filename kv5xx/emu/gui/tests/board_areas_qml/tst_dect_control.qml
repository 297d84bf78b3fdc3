import QtQuick
import vastrel_common.gui as VtlCommonUi

// One DECT controller over the panel bridge: the switch's announcements in
// order, the keys of each model, the id field's rules, the model box (also
// when the bridge had a model before the control was made), the lamps and
// the panel's run state.
Item {
    id: root
    width: 400
    height: 120

    Component {
        id: dectComponent
        VtlCommonUi.DectControl {
            width: 300
            height: 90
            deviceObj: panelBridge
            numOfBoard: 1
            dectContrNum: 2
        }
    }

    BoardTestCase {
        name: "DectControl"

        function makeDect() {
            const dect = createTemporaryObject(dectComponent, root)
            verify(dect !== null)
            waitForRendering(dect)
            return dect
        }
        function part(dect, name) {
            const found = findChild(dect, name)
            verify(found !== null, name)
            return found
        }

        function test_switchAnnouncesTheUnitInOrder() {
            const dect = makeDect()
            const id = "0123456789"
            choose(part(dect, "modelBox"), 1)
            typeId(part(dect, "idField"), id)
            compare(panelBridge.dectCtrlId[1][2], id)
            compare(log, ["type 1 2 1"], "a typed id is no signal of its own")
            log = []

            mouseClick(part(dect, "power"))
            compare(log, ["state 1 2 true", "action 2 1 2 1 " + id, "id 1 2 " + id])
            compare(panelBridge.dectCtrlState[1][2], true)
            compare(part(dect, "power").background.color, Qt.color("white"))
            verify(!part(dect, "idField").enabled, "the id is locked while on")

            log = []
            mouseClick(part(dect, "power"))
            compare(log, ["state 1 2 false", "action 3 1 2 1 " + id])
            compare(panelBridge.dectCtrlState[1][2], false)
            compare(part(dect, "power").background.color, Qt.color("grey"))
            verify(part(dect, "idField").enabled)
        }

        function test_anEmptyIdSwitchesOnToo() {
            const dect = makeDect()
            mouseClick(part(dect, "power"))
            compare(log, ["state 1 2 true", "action 2 1 2 0 ", "id 1 2 "])
        }

        function test_keysOfEachModel_data() {
            return [
                { tag: "KV516", model: 0, shown: "516", first: "G", upper: false },
                { tag: "KV516N", model: 1, shown: "516N", first: "1", upper: true },
                { tag: "KV516N2", model: 2, shown: "516N2", first: "1", upper: true },
            ]
        }
        function test_keysOfEachModel(data) {
            const dect = makeDect()
            const box = part(dect, "modelBox")
            choose(box, data.model)
            waitForRendering(dect)
            compare(log, ["type 1 2 " + data.model])
            compare(panelBridge.dectCtrlType[1][2], data.model)
            compare(box.displayText, data.shown)
            compare(part(dect, "key1").text, data.first)
            compare(part(dect, "key3").visible, data.upper)
            compare(part(dect, "key4").visible, data.upper)
            compare(part(dect, "key2").opacity, data.upper ? 1 : 0)
            compare(part(dect, "keyR").opacity, data.upper ? 1 : 0)
            verify(part(dect, "key2").width > 0 && part(dect, "keyR").width > 0, "2 and R keep their places")

            typeId(part(dect, "idField"), "AB")
            const keys = data.upper ? [["key1", 0], ["key2", 1], ["key3", 2], ["key4", 3], ["keyR", 4]]
                                    : [["key1", 0], ["key2", -1], ["keyR", -1]]
            for (const [name, number] of keys) {
                log = []
                press(part(dect, name))
                compare(log, number < 0 ? [] : ["action 1 1 2 " + number + " AB", "action 0 1 2 " + number + " AB"],
                        name)
            }
            log = []
            mouseClick(part(dect, "power"))
            compare(log[1], "action 2 1 2 " + data.model + " AB")
        }

        function test_idFieldTakesOnlyUpToTenHexDigits() {
            const dect = makeDect()
            const field = part(dect, "idField")
            typeId(field, "12zz-3aF")
            compare(field.text, "123aF")
            compare(panelBridge.dectCtrlId[1][2], "123aF")
            typeId(field, "0123456789ABC")
            compare(field.text, "0123456789")
            compare(panelBridge.dectCtrlId[1][2], "0123456789")
            typeId(field, "")
            compare(field.text, "")
            compare(panelBridge.dectCtrlId[1][2], "0123456789", "an empty id is not written")
            field.focus = false
            compare(panelBridge.dectCtrlId[1][2], "0123456789")
            compare(log, [])
        }

        function test_idFieldFollowsTheBridge() {
            const dect = makeDect()
            setEntry("dectCtrlId", 1, 2, "BEEF")
            compare(part(dect, "idField").text, "BEEF")
            setEntry("dectCtrlId", 0, 2, "1")
            compare(part(dect, "idField").text, "BEEF")
        }

        function test_modelBoxFollowsTheBridge() {
            setEntry("dectCtrlType", 1, 2, 2)
            const dect = makeDect()
            const box = part(dect, "modelBox")
            compare(box.displayText, "516N2", "the bridge's model when made")
            setEntry("dectCtrlType", 1, 2, 1)
            compare(box.displayText, "516N")
            setEntry("dectCtrlType", 2, 2, 0)
            compare(box.displayText, "516N", "another controller's model")
            compare(log, [])
        }

        function test_runningPanelLocksTheModelOnly() {
            const dect = makeDect()
            const box = part(dect, "modelBox")
            verify(box.enabled)
            panelBridge.deviceStarted = true
            verify(!box.enabled)
            mouseClick(box)
            verify(!box.popup.opened)
            mouseClick(part(dect, "power"))
            press(part(dect, "key1"))
            compare(log, ["state 1 2 true", "action 2 1 2 0 ", "id 1 2 ", "action 1 1 2 0 ", "action 0 1 2 0 "])
            panelBridge.deviceStarted = false
            verify(box.enabled)
        }

        function test_lampsFollowTheBridge() {
            const dect = makeDect()
            choose(part(dect, "modelBox"), 1)
            const leds = panelBridge.dectButtonLeds
            leds[1][2][0] = "white"
            leds[1][2][2] = "white"
            leds[2][2][1] = "white"
            panelBridge.dectButtonLeds = leds
            const white = Qt.color("white"), grey = Qt.color("grey")
            compare(part(dect, "key1").background.color, white)
            compare(part(dect, "key2").background.color, grey)
            compare(part(dect, "key3").background.color, white)
            compare(part(dect, "key4").background.color, grey)
            compare(part(dect, "keyR").background.color, grey, "R shows the lamp of key 2")
            leds[1][2][1] = "white"
            panelBridge.dectButtonLeds = leds
            compare(part(dect, "key2").background.color, white)
            compare(part(dect, "keyR").background.color, white)
        }
    }
}
