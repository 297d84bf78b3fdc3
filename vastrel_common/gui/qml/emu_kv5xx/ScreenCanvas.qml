import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// One monochrome panel screen. The bridge sends the screen as rectangular
// regions of screen memory (bands of eight rows, one byte a column, bit 0
// the band's top row); the native surface below unpacks every region into
// one persistent image and repaints only its rectangle, drawn `screenScale`
// times larger. Pixels beyond the image are dropped, never wrapped into
// another row. A clear makes a new dark image at once, so regions that
// follow it before the next paint are kept.
//
// Over the image lie the joystick slots of the screen: hovered, dragged
// from, dropped onto and right-clicked, reported by the signals below.
Item {
    id: root

    required property var bridgeObj
    required property var deviceObj
    property string deviceId: root.deviceObj?.id ?? ""
    property var pixelsData: null
    property int channels: 2
    property int ioSlots: 1
    property int joystickWidth: 28
    // The emulator's window offers an item outside its visual tree for the
    // drag proxy; without that window the proxy stays with the canvas.
    property Item globalDragParent: typeof appWindow !== "undefined" && appWindow ? appWindow.globalDragParentItem
                                                                                     : null
    property bool withCtrlModifier: false
    property double screenScale: 1
    property int screenId: 0
    property int screenRow: 0
    property bool dbgLogEnabled: false

    signal dropObjAction(int joystick_id, var draggedObjects)
    signal contextMenuCall(int joystick_id, var point)
    signal canvasAvailable(int screen_id, bool available)

    width: 128
    height: 64

    function dbgLog(str) {
        if (dbgLogEnabled)
            console.log(str)
    }

    // The surface holding the image once it has one (it makes it at
    // once, given a size); null before.
    function image() {
        if (pixelsData === null && canvas.imageSize.width > 0 && canvas.imageSize.height > 0) {
            pixelsData = canvas
            dbgLog(" setPixel: pixelsData is ready for screen " + screenId)
        }
        return pixelsData
    }

    function setPixel(x, y, r, g, b) {
        if (image() !== null)
            canvas.setPixel(x, y, r, g, b)
    }

    // Writes one region of screen memory into the image; the surface clips
    // it to the image and refuses data that is no list of bytes.
    function drawRegion(x, y, w, h, data) {
        if (image() !== null)
            canvas.drawRegion(x, y, w, h, data)
    }

    function clear() {
        canvas.clear()
        pixelsData = null
        image()
    }

    function repaintWhole() {
        canvas.repaintWhole()
    }

    // The rectangle is clipped to the image: a paint never reads beyond it.
    function repaintRegion(x, y, w, h) {
        canvas.repaintRegion(x, y, w, h)
    }

    onActiveFocusChanged: withCtrlModifier = false

    Connections {
        target: root.bridgeObj
        ignoreUnknownSignals: true

        function onScreenCleared(device_id, screen_id) {
            if (device_id !== "" && device_id !== root.deviceId)
                return
            if (screen_id !== -1 && screen_id !== root.screenId)
                return
            root.clear()
        }
    }

    Rectangle {
        id: canvas_rect
        anchors.fill: parent
        color: "black"

        VtlCommonUi.ScreenSurface {
            id: canvas
            objectName: "canvas"
            anchors.fill: parent
            screenScale: root.screenScale
            drawColor: VtlCommonUi.Style.screenDrawColor
            eraseColor: VtlCommonUi.Style.screenEraseColor
            // The bridge's regions are drawn by the surface itself.
            regionSource: root.bridgeObj
            screenId: root.screenId
            deviceId: root.deviceId

            onAvailableChanged: root.canvasAvailable(root.screenId, available)
        }

        GridLayout {
            anchors.fill: parent
            rows: root.ioSlots
            columns: root.channels
            columnSpacing: 0
            rowSpacing: 0

            Repeater {
                model: root.channels

                delegate: Rectangle {
                    id: channel_rect

                    required property int index
                    readonly property int joystickAmount: root.channels
                    readonly property int joystick_id: root.screenId * joystickAmount + index - (root.screenRow * 2)
                    property bool dragEnabled: true
                    readonly property var aboObject: root.deviceObj?.getAbonentObject?.() ?? null
                    readonly property string objId: getObject()?.getTitle?.() ?? ""

                    // The slot object: the free-channel slot on the service
                    // slot of the control screen, else the channel's own.
                    function getObject() {
                        if (!aboObject)
                            return undefined
                        const type = root.deviceObj?.deviceType
                        const serviceSlot = VtlCommonUi.Validator.getServiceChannelSlot(type, root.screenId)
                        const serviceScreen = VtlCommonUi.Validator.getControlScreenIndexByType(type)
                        if (joystick_id === serviceSlot && root.screenId === serviceScreen) {
                            const slot = aboObject.getFreeChannelSlot?.(root.deviceObj?.currentFreeChannelAbonentId)
                            root.dbgLog(" service slot " + slot?.id + " ")
                            return slot
                        }
                        return aboObject.getChannelSlot?.(joystick_id)
                    }

                    objectName: "slot" + index
                    z: 1
                    Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                    Layout.preferredWidth: canvas_rect.width / root.channels - (2 * border.width)
                    Layout.preferredHeight: root.height / root.ioSlots
                    height: root.height / root.ioSlots
                    width: canvas_rect.width / root.channels - (2 * border.width)
                    color: "transparent"
                    border.width: 1
                    border.color: hoverHandler.hovered ? "white" : "transparent"
                    visible: VtlCommonUi.Style.showSlotBorder

                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Control)
                            root.withCtrlModifier = true
                        event.accepted = true
                    }
                    Keys.onReleased: event => {
                        if (event.key === Qt.Key_Control)
                            root.withCtrlModifier = false
                    }

                    HoverHandler {
                        id: hoverHandler
                    }

                    MouseArea {
                        id: delegate_mouse_area
                        anchors.fill: parent
                        anchors.leftMargin: drag.active ? 0 : -6
                        anchors.bottomMargin: drag.active ? 0 : -1
                        drag.target: draggable
                        drag.axis: channel_rect.dragEnabled ? Drag.XAndYAxis : Drag.None
                        drag.threshold: 0

                        drag.onActiveChanged: {
                            channel_rect.forceActiveFocus()
                            if (drag.active) {
                                root.dbgLog(" getObject for " + channel_rect.joystick_id + " ")
                                draggable.draggedObjects = [channel_rect.getObject()]
                                draggable.dragMouseArea = delegate_mouse_area
                            } else {
                                draggable.draggedObjects = []
                                draggable.dragMouseArea = null
                            }
                        }
                        onReleased: draggable.Drag.drop()
                        onParentChanged: {
                            if (drag.active)
                                root.dbgLog("delegate_mouse_area_component parent changed " + channel_rect.objId)
                        }
                        Component.onDestruction: {
                            if (drag.active)
                                draggable.Drag.cancel()
                        }

                        states: State {
                            when: delegate_mouse_area.drag.active
                            ParentChange {
                                target: delegate_mouse_area
                                parent: draggable.parent
                            }
                        }
                    }

                    DropArea {
                        id: free_drop_area
                        anchors.fill: parent
                        onDropped: drop => {
                            const objects = drop.source ? drop.source.draggedObjects : undefined
                            if (!objects || objects.length !== 1)
                                return
                            root.dropObjAction(channel_rect.joystick_id, objects)
                        }
                    }

                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: (eventPoint, button) => {
                            eventPoint.accepted = true
                            const point = channel_rect.mapToGlobal(eventPoint.position.x, eventPoint.position.y)
                            root.contextMenuCall(channel_rect.joystick_id, point)
                        }
                    }
                }
            }
        }
    }

    Text {
        id: draggable
        objectName: "dragProxy"

        property MouseArea dragMouseArea: null
        property var draggedObjects: []
        readonly property bool dragged: draggedObjects.length > 0 && dragMouseArea !== null

        parent: root.globalDragParent ?? root
        anchors.verticalCenter: undefined
        anchors.horizontalCenter: undefined
        visible: dragged
        Drag.active: dragged
        Drag.dragType: Drag.Automatic
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        leftPadding: 15
        topPadding: 15
        z: 1
        text: {
            const titles = []
            for (const object of draggedObjects) {
                if (object?.valid)
                    titles.push(object.getTitleOrId())
            }
            if (draggedObjects.length === 1 && root.withCtrlModifier && titles.length > 0
                    && draggedObjects[0].getSelfIcomAbonentObject?.())
                titles[0] += qsTr(" Copy slot")
            return titles.join("\n")
        }

        onDraggedObjectsChanged: {
            if (typeof appWindow !== "undefined" && appWindow)
                appWindow.globalDraggedObjects = draggedObjects
        }

        Binding {
            target: draggable
            property: "x"
            when: draggable.dragMouseArea !== null
            value: {
                const area = draggable.dragMouseArea
                if (!area)
                    return 0
                const global = area.mapToGlobal(area.mouseX, area.mouseY)
                const x = draggable.parent.mapFromGlobal(global.x, global.y).x
                root.dbgLog(" converted dragMouseArea x " + x)
                return x
            }
        }
        Binding {
            target: draggable
            property: "y"
            when: draggable.dragMouseArea !== null
            value: {
                const area = draggable.dragMouseArea
                if (!area)
                    return 0
                const global = area.mapToGlobal(area.mouseX, area.mouseY)
                const y = draggable.parent.mapFromGlobal(global.x, global.y).y
                root.dbgLog(" converted dragMouseArea y " + y + " ")
                return y
            }
        }
    }

    Component.onCompleted: clear()
}
