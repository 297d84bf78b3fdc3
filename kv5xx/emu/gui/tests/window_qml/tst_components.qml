import QtQuick
import QtQuick.Window
import QtTest
import emu.gui

// The emulator's edit fields and GPIO row, each in a window of its own.
Item {
    id: root
    width: 400
    height: 300

    // A plain object with the properties the fields bind to.
    QtObject {
        id: record
        property int queueSize: 40
        property string name: "panel"
        property string sizeNotice: ""
        property int protocol: 1
        property bool valid: true
    }

    Component {
        id: intFieldMaker
        EmuObjectIntField {
            settingsObject: record
            settingField: "queueSize"
            settingValidationField: "sizeNotice"
            label: "Queue"
        }
    }
    Component {
        id: textFieldMaker
        EmuTextField {}
    }
    Component {
        id: strFieldMaker
        EmuObjectStrField {
            settingsObject: record
            settingField: "name"
        }
    }
    Component {
        id: comboMaker
        EmuObjectComboBox {
            object: record
            propertyName: "protocol"
            model: [{ "number": 0, "string": "UDP" }, { "number": 1, "string": "TCP" }]
        }
    }
    Component {
        id: gpioMaker
        GpioController {}
    }

    TestCase {
        name: "EmuComponents"
        when: windowShown

        function make(maker, props) {
            const object = createTemporaryObject(maker, root, props || {})
            verify(object !== null)
            return object
        }

        function numberField(field) {
            return findChild(field, "numberField")
        }

        function test_textAboveU_FFFF_isUndone() {
            const field = make(textFieldMaker)
            field.text = "abc"
            compare(field.oldText, "abc")
            field.text = "ab\u{1F600}c"
            compare(field.text, "abc")
            field.text = "абв\uFFFD"
            compare(field.text, "абв\uFFFD", "characters up to U+FFFF are taken")
        }

        function test_strFieldWritesEveryTakenText() {
            const field = make(strFieldMaker)
            const inner = findChild(field, "textField")
            compare(inner.text, "panel")
            inner.text = "panel 2"
            tryCompare(record, "name", "panel 2")
            inner.text = "x\u{1F600}"
            compare(inner.text, "panel 2")
            compare(record.name, "panel 2")
            record.name = "other"
            compare(inner.text, "other")
        }

        function test_numberField_data() {
            return [
                { tag: "seven digits stop at six", keys: "1234567", shown: "123456", stored: 123456 },
                { tag: "0 becomes 1", keys: "0", shown: "1", stored: 1 },
                { tag: "empty becomes 1", keys: "", shown: "1", stored: 1 },
                { tag: "a number is taken", keys: "75", shown: "75", stored: 75 }
            ]
        }

        function test_numberField(data) {
            record.queueSize = 40
            const field = make(intFieldMaker)
            const input = numberField(field)
            compare(input.text, "40")
            input.forceActiveFocus()
            input.selectAll()
            keyClick(Qt.Key_Delete)
            for (const key of data.keys)
                keyClick(key)
            compare(record.queueSize, 40, "nothing is written while editing")
            keyClick(Qt.Key_Return)
            compare(input.text, data.shown)
            compare(record.queueSize, data.stored)
        }

        function test_numberFieldWritesWhenFocusLeaves() {
            record.queueSize = 40
            const field = make(intFieldMaker)
            const input = numberField(field)
            input.forceActiveFocus()
            input.selectAll()
            keyClick("9")
            compare(record.queueSize, 40)
            root.forceActiveFocus()
            compare(record.queueSize, 9)
        }

        function test_numberFieldShowsTheNotice() {
            const field = make(intFieldMaker)
            const notice = findChild(field, "validationLabel")
            verify(!notice.visible)
            record.sizeNotice = "too small"
            verify(notice.visible)
            compare(notice.text, "too small")
            record.sizeNotice = ""
        }

        function test_comboFollowsAndWritesTheProperty() {
            record.protocol = 1
            const combo = make(comboMaker)
            compare(combo.currentIndex, 1)
            record.protocol = 0
            compare(combo.currentIndex, 0)
            record.protocol = 7
            compare(combo.currentIndex, -1)
            combo.activated(1)
            compare(record.protocol, 1)
            combo.object = null
            verify(!combo.enabled)
            compare(combo.currentIndex, -1)
        }

        function test_gpioClick_data() {
            return [
                { tag: "checkable", checkable: true, blocked: [], expected: [0, 1, 1, 0], signals: 1 },
                { tag: "not checkable", checkable: false, blocked: [], expected: [0, 1, 0, 0], signals: 0 },
                { tag: "line blocked", checkable: true, blocked: [0, 0, true], expected: [0, 1, 0, 0], signals: 0 }
            ]
        }

        function test_gpioClick(data) {
            QmlKv5xxBridge.showGpio = true
            QmlKv5xxBridge.deviceType = 1 // KV514 has GPIO lines
            const gpio = make(gpioMaker, { values: [0, 1, 0, 0], checkable: data.checkable,
                                           blockedContacts: data.blocked })
            const spy = createTemporaryObject(signalSpyMaker, root, { target: gpio, signalName: "gpioSwitched" })
            const boxes = []
            for (let i = 0; i < 4; ++i)
                boxes.push(findChild(gpio, "box" + i))
            compare(boxes.map(b => b.checked), [false, true, false, false])
            compare(boxes.map(b => b.indicatorText), ["1", "2", "3", "4"])
            mouseClick(boxes[2])
            compare(spy.count, data.signals)
            compare(Array.from(gpio.values), data.expected)
            compare(boxes[2].checked, data.expected[2] === 1)
            verify(!boxes[2].checkable)
        }

        function test_gpioRowHiddenWithoutTheBlock() {
            QmlKv5xxBridge.deviceType = 1
            const gpio = make(gpioMaker, { values: [0, 1] })
            QmlKv5xxBridge.showGpio = true
            verify(QmlKv5xxBridge.enableShowGpio)
            verify(gpio.visible)
            QmlKv5xxBridge.showGpio = false
            verify(!gpio.visible)
            QmlKv5xxBridge.showGpio = true
            QmlKv5xxBridge.deviceType = 10 // KV522 has none
            verify(!QmlKv5xxBridge.enableShowGpio)
            verify(!gpio.visible)
        }
    }

    Component {
        id: signalSpyMaker
        SignalSpy {}
    }
}
