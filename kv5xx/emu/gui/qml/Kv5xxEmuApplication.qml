import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qt.labs.settings
import emu.gui
import vastrel_common.gui as VtlCommonUi

// The emulator's main window: the work area with the panel front, its
// footer, the settings drawer and the login dialog. The window is at least
// as large as the panel model needs; its last windowed geometry and whether
// it was maximised are kept in "Application_Window" and restored at start.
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

    function centreHorizontally() {
        x = screen.virtualX + screen.width / 2 - width / 2
    }

    function centreVertically() {
        y = screen.virtualY + screen.height / 2 - height / 2
    }

    // The part of the screen a window of this program may take: the
    // desktop's available size, counted from the screen's own origin.
    readonly property int availableWidth: Math.max(1, Math.min(screen.width, Screen.desktopAvailableWidth))
    readonly property int availableHeight: Math.max(1, Math.min(screen.height, Screen.desktopAvailableHeight))

    // A windowed window larger than the available area is cut to it, and
    // one that runs past the area's right or lower edge (or starts left of
    // or above it) is moved back inside, so the footer and the settings
    // button stay on the screen.
    function keepInsideScreen() {
        if (!isWindowed() && visibility !== Window.Hidden)
            return
        if (width > availableWidth)
            width = availableWidth
        if (height > availableHeight)
            height = availableHeight
        const left = screen.virtualX
        const top = screen.virtualY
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
        if (stored.windowedX > 0 && stored.windowedY > 0 && stored.windowedWidth > 0 && stored.windowedHeight > 0) {
            x = stored.windowedX
            y = stored.windowedY
            width = stored.windowedWidth
            height = stored.windowedHeight
        }
        if (stored.x === undefined || stored.y === undefined) {
            centreHorizontally()
            centreVertically()
        } else {
            if (x > Screen.desktopAvailableWidth)
                centreHorizontally()
            if (y > Screen.desktopAvailableHeight)
                centreVertically()
        }
        keepInsideScreen()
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
    width: Math.min(contentWidth, availableWidth)
    height: Math.min(neededHeight, availableHeight)
    minimumWidth: Math.min(contentWidth, availableWidth)
    minimumHeight: Math.min(neededHeight, availableHeight)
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
    onVisibilityChanged: updateMaximized()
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
                                         appWindow.windowedHeight, appWindow.isMaximized]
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
        }
    }

    ApplicationWindowArea {
        id: appWindowArea
        anchors.fill: parent
    }
}
