import QtQuick
import QtQuick.Controls
import QtTest

// The settings drawer's pages in the main window over the emulator bridge:
// Apply and Reset, the page switch, the device types, the scale, the
// licences, the network page while the panel runs.
TestCase {
    id: test
    name: "EmuSettingsPages"
    when: windowShown

    readonly property string rootUrl: "qrc:/qt/qml/emu/gui/qml/Kv5xxEmuApplication.qml"
    readonly property var operations: ["writeStateSettings", "writeNetworkSettings", "writeAudioSettings",
                                       "readStateSettings", "readNetworkSettings", "readAudioSettings"]
    property var window: null
    property var calls: []

    // Items of the window, of the settings drawer and of the popups.
    function item(name) {
        const drawer = findChild(window.contentItem, "appWindowArea").settingsDrawer
        let found = null
        for (const root of [window.contentItem, drawer.contentItem, window.overlay]) {
            found = findChild(root, name)
            if (found !== null)
                break
        }
        verify(found !== null, name)
        return found
    }

    function tabArea() { return item("settingsTabArea") }
    function page(index) { return tabArea().pages[index] }

    // The storage operations of the pages and the tab area, counted in
    // `calls` before the bridge runs them.
    function countingStore() {
        const store = {}
        for (const name of operations)
            store[name] = function() { test.calls.push(name); QmlKv5xxBridge[name]() }
        return store
    }

    function countCalls() {
        const store = countingStore()
        tabArea().settingsStore = store
        for (let i = 0; i < 3; ++i)
            page(i).settingsStore = store
        calls = []
    }

    function openDrawer() {
        const drawer = findChild(window.contentItem, "appWindowArea").settingsDrawer
        drawer.open()
        tryCompare(drawer, "opened", true)
    }

    function chooseRow(index) {
        const row = findChild(item("settingsPageList"), "pageRow" + index)
        verify(row !== null)
        mouseClick(row)
        compare(tabArea().currentIndex, index)
    }

    // Lets the brain's answers to reads come back.
    function settle() {
        for (let i = 0; i < 10; ++i)
            wait(20)
    }

    function init() {
        QmlKv5xxBridge.deviceStarted = false
        QmlKv5xxBridge.deviceType = 10 // KV522
        const component = Qt.createComponent(rootUrl)
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        // Room for every field of a page in a few columns.
        window.height = 700
        waitForRendering(window.contentItem)
        settle()
        QmlKv5xxBridge.settings.connectionStateModified = false
        QmlKv5xxBridge.settings.audioPreferencesModified = false
        QmlKv5xxBridge.settings.userPreferencesModified = false
        calls = []
    }

    function cleanup() {
        if (window) {
            window.close()
            window.destroy()
        }
        window = null
        wait(0)
        QmlKv5xxBridge.deviceStarted = false
    }

    function test_pagesInTheirOrderStateFirst() {
        openDrawer()
        compare(tabArea().currentIndex, 0)
        compare(page(0).objectName, "stateSettingsArea")
        compare(page(1).objectName, "networkSettingsArea")
        compare(page(2).objectName, "audioSettingsArea")
        verify(page(0).visible)
        verify(!page(1).visible)
        verify(!item("applyButton").enabled)
        verify(!item("resetButton").enabled)
    }

    function test_applyWritesTheCurrentGroupTwice() {
        openDrawer()
        countCalls()
        const settings = QmlKv5xxBridge.settings
        settings.uiColorTheme = settings.uiColorTheme === 2 ? 1 : 2
        verify(item("applyButton").enabled)
        mouseClick(item("applyButton"))
        compare(calls, ["writeStateSettings", "writeStateSettings", "writeNetworkSettings", "writeAudioSettings"])
        // A colour theme alone needs no restart.
        verify(!page(0).restartNotice.visible)
        verify(!item("applyButton").enabled)
        verify(!item("resetButton").enabled)
    }

    function test_resetReadsTheCurrentGroupTwice() {
        openDrawer()
        chooseRow(1)
        countCalls()
        const settings = QmlKv5xxBridge.settings
        const stored = settings.serverPortA
        settings.serverPortA = stored + 1
        verify(item("resetButton").enabled)
        mouseClick(item("resetButton"))
        compare(calls, ["readNetworkSettings", "readStateSettings", "readNetworkSettings", "readAudioSettings"])
        tryCompare(settings, "serverPortA", stored)
        // The flag is cleared again once the read-backs have landed.
        tryVerify(function() { return !item("resetButton").enabled })
    }

    function test_pageSwitchDiscardsEdits() {
        openDrawer()
        chooseRow(1)
        const settings = QmlKv5xxBridge.settings
        const stored = settings.serverPortA
        const field = findChild(item("serverPortAField"), "numberField")
        field.forceActiveFocus()
        field.text = String(stored === 4321 ? 4322 : 4321)
        keyClick(Qt.Key_Return)
        verify(settings.serverPortA !== stored)
        verify(settings.connectionStateModified)
        countCalls()
        chooseRow(2)
        // Reset as the button does, on the page left.
        compare(calls, ["readNetworkSettings", "readStateSettings", "readNetworkSettings", "readAudioSettings"])
        tryCompare(settings, "serverPortA", stored)
        verify(!settings.modified)
        verify(page(2).visible)
        // Without edits a switch reads nothing.
        calls = []
        chooseRow(0)
        compare(calls, [])
    }

    function test_productEmulatorOffersFourteenDeviceTypes() {
        const box = item("deviceTypeBox")
        const offered = []
        for (let i = 0; i < box.count; ++i)
            offered.push(box.valueAt(i))
        offered.sort((a, b) => a - b)
        // KV511 to KV550W without KV514, KV517 and KV526Z.
        compare(offered, [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17])
        compare(box.currentValue, 10)
        QmlKv5xxBridge.deviceType = 14 // KV534
        compare(box.currentValue, 14)
        // KV514 is not offered: the box stays, the work area shows it.
        QmlKv5xxBridge.deviceType = 1
        compare(box.currentValue, 14)
        verify(item("panelLoader").source.toString().endsWith("/Kv514Area.qml"))
        QmlKv5xxBridge.deviceType = 10
    }

    function test_deviceTypeChosenAppliesAtOnce() {
        openDrawer()
        const box = item("deviceTypeBox")
        const spy = createTemporaryObject(signalSpyComponent, test,
                                          { target: QmlKv5xxBridge, signalName: "deviceTypeModify" })
        const index = box.indexOfValue(13) // KV530
        verify(index >= 0)
        box.currentIndex = index
        box.activated(index)
        compare(QmlKv5xxBridge.deviceType, 13)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 13)
        verify(item("panelLoader").source.toString().endsWith("/Kv530Area.qml"))
        QmlKv5xxBridge.deviceType = 10
    }

    function test_scaleIsStoredWithTheRestartNotice() {
        openDrawer()
        const slider = item("scaleSlider")
        const stored = window.generalSettings.appScale
        compare(slider.value, stored)
        countCalls()
        slider.value = stored === 1.5 ? 1.75 : 1.5
        slider.moved()
        verify(page(0).isWindowScaleChanged)
        verify(item("applyButton").enabled)
        mouseClick(item("applyButton"))
        compare(window.generalSettings.appScale, slider.value)
        tryCompare(page(0).restartNotice, "visible", true)
        compare(calls.slice(0, 2), ["writeStateSettings", "writeStateSettings"])
        verify(!page(0).isWindowScaleChanged)
        page(0).restartNotice.close()
        tryCompare(page(0).restartNotice, "visible", false)
        window.generalSettings.appScale = stored
    }

    function test_resetPutsTheSliderBack() {
        openDrawer()
        const slider = item("scaleSlider")
        const stored = window.generalSettings.appScale
        slider.value = 2
        slider.moved()
        mouseClick(item("resetButton"))
        compare(slider.value, stored)
        verify(!page(0).isWindowScaleChanged)
        compare(window.generalSettings.appScale, stored)
    }

    function test_sameLanguageMarksTheNextApplyForRestart() {
        openDrawer()
        const box = item("languageBox")
        box.activated(box.currentIndex)
        verify(page(0).isLanguageChanged)
        verify(!item("applyButton").enabled)
        const settings = QmlKv5xxBridge.settings
        settings.uiColorTheme = settings.uiColorTheme === 2 ? 1 : 2
        mouseClick(item("applyButton"))
        tryCompare(page(0).restartNotice, "visible", true)
        page(0).restartNotice.close()
    }

    function test_licencesShowTheLgplText() {
        openDrawer()
        mouseClick(item("licencesLabel"))
        const popup = page(0).licencesPopup
        tryCompare(popup, "opened", true)
        const text = findChild(popup.contentItem, "licenceText")
        verify(text !== null)
        verify(!text.visible)
        mouseClick(findChild(popup.contentItem, "licenceToggle"))
        tryCompare(text, "visible", true)
        const shown = text.getText(0, text.length)
        verify(shown.indexOf("GNU LESSER GENERAL PUBLIC LICENSE") >= 0, shown.substring(0, 200))
        verify(shown.indexOf("Version 3") >= 0)
        // Its angle-bracketed addresses are text, not markup.
        verify(shown.indexOf("<https://fsf.org/>") >= 0)
        verify(findChild(popup.contentItem, "licenceToggle").text.indexOf(" <hide>") > 0)
        keyClick(Qt.Key_Escape)
        tryCompare(popup, "visible", false)
    }

    function test_runningPanelLeavesOnlyTheProtocolEditable() {
        openDrawer()
        chooseRow(1)
        QmlKv5xxBridge.deviceStarted = true
        verify(!findChild(item("serverPortAField"), "numberField").enabled)
        verify(!findChild(item("rtpPortField"), "numberField").enabled)
        const box = item("protocolBox")
        verify(box.enabled)
        QmlKv5xxBridge.settings.streamingProtocol = 0
        verify(!findChild(item("udpPortField"), "numberField").readOnly)
        const tcp = box.indexOfValue(1)
        box.currentIndex = tcp
        box.activated(tcp)
        compare(QmlKv5xxBridge.settings.streamingProtocol, 1)
        verify(findChild(item("udpPortField"), "numberField").readOnly)
        // The state page keeps the theme usable, not the device type.
        verify(!item("deviceTypeBox").enabled)
        verify(item("colorThemeBox").enabled)
        QmlKv5xxBridge.settings.streamingProtocol = 0
    }

    function test_rtpPortTypedAndCleared() {
        openDrawer()
        chooseRow(1)
        const field = findChild(item("rtpPortField"), "numberField")
        field.forceActiveFocus()
        field.text = "70"
        keyClick(Qt.Key_Return)
        compare(QmlKv5xxBridge.settings.rtpPort, 70)
        field.text = ""
        keyClick(Qt.Key_Return)
        compare(QmlKv5xxBridge.settings.rtpPort, 1)
        mouseClick(item("resetButton"))
        settle()
    }

    // A value the settings refuse does not stay in its field: the field
    // shows the stored value again at once, after Apply, and after the
    // drawer is closed and opened again.
    function test_refusedValueGivesWayToTheStoredOne_data() {
        return [
            { tag: "bad address", page: 1, field: "serverIpAddrB2Field", input: "textField",
              property: "serverIpAddrB2", keys: "xyz" },
            { tag: "port out of range", page: 1, field: "serverPortAField", input: "numberField",
              property: "serverPortA", keys: "70000" },
            { tag: "queue size out of range", page: 2, field: "recordQueueField", input: "numberField",
              property: "recordQueueSizeMs", keys: "12000", start: 100 }
        ]
    }
    function test_refusedValueGivesWayToTheStoredOne(data) {
        openDrawer()
        chooseRow(data.page)
        const settings = QmlKv5xxBridge.settings
        if (data.start !== undefined) {
            // A value the field itself takes (it corrects 0 to 1).
            settings[data.property] = data.start
            settings.audioPreferencesModified = false
        }
        const stored = String(settings[data.property])
        const input = () => findChild(item(data.field), data.input)
        input().forceActiveFocus()
        input().selectAll()
        for (const key of data.keys)
            keyClick(key)
        keyClick(Qt.Key_Return)
        wait(0)
        compare(String(settings[data.property]), stored, "nothing is stored")
        tryCompare(input(), "text", stored)
        if (item("applyButton").enabled)
            mouseClick(item("applyButton"))
        settle()
        verify(!item("applyButton").enabled)
        compare(String(settings[data.property]), stored)
        compare(input().text, stored)
        const drawer = findChild(window.contentItem, "appWindowArea").settingsDrawer
        drawer.close()
        tryCompare(drawer, "visible", false)
        openDrawer()
        compare(input().text, stored)
    }

    Component {
        id: signalSpyComponent
        SignalSpy {}
    }
}
