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
// maximised and the model's size it was fitted to are kept in
// "Application_Window" and restored at start.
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

    function centreHorizontally() {
        placeAt(screen.virtualX + screen.width / 2 - width / 2, y)
    }

    function centreVertically() {
        placeAt(x, screen.virtualY + screen.height / 2 - height / 2)
    }

    // The window manager's frame around the window (known once the window
    // is mapped) and the screen's available area.
    EmuWindowFrame {
        id: windowFrame
        window: appWindow
        // The frame is inside the screen too.
        onMarginsChanged: Qt.callLater(appWindow.keepInsideScreen)
    }

    // The part of the screen a window of this program may take: the
    // desktop's available area less the window manager's frame.
    readonly property int availableWidth: Math.max(1, Math.min(screen.width, windowFrame.room.width)
                                                      - windowFrame.left - windowFrame.right)
    readonly property int availableHeight: Math.max(1, Math.min(screen.height, windowFrame.room.height)
                                                       - windowFrame.top - windowFrame.bottom)

    // A windowed window larger than the available area is cut to it, and
    // one whose frame runs past the area's right or lower edge (or starts
    // left of or above it) is moved back inside, so the title bar, the
    // footer and the settings button stay on the screen.
    function keepInsideScreen() {
        if (!isWindowed() && visibility !== Window.Hidden)
            return
        if (width > availableWidth)
            width = availableWidth
        if (height > availableHeight)
            height = availableHeight
        const left = windowFrame.room.x + windowFrame.left
        const top = windowFrame.room.y + windowFrame.top
        if (x + width > left + availableWidth)
            x = left + availableWidth - width
        if (y + height > top + availableHeight)
            y = top + availableHeight - height
        if (x < left)
            x = left
        if (y < top)
            y = top
    }

    // The window is made hidden and shown once, with its stored geometry and
    // state already in place: hiding a window that has just been mapped and
    // showing it again at once can leave it unmapped under a window manager.
    function restoreGeometry() {
        const stored = storedAtStart
        // A stored windowed geometry counts whatever its position: 0 is the
        // usual x of a window as wide as its screen, and a position off
        // the screen is moved back inside below.
        // Whether the stored windowed size was the model's (the user had not
        // made it larger; 0 stands for a size the user chose); a store from
        // before the fitted size was kept counts it so.
        let followsWidth = true
        let followsHeight = true
        if (Number.isFinite(stored.windowedX) && Number.isFinite(stored.windowedY)
                && stored.windowedWidth > 0 && stored.windowedHeight > 0) {
            placeAt(stored.windowedX, stored.windowedY)
            width = stored.windowedWidth
            height = stored.windowedHeight
            followsWidth = !Number.isFinite(stored.fittedWidth) || stored.fittedWidth === stored.windowedWidth
            followsHeight = !Number.isFinite(stored.fittedHeight) || stored.fittedHeight === stored.windowedHeight
        }
        if (stored.x === undefined || stored.y === undefined) {
            centreHorizontally()
            centreVertically()
            centreOnModel = true
        } else {
            if (x > Screen.desktopAvailableWidth)
                centreHorizontally()
            if (y > Screen.desktopAvailableHeight)
                centreVertically()
        }
        keepInsideScreen()
        // The next model is fitted from here: a size that was the model's
        // (cut to this screen or not) follows it, the user's is kept.
        fittedWidth = followsWidth ? width : 0
        fittedHeight = followsHeight ? height : 0
        if (stored.isMaximized)
            showMaximized()
        else
            showNormal()
    }

    function trackWindowed(name, value) {
        Qt.callLater(function() {
            if (appWindow && appWindow.isWindowed())
                appWindow[name] = value
        })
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
    // The model's size the windowed window was last fitted to: while its
    // windowed size is that size, the user has not made it larger, and it
    // follows the model. 0 for a stored size the user chose.
    property int fittedWidth: 0
    property int fittedHeight: 0
    // The model changed while the window was maximised or minimised: the
    // windowed size is fitted when the window is windowed again.
    property bool fitWhenWindowed: false
    // A first start is centred again on the size of the first model.
    property bool centreOnModel: false

    // The minimum size follows the model, and so does a windowed window that
    // has the previous model's size (it grows for a wider model and shrinks
    // back after it); one the user made larger keeps its size while the
    // model fits in it. The limit is lowered before the size and raised
    // after it: a window manager holds a window at the minimum it knows, so
    // a size asked below the old limit would stay at that limit.
    function fitToModel() {
        if (modelWidth < minimumWidth)
            minimumWidth = modelWidth
        if (modelHeight < minimumHeight)
            minimumHeight = modelHeight
        if (isWindowed() || visibility === Window.Hidden)
            fitWindowedSize(width, height)
        else
            fitWhenWindowed = true
        minimumWidth = modelWidth
        minimumHeight = modelHeight
    }

    // Fits the window whose windowed size is `fromWidth` by `fromHeight`
    // to the model.
    function fitWindowedSize(fromWidth, fromHeight) {
        const followWidth = fromWidth === fittedWidth
        const followHeight = fromHeight === fittedHeight
        if (followWidth || fromWidth < modelWidth)
            width = modelWidth
        if (followHeight || fromHeight < modelHeight)
            height = modelHeight
        if (centreOnModel && followWidth && followHeight) {
            centreHorizontally()
            centreVertically()
            // Changes that follow from the same model change (the front's
            // scroll bar) centre it too.
            Qt.callLater(function() { appWindow.centreOnModel = false })
        }
        fittedWidth = modelWidth
        fittedHeight = modelHeight
        fitWhenWindowed = false
    }

    // Back from maximised or minimised after a model change: judged by the
    // windowed geometry it had before. The window's own geometry may still
    // be the maximised one at this point (the window manager's notices come
    // in their own order), and a size or a place asked goes to the window
    // manager with the rest of the geometry Qt knows: the whole windowed
    // geometry is asked first, in one request.
    function fitAfterRestore() {
        if (!fitWhenWindowed || !isWindowed())
            return
        setGeometry(windowedX, windowedY, windowedWidth, windowedHeight)
        fitWindowedSize(windowedWidth, windowedHeight)
    }
    onModelWidthChanged: fitToModel()
    onModelHeightChanged: fitToModel()
    // Shown by restoreGeometry() once the stored geometry is in place.
    visible: false
    title: VtlCommonUi.Helper.ProductName() + " " + deviceType + " " + qsTr(" Emulator") + " " + version

    // The whole style palette, every role of its three groups: the controls
    // inside (the knob, the sliders, the icon buttons) draw with it.
    palette: VtlCommonUi.Style.palette

    onXChanged: trackWindowed("windowedX", x)
    onYChanged: trackWindowed("windowedY", y)
    // A window that grows (a wider model, a raised minimum size) is kept
    // inside the screen once the growth is done.
    onWidthChanged: {
        trackWindowed("windowedWidth", width)
        Qt.callLater(keepInsideScreen)
    }
    onHeightChanged: {
        trackWindowed("windowedHeight", height)
        Qt.callLater(keepInsideScreen)
    }
    // Every change of the visibility, except to hidden, records whether the
    // window is maximised (the window state tells it first on some platforms).
    function updateMaximized() {
        if (visibility !== Window.Hidden)
            isMaximized = visibility === Window.Maximized
    }
    onVisibilityChanged: {
        updateMaximized()
        if (fitWhenWindowed && isWindowed())
            Qt.callLater(fitAfterRestore)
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
        // The model's size the stored windowed size was fitted to
        // (restoreGeometry() judges by it).
        for (const key of ["fittedWidth", "fittedHeight"]) {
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
                                         appWindow.windowedHeight, appWindow.isMaximized, appWindow.fittedWidth,
                                         appWindow.fittedHeight]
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
            windowStore.setValue("fittedWidth", appWindow.fittedWidth)
            windowStore.setValue("fittedHeight", appWindow.fittedHeight)
        }
    }

    ApplicationWindowArea {
        id: appWindowArea
        anchors.fill: parent
    }
}
