import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.settings
import emu.gui
import vastrel_common.gui as VtlCommonUi

// The emulator's main window: the work area with the panel front, its
// footer, the settings drawer and the login dialog. The window is at least
// as large as the panel model needs, and follows the model's size unless
// the user made it larger; its last windowed geometry, whether it was
// maximised and the size the user chose are kept in "Application_Window"
// and restored at start.
ApplicationWindow {
    id: appWindow

    property Item globalDragParentItem: Item {}
    property var globalDraggedObjects: []
    property string deviceType: ""
    property string version: ""
    property alias generalSettings: generalSettingsStore
    property int windowedX: 0
    property int windowedY: 0
    property int windowedWidth: 0
    property int windowedHeight: 0
    property bool isMaximized: false
    property int contentHeight: 210
    property int contentWidth: 720

    // The stored geometry as it was at start (the store's keys never
    // written are undefined).
    property var storedAtStart: ({})

    // Sets the platform's colour-scheme hint and the style's scheme; the
    // style's colorScheme changes nowhere else.
    function setTheme(theme) {
        VtlCommonUi.ColorScheme.colorScheme = theme
        const reads = VtlCommonUi.ColorScheme.colorScheme
        VtlCommonUi.Style.colorScheme = (reads === 1 || reads === 2) ? reads : theme
    }

    function isWindowed() {
        return visibility === Window.Windowed
    }

    // Puts the window at (px, py) as a position of its own. Qt takes a
    // position equal to the one the window has (0, 0 before any) for no
    // position at all, and the platform or the window manager then places
    // the window where it likes: the position is changed once on the way.
    function placeAt(px, py) {
        if (x === Math.round(px) && y === Math.round(py))
            x = px + 1
        x = px
        y = py
    }

    // The window manager's frame around the window (known once the window
    // is mapped) and the screen's available area. Both decide where the
    // windowed geometry may lie: it is kept inside them.
    EmuWindowFrame {
        id: windowFrame
        window: appWindow
        onMarginsChanged: Qt.callLater(appWindow.keepInsideScreen)
        onRoomChanged: Qt.callLater(appWindow.keepInsideScreen)
    }

    // The part of the screen a window of this program may take: the
    // desktop's available area less the window manager's frame.
    readonly property int availableWidth: Math.max(1, Math.min(screen.width, windowFrame.room.width)
                                                      - windowFrame.left - windowFrame.right)
    readonly property int availableHeight: Math.max(1, Math.min(screen.height, windowFrame.room.height)
                                                       - windowFrame.top - windowFrame.bottom)

    // The window's geometry is decided on settled states only: the windowed
    // geometry (windowedX, windowedY, windowedWidth, windowedHeight) is what
    // the window last asked for, or what it held for a moment while
    // windowed (the user moved or resized it). A size the window manager
    // shows while a state change is under way (un-maximising, it first
    // shows the windowed window at the maximised size; maximising, the
    // maximised size can come before the state) is never taken, and
    // nothing is asked from it.
    //
    // Asks for a windowed geometry, moved and, where the screen's area is
    // smaller, cut to lie inside the area with the frame, and makes it the
    // windowed geometry. A maximised or minimised window gets it once it
    // is windowed again.
    function askWindowed(px, py, pw, ph) {
        const w = Math.min(pw, availableWidth)
        const h = Math.min(ph, availableHeight)
        const left = windowFrame.room.x + windowFrame.left
        const top = windowFrame.room.y + windowFrame.top
        const wx = Math.max(left, Math.min(Math.round(px), left + availableWidth - w))
        const wy = Math.max(top, Math.min(Math.round(py), top + availableHeight - h))
        windowedX = wx
        windowedY = wy
        windowedWidth = w
        windowedHeight = h
        keepInsideWhenSettled = false
        if (visibility === Window.Hidden) {
            // Before the first show: a place of its own, then the size.
            placeAt(wx, wy)
            width = w
            height = h
        } else if (isWindowed()) {
            // One request: a place or a size asked alone goes to the window
            // manager with the rest of the geometry Qt knows, which can be
            // a passing one.
            setGeometry(wx, wy, w, h)
            askWhenWindowed = false
        } else {
            askWhenWindowed = true
        }
    }

    // The windowed geometry, kept inside the screen (a frame or an area
    // that changed); while the window's geometry has not settled, once it
    // has (the geometry it settles at is the windowed one then).
    property bool keepInsideWhenSettled: false
    function keepInsideScreen() {
        if (settleTimer.running)
            keepInsideWhenSettled = true
        else
            askWindowed(windowedX, windowedY, windowedWidth, windowedHeight)
    }

    // The window's geometry after it has held for a moment while windowed:
    // the windowed geometry. A size the window did not ask for (the user's)
    // larger than the model needs is the user's chosen size on that axis;
    // one at the model's size is followed again.
    function takeSettledGeometry() {
        // A geometry decided while the window was not windowed is asked
        // first: the window manager's restore is not the user's.
        if (!isWindowed() || askWhenWindowed)
            return
        if (width !== windowedWidth)
            chosenWidth = width > modelWidth ? width : 0
        if (height !== windowedHeight)
            chosenHeight = height > modelHeight ? height : 0
        windowedX = x
        windowedY = y
        windowedWidth = width
        windowedHeight = height
        if (keepInsideWhenSettled)
            keepInsideScreen()
    }

    Timer {
        id: settleTimer
        interval: 300
        onTriggered: appWindow.takeSettledGeometry()
    }

    // The window is made hidden and shown once, with its stored geometry and
    // state already in place: hiding a window that has just been mapped and
    // showing it again at once can leave it unmapped under a window manager.
    function restoreGeometry() {
        const stored = storedAtStart
        // A stored windowed geometry counts whatever its position: 0 is the
        // usual x of a window as wide as its screen, and a position off
        // the screen is moved back inside below.
        let px = x
        let py = y
        let pw = width
        let ph = height
        if (Number.isFinite(stored.windowedX) && Number.isFinite(stored.windowedY)
                && stored.windowedWidth > 0 && stored.windowedHeight > 0) {
            px = stored.windowedX
            py = stored.windowedY
            pw = stored.windowedWidth
            ph = stored.windowedHeight
            chosenWidth = chosenAtStart(stored, "Width")
            chosenHeight = chosenAtStart(stored, "Height")
        }
        if (stored.x === undefined || stored.y === undefined) {
            px = screen.virtualX + screen.width / 2 - pw / 2
            py = screen.virtualY + screen.height / 2 - ph / 2
            centreOnModel = true
        } else {
            if (px > Screen.desktopAvailableWidth)
                px = screen.virtualX + screen.width / 2 - pw / 2
            if (py > Screen.desktopAvailableHeight)
                py = screen.virtualY + screen.height / 2 - ph / 2
        }
        askWindowed(px, py, pw, ph)
        if (stored.isMaximized)
            showMaximized()
        else
            showNormal()
    }

    // The size the user chose on one axis ("Width" or "Height"), as stored;
    // a store from before it was kept tells it by the model's size the
    // windowed size was fitted to (0, or another size than the windowed
    // one, for a size the user chose; none for the model's).
    function chosenAtStart(stored, axis) {
        const chosen = stored["chosen" + axis]
        if (Number.isFinite(chosen))
            return chosen
        const fitted = stored["fitted" + axis]
        const windowed = stored["windowed" + axis]
        return Number.isFinite(fitted) && fitted !== windowed ? windowed : 0
    }

    // As large as the model needs, as far as the screen allows; a front
    // wider or higher than that scrolls inside the work area.
    // The front is wider than the screen allows the window to be: it
    // scrolls, and the window makes room for the scroll bar below it.
    readonly property bool frontScrolls: contentWidth > availableWidth
    readonly property int neededHeight: contentHeight + appWindowArea.frontScrollBarHeight
    // The window's minimum size, and its size while it follows the model.
    readonly property int modelWidth: Math.min(contentWidth, availableWidth)
    readonly property int modelHeight: Math.min(neededHeight, availableHeight)
    // The size the user made the window on each axis, larger than the
    // model then needed; 0 while the window follows the model's size. The
    // window is as large as the larger of the two.
    property int chosenWidth: 0
    property int chosenHeight: 0
    // A geometry was decided while the window was maximised or minimised:
    // it is asked once the window is windowed again.
    property bool askWhenWindowed: false
    // A first start is centred again on the size of the first model.
    property bool centreOnModel: false

    // The minimum size follows the model, and the windowed size is the
    // model's or the one the user chose, whichever is larger. The limit is
    // lowered before the size and raised after it: a window manager holds
    // a window at the minimum it knows, so a size asked below the old
    // limit would stay at that limit.
    function fitToModel() {
        if (modelWidth < minimumWidth)
            minimumWidth = modelWidth
        if (modelHeight < minimumHeight)
            minimumHeight = modelHeight
        const w = Math.max(modelWidth, chosenWidth)
        const h = Math.max(modelHeight, chosenHeight)
        if (centreOnModel && chosenWidth === 0 && chosenHeight === 0) {
            askWindowed(screen.virtualX + screen.width / 2 - w / 2, screen.virtualY + screen.height / 2 - h / 2,
                        w, h)
            // Changes that follow from the same model change (the front's
            // scroll bar) centre it too.
            Qt.callLater(function() { appWindow.centreOnModel = false })
        } else {
            askWindowed(windowedX, windowedY, w, h)
        }
        minimumWidth = modelWidth
        minimumHeight = modelHeight
    }

    onModelWidthChanged: fitToModel()
    onModelHeightChanged: fitToModel()
    // Shown by restoreGeometry() once the stored geometry is in place.
    visible: false
    title: VtlCommonUi.Helper.ProductName() + " " + deviceType + " " + qsTr(" Emulator") + " " + version

    // The whole style palette, every role of its three groups: the controls
    // inside (the knob, the sliders, the icon buttons) draw with it.
    palette: VtlCommonUi.Style.palette

    // The windowed geometry is taken once the window's geometry has held
    // for a moment (the settle timer, restarted by every change).
    onXChanged: settleTimer.restart()
    onYChanged: settleTimer.restart()
    onWidthChanged: settleTimer.restart()
    onHeightChanged: settleTimer.restart()
    // Every change of the visibility, except to hidden, records whether the
    // window is maximised (the window state tells it first on some platforms).
    function updateMaximized() {
        if (visibility !== Window.Hidden)
            isMaximized = visibility === Window.Maximized
    }
    // A state change drops a geometry that came before it (the maximised
    // size can come before the maximised state); windowed again, the window
    // asks for a geometry decided meanwhile.
    onVisibilityChanged: {
        updateMaximized()
        settleTimer.stop()
        if (askWhenWindowed && isWindowed())
            Qt.callLater(askDecidedGeometry)
    }
    function askDecidedGeometry() {
        if (askWhenWindowed && isWindowed())
            askWindowed(windowedX, windowedY, windowedWidth, windowedHeight)
    }
    onWindowStateChanged: updateMaximized()

    Settings {
        id: windowStore
        objectName: "windowStore"
        category: "Application_Window"
    }

    Settings {
        id: generalSettingsStore
        objectName: "generalSettings"
        category: "General_settings"
        property bool initialized: false
        property real appScale: 1

        Component.onCompleted: {
            if (!initialized) {
                appScale = 1
                initialized = true
            }
        }
    }

    Component.onCompleted: {
        fitToModel()
        // The stored geometry, put back into the window's properties; keys
        // never stored leave the properties as they are.
        const stored = {}
        for (const key of ["x", "y", "width", "height", "windowedX", "windowedY", "windowedWidth",
                           "windowedHeight", "isMaximized"]) {
            const value = windowStore.value(key, undefined)
            if (value === undefined)
                continue
            stored[key] = key === "isMaximized" ? (value === true || value === "true") : Number(value)
            appWindow[key] = stored[key]
        }
        // The size the user chose, or in an older store the model's size
        // the windowed size was fitted to (restoreGeometry() judges by it).
        for (const key of ["chosenWidth", "chosenHeight", "fittedWidth", "fittedHeight"]) {
            const value = windowStore.value(key, undefined)
            if (value !== undefined)
                stored[key] = Number(value)
        }
        storedAtStart = stored
        restoreGeometry()
        // From here on the store follows the window.
        storeBinding.enabled = true
    }

    // Writes every change of the geometry and the windowed state back.
    QtObject {
        id: storeBinding
        property bool enabled: false
        readonly property var snapshot: [appWindow.x, appWindow.y, appWindow.width, appWindow.height,
                                         appWindow.windowedX, appWindow.windowedY, appWindow.windowedWidth,
                                         appWindow.windowedHeight, appWindow.isMaximized, appWindow.chosenWidth,
                                         appWindow.chosenHeight]
        onSnapshotChanged: write()
        onEnabledChanged: write()
        function write() {
            if (!enabled)
                return
            windowStore.setValue("x", appWindow.x)
            windowStore.setValue("y", appWindow.y)
            windowStore.setValue("width", appWindow.width)
            windowStore.setValue("height", appWindow.height)
            windowStore.setValue("windowedX", appWindow.windowedX)
            windowStore.setValue("windowedY", appWindow.windowedY)
            windowStore.setValue("windowedWidth", appWindow.windowedWidth)
            windowStore.setValue("windowedHeight", appWindow.windowedHeight)
            windowStore.setValue("isMaximized", appWindow.isMaximized)
            windowStore.setValue("chosenWidth", appWindow.chosenWidth)
            windowStore.setValue("chosenHeight", appWindow.chosenHeight)
        }
    }

    ApplicationWindowArea {
        id: appWindowArea
        anchors.fill: parent
    }
}
