import QtQuick
import QtQuick.Window
import QtTest

// The main window's size and place as a window manager sees them (the
// test program runs it on an X server with openbox, run_window_wm.sh):
// the first start takes the model's size and is centred on it, a window
// that took a wider model's size shrinks back with the next model, and a
// window left maximised at the screen's edge comes back to its windowed
// geometry. The window manager answers in its own time: every check waits.
TestCase {
    id: test
    name: "EmuWindowUnderAWindowManager"

    readonly property string rootUrl: "qrc:/qt/qml/emu/gui/qml/Kv5xxEmuApplication.qml"
    readonly property int timeout: 10000
    property var window: null

    function createWindow() {
        const component = Qt.createComponent(rootUrl)
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        tryVerify(() => window.visibility !== Window.Hidden, timeout, "the window is shown")
        return window
    }

    // The window's place centred on its screen for its present size.
    function centredX() {
        return Math.round(window.screen.virtualX + window.screen.width / 2 - window.width / 2)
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
        wait(50)
    }

    function test_firstStartTakesTheModelsSizeCentred_data() {
        return [
            { tag: "KV512", type: 4, width: 568 },
            { tag: "KV518", type: 8, width: 540 },
            { tag: "KV530", type: 13, width: 1592 }
        ]
    }
    function test_firstStartTakesTheModelsSizeCentred(data) {
        createWindow()
        QmlKv5xxBridge.deviceType = data.type
        const width = Math.min(data.width, window.availableWidth)
        tryCompare(window, "width", width, timeout)
        tryCompare(window, "minimumWidth", width, timeout)
        tryVerify(() => Math.abs(window.x - centredX()) <= 1, timeout,
                  "centred on the model's width: x " + window.x + ", width " + window.width)
        // It stays so once the window manager has settled.
        wait(500)
        compare(window.width, width)
    }

    function test_shrinksBackAfterAWiderModel() {
        createWindow()
        QmlKv5xxBridge.deviceType = 9 // KV520
        tryCompare(window, "width", 792, timeout)
        QmlKv5xxBridge.deviceType = 16 // KV550
        tryCompare(window, "width", Math.min(1560, window.availableWidth), timeout)
        QmlKv5xxBridge.deviceType = 9 // KV520
        tryCompare(window, "width", 792, timeout)
        tryCompare(window, "height", 226, timeout)
        wait(500)
        compare(window.width, 792)
    }

    // A window as wide as its screen stands at x 0.
    function test_maximisedAtTheScreenEdgeComesBackToItsWindowedGeometry_data() {
        return [
            { tag: "x 0", windowedX: 0, windowedY: 40 },
            { tag: "x 0 and y 0", windowedX: 0, windowedY: 0 }
        ]
    }
    function test_maximisedAtTheScreenEdgeComesBackToItsWindowedGeometry(data) {
        testSupport.setWindowSettings({ x: 0, y: 0, width: 1300, height: 700, windowedX: data.windowedX,
                                        windowedY: data.windowedY, windowedWidth: 730, windowedHeight: 220,
                                        isMaximized: true })
        createWindow()
        tryCompare(window, "visibility", Window.Maximized, timeout)
        window.showNormal()
        tryCompare(window, "visibility", Window.Windowed, timeout)
        tryCompare(window, "width", 730, timeout)
        tryCompare(window, "height", 220, timeout)
    }
}
