import QtQuick
import QtQuick.Window
import QtTest

// The main window over the emulator bridge: title and size by model,
// geometry restored from "Application_Window", the start switch, the gain
// sliders and the login flow.
TestCase {
    id: test
    name: "EmuWindow"

    readonly property string rootUrl: "qrc:/qt/qml/emu/gui/qml/Kv5xxEmuApplication.qml"
    property var window: null

    function createWindow() {
        const component = Qt.createComponent(rootUrl)
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        return window
    }

    function area() {
        return findChild(window.contentItem, "appWindowArea")
    }

    function item(name) {
        const found = findChild(window.contentItem, name)
        verify(found !== null, name)
        return found
    }

    function init() {
        QmlKv5xxBridge.deviceStarted = false
        QmlKv5xxBridge.deviceType = 0
        testSupport.setWindowSettings({})
    }

    function cleanup() {
        if (window) {
            window.close()
            window.destroy()
        }
        window = null
        wait(0)
    }

    function test_titleAndMinimumSizeFollowTheModel() {
        createWindow()
        QmlKv5xxBridge.deviceType = 10 // KV522
        compare(window.title, "Vastrel KV-522  Emulator " + QmlKv5xxBridge.buildRelease)
        verify(QmlKv5xxBridge.buildRelease !== "")
        compare(window.minimumWidth, 1408)
        compare(window.minimumHeight, 226)
        compare(item("panelLoader").source.toString(),
                "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/Kv522Area.qml")
        compare(item("panelLoader").item.deviceObj, QmlKv5xxBridge)
        compare(item("panelLoader").item.bridgeObj, QmlKv5xxBridge)
        QmlKv5xxBridge.deviceType = 1 // KV514
        compare(window.minimumWidth, 1600)
        compare(window.minimumHeight, 426)
        compare(item("panelLoader").source.toString(),
                "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/Kv514Area.qml")
        verify(findChild(item("panelLoader").item, "kv514Screen") !== null, "the KV514's screen")
        verify(findChild(item("panelLoader").item, "board3") !== null, "the KV514's fourth board")
        QmlKv5xxBridge.deviceType = 23 // KV517
        compare(window.minimumWidth, 1152)
        compare(window.minimumHeight, 426)
        compare(item("panelLoader").source.toString(),
                "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/Kv517Area.qml")
        verify(findChild(item("panelLoader").item, "board1") !== null, "the KV517's second board")
        verify(findChild(item("panelLoader").item, "board2") === null, "the KV517 has two boards")
        QmlKv5xxBridge.deviceType = 0 // None: KV514's height, KV550's width, the KV513 view
        compare(window.minimumWidth, 1560)
        compare(window.minimumHeight, 426)
        compare(item("panelLoader").source.toString(),
                "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/Kv513Area.qml")
    }

    // Every device type has its front: the KV511 and the KV515 the one-screen
    // area, every type without an area of its own the KV513's. The front
    // is a panel area, given the bridge and the loader's size.
    function test_panelViewByModel_data() {
        return [
            { tag: "None", type: 0, view: "Kv513Area" },
            { tag: "KV514", type: 1, view: "Kv514Area" },
            { tag: "Desktop", type: 2, view: "Kv513Area" },
            { tag: "KV511", type: 3, view: "ControllessArea" },
            { tag: "KV512", type: 4, view: "Kv512Area" },
            { tag: "KV513", type: 5, view: "Kv513Area" },
            { tag: "KV513QR", type: 6, view: "Kv513QRArea" },
            { tag: "KV515", type: 7, view: "ControllessArea" },
            { tag: "KV518", type: 8, view: "Kv518Area" },
            { tag: "KV520", type: 9, view: "Kv520Area" },
            { tag: "KV522", type: 10, view: "Kv522Area" },
            { tag: "KV526", type: 11, view: "Kv526Area" },
            { tag: "KV526Z", type: 12, view: "Kv526Area" },
            { tag: "KV530", type: 13, view: "Kv530Area" },
            { tag: "KV534", type: 14, view: "Kv534Area" },
            { tag: "KV542", type: 15, view: "Kv542Area" },
            { tag: "KV550", type: 16, view: "Kv550Area" },
            { tag: "KV550W", type: 17, view: "Kv550WArea" },
            { tag: "SipProxy", type: 18, view: "Kv513Area" },
            { tag: "DECT", type: 22, view: "Kv513Area" },
            { tag: "KV517", type: 23, view: "Kv517Area" },
            { tag: "Zontra", type: 24, view: "Kv513Area" },
        ]
    }
    function test_panelViewByModel(data) {
        createWindow()
        QmlKv5xxBridge.deviceType = data.type
        const loader = item("panelLoader")
        compare(loader.source.toString(), "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/" + data.view + ".qml")
        tryCompare(loader, "status", Loader.Ready)
        compare(loader.item.deviceObj, QmlKv5xxBridge)
        compare(loader.item.bridgeObj, QmlKv5xxBridge)
        // A panel front counts its screens towards monitoring.
        verify(typeof loader.item.setCanvasAvailable === "function", "a panel front")
        compare(typeof loader.item.managed, "boolean")
        compare(loader.item.deviceId, QmlKv5xxBridge.id)
        compare(loader.item.width, loader.width)
        compare(loader.item.height, loader.height)
        verify(loader.item.height > 0)
    }

    function test_firstStartIsCentred() {
        createWindow()
        const screen = window.screen
        compare(window.x, Math.round(screen.virtualX + screen.width / 2 - window.width / 2))
        compare(window.y, Math.round(screen.virtualY + screen.height / 2 - window.height / 2))
        compare(window.visibility, Window.Windowed)
    }

    function test_storedGeometry_data() {
        return [
            { tag: "windowed geometry", stored: { x: 30, y: 40, width: 730, height: 220, windowedX: 30,
                                                  windowedY: 40, windowedWidth: 730, windowedHeight: 220 },
              x: 30, y: 40, width: 730, height: 220 },
            { tag: "x beyond the desktop", stored: { x: 50000, y: 40 }, centreX: true, y: 40 },
            { tag: "y beyond the desktop", stored: { x: 30, y: 50000 }, x: 30, centreY: true }
        ]
    }

    function test_storedGeometry(data) {
        testSupport.setWindowSettings(data.stored)
        createWindow()
        const screen = window.screen
        if (data.width !== undefined) {
            compare(window.width, data.width)
            compare(window.height, data.height)
        }
        if (data.centreX)
            compare(window.x, Math.round(screen.virtualX + screen.width / 2 - window.width / 2))
        else
            compare(window.x, data.x)
        if (data.centreY)
            compare(window.y, Math.round(screen.virtualY + screen.height / 2 - window.height / 2))
        else
            compare(window.y, data.y)
    }

    function test_maximisedStartKeepsTheWindowedGeometry() {
        testSupport.setWindowSettings({ x: 0, y: 0, width: 800, height: 600, windowedX: 30, windowedY: 40,
                                        windowedWidth: 730, windowedHeight: 220, isMaximized: true })
        createWindow()
        tryCompare(window, "visibility", Window.Maximized)
        verify(window.isMaximized)
        compare(window.windowedWidth, 730)
        compare(window.windowedX, 30)
        window.showNormal()
        tryCompare(window, "visibility", Window.Windowed)
        tryVerify(() => !window.isMaximized, 3000)
        tryVerify(() => String(testSupport.windowSetting("isMaximized")) === "false")
    }

    // A window as wide as its screen stands at x 0 (and one as high at y 0):
    // its stored windowed geometry is taken all the same, over the last
    // geometry of the window (a maximised one, say). Un-maximising under a
    // window manager is checked in ../window_wm.
    function test_windowedGeometryAtTheScreenEdgeIsTaken_data() {
        return [
            { tag: "x 0", windowedX: 0, windowedY: 40 },
            { tag: "x 0 and y 0", windowedX: 0, windowedY: 0 }
        ]
    }
    function test_windowedGeometryAtTheScreenEdgeIsTaken(data) {
        testSupport.setWindowSettings({ x: 0, y: 0, width: 1500, height: 900, windowedX: data.windowedX,
                                        windowedY: data.windowedY, windowedWidth: 730, windowedHeight: 220 })
        createWindow()
        tryCompare(window, "visibility", Window.Windowed)
        compare(window.width, 730)
        compare(window.height, 220)
        // The platform keeps the window's frame (2 wide offscreen) on the screen.
        verify(window.x >= data.windowedX && window.x <= data.windowedX + 2, "x " + window.x)
        verify(window.y >= data.windowedY && window.y <= data.windowedY + 2, "y " + window.y)
    }

    // The first start is centred on the size of the model the bridge then
    // names, not on the window's first, small size.
    function test_firstStartIsCentredOnTheModel() {
        createWindow()
        QmlKv5xxBridge.deviceType = 13 // KV530
        const screen = window.screen
        compare(window.width, window.modelWidth)
        verify(window.width !== 720)
        compare(window.x, Math.round(screen.virtualX + screen.width / 2 - window.width / 2))
        compare(window.y, Math.round(screen.virtualY + screen.height / 2 - window.height / 2))
        // Once placed, a later model keeps the place.
        wait(0)
        const x = window.x
        QmlKv5xxBridge.deviceType = 4 // KV512
        compare(window.x, x)
    }

    // A window that took a wider model's size shrinks back with the next
    // model; one the user made larger keeps its size while the model fits.
    function test_windowFollowsTheModelBackDown_data() {
        return [
            { tag: "first start" },
            { tag: "stored at the model's size", stored: true }
        ]
    }
    function test_windowFollowsTheModelBackDown(data) {
        // The KV520's front and footer: 792 by 179 + 47.
        const kv520 = { width: 792, height: 226 }
        if (data.stored)
            testSupport.setWindowSettings({ x: 30, y: 40, width: kv520.width, height: kv520.height, windowedX: 30,
                                            windowedY: 40, windowedWidth: kv520.width,
                                            windowedHeight: kv520.height })
        createWindow()
        QmlKv5xxBridge.deviceType = 9 // KV520
        tryCompare(window, "width", kv520.width)
        tryCompare(window, "height", kv520.height)
        QmlKv5xxBridge.deviceType = 16 // KV550
        tryCompare(window, "width", 1560)
        QmlKv5xxBridge.deviceType = 9 // KV520
        tryCompare(window, "width", kv520.width)
        tryCompare(window, "height", kv520.height)
        compare(window.minimumWidth, kv520.width)
        window.width = kv520.width + 100
        // Taken as the user's size once it has held for a moment.
        tryCompare(window, "windowedWidth", kv520.width + 100)
        QmlKv5xxBridge.deviceType = 4 // KV512
        compare(window.width, kv520.width + 100)
        compare(window.minimumWidth, 568)
    }

    // Two models that share a front (KV511 and KV515) keep the front that
    // is there, its screens cleared; another model makes its own.
    function test_sharedFrontIsKept() {
        createWindow()
        QmlKv5xxBridge.deviceType = 3 // KV511
        const loader = item("panelLoader")
        tryCompare(loader, "status", Loader.Ready)
        const front = loader.item
        let cleared = 0
        const count = () => ++cleared
        QmlKv5xxBridge.screenCleared.connect(count)
        try {
            QmlKv5xxBridge.deviceType = 7 // KV515
            verify(loader.item === front, "the KV511's front stays for the KV515")
            compare(cleared, 1)
        } finally {
            QmlKv5xxBridge.screenCleared.disconnect(count)
        }
        compare(front.deviceId, QmlKv5xxBridge.id)
        QmlKv5xxBridge.deviceType = 4 // KV512
        verify(loader.item !== front)
        compare(loader.source.toString(), "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/Kv512Area.qml")
    }

    function test_geometryIsWrittenBack() {
        createWindow()
        window.x = 21
        window.y = 22
        tryCompare(window, "windowedX", 21)
        tryCompare(window, "windowedY", 22)
        compare(Number(testSupport.windowSetting("windowedX")), 21)
        compare(Number(testSupport.windowSetting("y")), 22)
    }

    Component {
        id: spyMaker
        SignalSpy {}
    }

    function test_startSwitchSendsTheSettings() {
        createWindow()
        const spy = createTemporaryObject(spyMaker, test, { target: QmlKv5xxBridge, signalName: "settingsModify" })
        const order = []
        const onDect = () => order.push("dect")
        const onModify = () => order.push("modify")
        QmlKv5xxBridge.dectCtrlStateChanged.connect(onDect)
        QmlKv5xxBridge.settingsModify.connect(onModify)
        try {
            const start = item("startButton")
            mousePress(start)
            mouseRelease(start)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], true)
            verify(QmlKv5xxBridge.deviceStarted)
            const keys = Object.keys(spy.signalArguments[0][1]).sort()
            compare(keys, ["abonentUniq", "audioInputName", "audioOutputName", "deviceFPIP", "deviceFPPort",
                           "deviceId", "deviceType", "filePaths", "inputGain", "inputMuted", "ipAddr1", "ipAddr2",
                           "outputGain", "outputMuted", "rtpPort", "serverIpAddrA1", "serverIpAddrA2",
                           "serverIpAddrB1", "serverIpAddrB2", "serverPortA", "serverPortB"])
            compare(spy.signalArguments[0][1].deviceId, QmlKv5xxBridge.deviceId)
            compare(spy.signalArguments[0][1].serverPortA, QmlKv5xxBridge.settings.serverPortA)

            // A DECT controller on and a server's login demand: the second
            // press switches the controllers off first and drops the demand.
            const states = QmlKv5xxBridge.dectCtrlState
            states[0][1] = true
            QmlKv5xxBridge.dectCtrlState = states
            area().passwordProtection = true
            order.length = 0
            mousePress(start)
            mouseRelease(start)
            compare(spy.count, 2)
            compare(spy.signalArguments[1][0], false)
            compare(order, ["dect", "modify"])
            verify(!QmlKv5xxBridge.dectCtrlState[0][1])
            verify(!area().passwordProtection)
        } finally {
            QmlKv5xxBridge.dectCtrlStateChanged.disconnect(onDect)
            QmlKv5xxBridge.settingsModify.disconnect(onModify)
        }
    }

    function test_gainSliderSendsOnceAfterTheLastChange() {
        createWindow()
        waitForRendering(window.contentItem)
        testSupport.clearGainChanges()
        const slider = item("inputGainSlider")
        const timer = findChild(slider, "applyTimer")
        verify(timer !== null)
        compare(timer.interval, 1500)
        const spy = createTemporaryObject(spyMaker, test, { target: slider, signalName: "valueApplied" })
        QmlKv5xxBridge.inputGain = 0
        compare(slider.value, 0)
        mouseMove(slider, slider.width / 2, slider.height / 2)
        tryVerify(() => slider.hovered)
        for (let step = 1; step <= 3; ++step) {
            slider.increase() // as the wheel or a key moves it
            compare(slider.value, step)
            verify(timer.running, "each change restarts the timer")
            compare(spy.count, 0)
        }
        tryCompare(spy, "count", 1, 5000)
        tryVerify(() => testSupport.gainChanges().length === 1, 5000)
        compare(testSupport.gainChanges()[0][0], 3)
        verify(!timer.running)
        wait(2000)
        compare(spy.count, 1, "one send for the three changes")

        // A change from the bridge while the pointer is elsewhere sends nothing.
        mouseMove(window.contentItem, 5, 5)
        tryVerify(() => !slider.hovered)
        QmlKv5xxBridge.inputGain = -3
        compare(slider.value, -3)
        verify(!timer.running)
    }

    function test_loginFlow() {
        createWindow()
        const workArea = area()
        const drawer = workArea.settingsDrawer
        const dialog = findChild(workArea.loginDialog, "pasword_change_dialog")
        verify(dialog !== null)
        const settingsButton = item("settingsButton")

        // Not protected: the button opens the drawer.
        QmlKv5xxBridge.deviceStarted = true
        mousePress(settingsButton); mouseRelease(settingsButton)
        tryCompare(drawer, "opened", true)
        drawer.close()
        tryCompare(drawer, "visible", false)

        // The server demands a login: the dialog opens with the login.
        QmlKv5xxBridge.passwordPolicyConfig = { "ShowLastLiteral": true }
        QmlKv5xxBridge.needUserAuthorization("operator")
        verify(workArea.passwordProtection)
        tryCompare(dialog, "visible", true)
        verify(workArea.loginDialog.passwordPolicyShowLastLiteral)
        verify(!workArea.loginDialog.passwordPolicyHideLiterals)
        compare(findChild(dialog, "login_field").text, "operator")
        QmlKv5xxBridge.userAuthorizationResult(true, "")
        tryCompare(dialog, "visible", false)
        verify(!drawer.visible, "a result without a pending press opens nothing")

        // Protected and started: the button asks for the login first.
        mousePress(settingsButton); mouseRelease(settingsButton)
        verify(workArea.isSettingsButtonPressed)
        tryCompare(dialog, "visible", true)
        verify(!drawer.visible)
        QmlKv5xxBridge.userAuthorizationResult(false, "Wrong password")
        compare(dialog.exceptionDetail, "Wrong password")
        verify(dialog.visible)
        QmlKv5xxBridge.userAuthorizationResult(true, "")
        tryCompare(drawer, "opened", true)
        verify(!workArea.isSettingsButtonPressed)
        tryCompare(dialog, "visible", false)
        drawer.close()
        tryCompare(drawer, "visible", false)

        // Closing the dialog drops the pending press.
        mousePress(settingsButton); mouseRelease(settingsButton)
        verify(workArea.isSettingsButtonPressed)
        workArea.loginDialog.closeDialog()
        tryVerify(() => !workArea.isSettingsButtonPressed)

        // Stopped: the button opens the drawer directly.
        QmlKv5xxBridge.deviceStarted = false
        mousePress(settingsButton); mouseRelease(settingsButton)
        tryCompare(drawer, "opened", true)
        verify(!dialog.visible)
        drawer.close()
        tryCompare(drawer, "visible", false)
    }

    // The first text field under `root` that takes typing.
    function editableField(root) {
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (!child.visible)
                continue
            if (child.objectName === "textField" && child.enabled && !child.readOnly)
                return child
            const found = editableField(child)
            if (found)
                return found
        }
        return null
    }

    // The settings drawer opens on the gear and closes as a user closes it:
    // Escape (also from a focused field inside it), a press outside it, the
    // gear again. Each time the footer's controls take presses again.
    function test_drawerClosesOnEscapeAPressOutsideAndTheGear_data() {
        return [
            { tag: "Escape", close: "escape" },
            { tag: "Escape in a focused field", close: "fieldEscape" },
            { tag: "a press on the front", close: "pressFront" },
            { tag: "the gear", close: "gear" }
        ]
    }
    function test_drawerClosesOnEscapeAPressOutsideAndTheGear(data) {
        createWindow()
        QmlKv5xxBridge.deviceType = 10 // KV522
        window.requestActivate()
        tryVerify(() => window.active, 5000, "the window takes the keyboard")
        waitForRendering(window.contentItem)
        const drawer = area().settingsDrawer
        const gear = item("settingsButton")
        mousePress(gear); mouseRelease(gear)
        tryCompare(drawer, "opened", true)

        if (data.close === "escape") {
            keyClick(Qt.Key_Escape)
        } else if (data.close === "fieldEscape") {
            const field = editableField(drawer.contentItem)
            verify(field !== null, "an editable text field on the state page")
            mouseClick(field)
            tryVerify(() => field.activeFocus, 3000, "the field takes the focus")
            keyClick(Qt.Key_Escape)
        } else if (data.close === "pressFront") {
            // Below the drawer's lower edge, above the footer.
            mousePress(window.contentItem, window.width / 2, drawer.height + 3)
            mouseRelease(window.contentItem, window.width / 2, drawer.height + 3)
        } else {
            mousePress(gear); mouseRelease(gear)
        }
        tryCompare(drawer, "visible", false, 3000, "the drawer closed")
        wait(300)
        verify(!drawer.visible, "and stays closed")

        // The footer is reachable again: the start switch acts on one press.
        const start = item("startButton")
        mousePress(start); mouseRelease(start)
        verify(QmlKv5xxBridge.deviceStarted, "the start switch took the press")
        QmlKv5xxBridge.deviceStarted = false
    }

    function test_expiredPasswordOpensTheChangeMode() {
        createWindow()
        const dialog = findChild(area().loginDialog, "pasword_change_dialog")
        QmlKv5xxBridge.changePassword("operator")
        tryCompare(dialog, "visible", true)
        verify(!dialog.needAuthorization)
        compare(dialog.userlogin, "operator")
        area().loginDialog.closeDialog()
    }
}
