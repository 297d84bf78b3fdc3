import QtQuick
import QtQuick.Window
import QtTest

// The main window's size and place as a window manager sees them (the
// test program runs it on an X server with openbox, run_window_wm.sh):
// the first start takes the model's size and is centred on it, a window
// that took a wider model's size shrinks back with the next model, also
// when the model changed while the window was maximised or the program
// stopped, a window the user made larger keeps its size, and a window left
// maximised at the screen's edge comes back to its windowed geometry, and
// a model taken in while the window is maximised or minimised leaves it
// inside the screen once it is windowed again. The window manager answers
// in its own time: every check waits.
TestCase {
    id: test
    name: "EmuWindowUnderAWindowManager"

    readonly property string rootUrl: "qrc:/qt/qml/emu/gui/qml/Kv5xxEmuApplication.qml"
    readonly property int timeout: 20000
    property var window: null

    function createWindow() {
        const component = Qt.createComponent(rootUrl)
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window !== null)
        tryVerify(() => window.visibility !== Window.Hidden, timeout, "the window is shown")
        return window
    }

    // Waits until `check` has held for a whole second (the window manager's
    // notices of earlier requests can still come in after the window reads
    // the size it asked for last); fails with `what` when it does not
    // within the time-out.
    function settles(check, what) {
        const start = Date.now()
        let since = -1
        while (Date.now() - start < timeout) {
            if (!check())
                since = -1
            else if (since < 0)
                since = Date.now()
            else if (Date.now() - since >= 1000)
                return
            wait(50)
        }
        verify(false, what())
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
        // As wide as the screen allows once the window manager's frame is
        // known (the window is mapped).
        const width = () => Math.min(data.width, window.availableWidth)
        settles(() => window.width === width() && window.minimumWidth === width()
                && Math.abs(window.x - centredX()) <= 1,
                () => "the model's width " + width() + " centred, not " + window.width + " at x " + window.x)
    }

    function test_shrinksBackAfterAWiderModel() {
        createWindow()
        QmlKv5xxBridge.deviceType = 9 // KV520
        settles(() => window.width === 792, () => "792 wide, not " + window.width)
        QmlKv5xxBridge.deviceType = 16 // KV550
        settles(() => window.width === Math.min(1560, window.availableWidth),
                () => "as wide as the KV550 or the screen, not " + window.width)
        QmlKv5xxBridge.deviceType = 9 // KV520
        settles(() => window.width === 792 && window.height === 226,
                () => "back at 792x226, not " + window.width + "x" + window.height)
    }

    // The window has the model's size (as far as the screen allows) and
    // keeps it once the window manager has settled.
    function hasTheModelsSize(type) {
        QmlKv5xxBridge.deviceType = type
        settles(() => window.width === window.modelWidth && window.height === window.modelHeight,
                () => "the model's size " + window.modelWidth + "x" + window.modelHeight + ", not "
                      + window.width + "x" + window.height)
    }

    // Qt takes the state at once and the window manager follows: the
    // window is maximised once the window manager has given it the screen
    // (an un-maximising asked before that would be undone by the window
    // manager's late notice of the maximised state).
    // Through the window manager (`byWindowManager`, as a double click on
    // the title bar does) or the program's own request.
    function maximise(byWindowManager) {
        if (byWindowManager)
            verify(testSupport.askWindowManager(window, true), "wmctrl maximises")
        else
            window.showMaximized()
        tryCompare(window, "visibility", Window.Maximized, timeout)
        settles(() => window.isMaximized && window.visibility === Window.Maximized
                && window.width >= window.screen.width - 10 && window.height > window.screen.height / 2,
                () => "maximised by the window manager, not " + window.width + "x" + window.height)
    }

    function unmaximise(byWindowManager) {
        if (byWindowManager)
            verify(testSupport.askWindowManager(window, false), "wmctrl restores")
        else
            window.showNormal()
        tryCompare(window, "visibility", Window.Windowed, timeout)
    }

    // Taken in while the window is maximised, a smaller model shrinks the
    // window once it is windowed again, where it stood before, and a larger
    // one grows it; the next model is followed too.
    function test_followsAModelTakenInWhileMaximised_data() {
        return [
            { tag: "KV550 to KV520", from: 16, to: 9, keepsPlace: true },
            { tag: "KV520 to KV550", from: 9, to: 16 }
        ]
    }
    function test_followsAModelTakenInWhileMaximised(data) {
        createWindow()
        hasTheModelsSize(data.from)
        // The place the window manager has confirmed (the windowed place
        // follows its notices; the window's own reads what was asked).
        settles(() => window.windowedX === window.x && window.windowedY === window.y,
                () => "the window manager confirms the place " + window.x + "," + window.y)
        const place = { x: window.x, y: window.y }
        maximise()
        QmlKv5xxBridge.deviceType = data.to
        unmaximise()
        hasTheModelsSize(data.to)
        settles(insideTheScreen, () => "inside the screen, not " + geometryText())
        if (data.keepsPlace)
            settles(() => window.x === place.x && window.y === place.y,
                    () => "back at " + place.x + "," + place.y + ", not " + window.x + "," + window.y)
        hasTheModelsSize(4) // KV512
    }

    // The window's client area lies inside the screen (the title bar above
    // it too: the window manager's frame is at least a pixel wide).
    function insideTheScreen() {
        return window.x >= 1 && window.y >= 1 && window.x + window.width < window.screen.width
                && window.y + window.height < window.screen.height
    }

    function geometryText() {
        return window.x + "," + window.y + " " + window.width + "x" + window.height
    }

    // Puts the windowed window at (px, py), in one request as a user's
    // move gives it, and waits until the window manager has confirmed it.
    function moveTo(px, py) {
        window.setGeometry(px, py, window.width, window.height)
        settles(() => window.x === px && window.y === py && window.windowedX === px && window.windowedY === py,
                () => "moved to " + px + "," + py + ", not " + geometryText())
    }

    // A wider model taken in while the window is maximised, from the middle
    // of the screen: back windowed, the window has the model's size inside
    // the screen (the window manager restores the old place first, and a
    // request of the new size at the old place runs past the right edge).
    // Each round starts again from the middle; the window manager
    // maximises and restores the window, as a double click on the title
    // bar does.
    function test_widerModelTakenInWhileMaximisedEndsInside() {
        createWindow()
        for (let round = 0; round < 6; ++round) {
            hasTheModelsSize(9) // KV520
            moveTo(centredX(), Math.round(window.screen.height / 2 - window.height / 2))
            maximise(true)
            QmlKv5xxBridge.deviceType = 16 // KV550
            unmaximise(true)
            settles(() => window.width === window.modelWidth && window.height === window.modelHeight
                    && insideTheScreen(),
                    () => "round " + round + ": the KV550's size " + window.modelWidth + "x" + window.modelHeight
                          + " inside the screen, not " + geometryText())
        }
    }

    // A model taken in while the window is minimised, at the screen's lower
    // right corner: restored, the window has the new model's size and lies
    // inside the screen.
    function test_modelTakenInWhileMinimisedComesBackInside_data() {
        return [
            { tag: "KV520 to KV514", from: 9, to: 1 },
            { tag: "KV550 to KV514", from: 16, to: 1 },
            { tag: "KV520 to KV550", from: 9, to: 16 }
        ]
    }
    function test_modelTakenInWhileMinimisedComesBackInside(data) {
        createWindow()
        hasTheModelsSize(data.from)
        moveTo(window.screen.width - window.width - 10, window.screen.height - window.height - 10)
        window.showMinimized()
        tryCompare(window, "visibility", Window.Minimized, timeout)
        // The window manager takes the window away in its own time, and
        // hears of the new model's minimum size while it is away.
        wait(500)
        QmlKv5xxBridge.deviceType = data.to
        wait(500)
        window.showNormal()
        tryCompare(window, "visibility", Window.Windowed, timeout)
        settles(() => window.width === window.modelWidth && window.height === window.modelHeight
                && insideTheScreen(),
                () => "the model's size " + window.modelWidth + "x" + window.modelHeight
                      + " inside the screen, not " + geometryText())
    }

    // A size the user chose (both ways, or only the width) outlasts a wider
    // model: back at the narrower model, and after a restart, the window
    // has the user's size again.
    function test_sizeTheUserChoseOutlastsAWiderModel_data() {
        return [
            { tag: "900x300", width: 900, height: 300 },
            { tag: "900 wide", width: 900, height: 226 }
        ]
    }
    function test_sizeTheUserChoseOutlastsAWiderModel(data) {
        createWindow()
        hasTheModelsSize(9) // KV520
        window.width = data.width
        window.height = data.height
        tryVerify(() => window.windowedWidth === data.width && window.windowedHeight === data.height, timeout)
        hasTheModelsSize(16) // KV550
        QmlKv5xxBridge.deviceType = 9 // KV520
        const theUsersSize = () => window.width === data.width && window.height === data.height
        settles(theUsersSize, () => "the user's " + data.width + "x" + data.height + " after the KV550, not "
                                    + geometryText())
        cleanup()
        QmlKv5xxBridge.deviceType = 0
        createWindow()
        QmlKv5xxBridge.deviceType = 9 // KV520
        settles(theUsersSize, () => "the user's " + data.width + "x" + data.height + " after a restart, not "
                                    + geometryText())
    }

    // The model changed in the record while the program was stopped: the
    // next start follows it.
    function test_followsAModelChangedWhileStopped_data() {
        return [
            { tag: "windowed" },
            { tag: "maximised", maximised: true }
        ]
    }
    function test_followsAModelChangedWhileStopped(data) {
        createWindow()
        hasTheModelsSize(16) // KV550
        if (data.maximised)
            maximise()
        cleanup()
        QmlKv5xxBridge.deviceType = 0
        createWindow()
        if (data.maximised) {
            tryCompare(window, "visibility", Window.Maximized, timeout)
            QmlKv5xxBridge.deviceType = 9 // KV520
            unmaximise()
            hasTheModelsSize(9)
        } else {
            hasTheModelsSize(9) // KV520
        }
        hasTheModelsSize(4) // KV512
    }

    // A window the user made larger keeps its size through a model taken
    // in while it was maximised, and through a restart.
    function test_sizeTheUserChoseIsKept() {
        createWindow()
        hasTheModelsSize(9) // KV520
        window.width = 900
        window.height = 300
        tryVerify(() => window.windowedWidth === 900 && window.windowedHeight === 300, timeout)
        maximise()
        QmlKv5xxBridge.deviceType = 4 // KV512
        unmaximise()
        settles(() => window.width === 900 && window.height === 300,
                () => "the user's 900x300, not " + window.width + "x" + window.height)
        cleanup()
        QmlKv5xxBridge.deviceType = 0
        createWindow()
        QmlKv5xxBridge.deviceType = 9 // KV520
        settles(() => window.width === 900 && window.height === 300,
                () => "the user's 900x300 after a restart, not " + window.width + "x" + window.height)
        // Left maximised, twice (the second start takes its model while
        // maximised), and restored: still the user's size.
        maximise()
        for (let start = 0; start < 2; ++start) {
            cleanup()
            QmlKv5xxBridge.deviceType = 0
            createWindow()
            tryCompare(window, "visibility", Window.Maximized, timeout)
            QmlKv5xxBridge.deviceType = 9 // KV520
            wait(300)
        }
        unmaximise()
        settles(() => window.width === 900 && window.height === 300,
                () => "the user's 900x300 after maximised restarts, not " + window.width + "x" + window.height)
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
