import QtQuick
import QtTest
import "../support"

// What the screen-area tests share: the areas made over the panel bridge,
// a log of what reaches the bridge and the area in order, and the screens'
// joysticks, slots and drops worked with the mouse. Only a screen without
// any joystick to press is driven by its own report of the joystick the
// mouse would press.
TestCase {
    id: test
    when: windowShown

    readonly property string folder: "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/"
    readonly property var directions: ["top_button", "right_button", "bottom_button", "left_button"]
    property var log: []
    // The arguments of the last emission of each watched signal, by the
    // name it is logged under.
    property var lastArgs: ({})
    property var connections: []
    // How the last joystick action was made: "mouse" or "report".
    property string lastDrive: ""
    // The item the last area was made in; drags start from its corner.
    property Item areaHolder: null

    Component {
        id: carrierMaker
        DragCarrier {}
    }

    function makeArea(file, parentItem) {
        const component = Qt.createComponent(folder + file + ".qml")
        compare(component.status, Component.Ready, component.errorString())
        const area = createTemporaryObject(component, parentItem,
                                           { deviceObj: panelBridge, bridgeObj: panelBridge })
        verify(area !== null, file)
        areaHolder = parentItem
        watch(panelBridge, "screenJoystickAction", "bridge screen")
        watch(panelBridge, "menuJoystickAction", "bridge menu")
        watch(panelBridge, "gainJoystickAction", "bridge gain")
        watch(panelBridge, "dialerButtonAction", "bridge dialer")
        watch(area, "screenJoystickAction", "area screen")
        watch(area, "contextMenuAction", "area menu")
        watch(area, "dropObjectsAction", "area drop")
        return area
    }

    // Logs every emission of `signalName` of `object` as the name and the
    // arguments joined by blanks (objects as "[object]").
    function watch(object, signalName, name) {
        const handler = function() {
            const parts = [name]
            for (let i = 0; i < arguments.length; ++i) {
                const a = arguments[i]
                parts.push(typeof a === "object" && a !== null ? "[" + JSON.stringify(a) + "]" : String(a))
            }
            test.log = test.log.concat([parts.join(" ")])
            test.lastArgs[name] = Array.from(arguments)
        }
        object[signalName].connect(handler)
        connections.push({ object: object, signalName: signalName, handler: handler })
    }

    function init() {
        log = []
        lastArgs = {}
        panelBridge.forgetMonitorRequests()
    }

    function cleanup() {
        for (const c of connections) {
            try {
                c.object[c.signalName].disconnect(c.handler)
            } catch (e) {
            }
        }
        connections = []
    }

    function descendants(item, accept, found) {
        const result = found || []
        if (!item)
            return result
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i) {
            if (accept(kids[i]))
                result.push(kids[i])
            descendants(kids[i], accept, result)
        }
        return result
    }

    function screen(area, screenId) {
        const found = findChild(area, "controlScreen" + screenId)
        verify(found !== null, "screen " + screenId)
        return found
    }

    function screens(area) {
        return descendants(area, item => item.objectName.startsWith("controlScreen"))
    }

    // The joysticks under `screenItem`, the items that report actions.
    function joystickItems(screenItem) {
        return descendants(screenItem, item => item.joystick_id !== undefined && item.action !== undefined)
    }

    // The joystick item with `joystickId` under `screenItem`, or null.
    function joystickItem(screenItem, joystickId) {
        const found = joystickItems(screenItem).filter(item => item.joystick_id === joystickId)
        return found.length > 0 ? found[0] : null
    }

    // Presses (action 1) or lets go (action 2) the middle of a joystick
    // segment with the left button.
    function pushSegment(segment, action) {
        if (action === 1)
            mousePress(segment, segment.width / 2, segment.height / 2, Qt.LeftButton)
        else
            mouseRelease(segment, segment.width / 2, segment.height / 2, Qt.LeftButton)
    }

    // Presses (action 1) or releases (action 2) direction `direction` of the
    // joystick at `position` under screen `screenId`. A screen with
    // joysticks must have this one, with a segment for the direction.
    function driveJoystick(area, screenId, position, direction, action) {
        const scr = screen(area, screenId)
        const joystickId = scr.screenId * scr.joystickAmount + position
        if (joystickItems(scr).length === 0) {
            lastDrive = "report"
            scr.joystickAction(scr.screenId, joystickId, direction, action)
            return
        }
        const stick = joystickItem(scr, joystickId)
        verify(stick !== null, "joystick " + joystickId + " under screen " + screenId)
        const segment = findChild(stick, directions[direction])
        verify(segment !== null, "segment " + directions[direction] + " of joystick " + joystickId)
        lastDrive = "mouse"
        pushSegment(segment, action)
    }

    // Slot `index` of the canvas of screen `screenId`.
    function slotOf(area, screenId, index) {
        const canvas = findChild(screen(area, screenId), "screen")
        verify(canvas !== null, "canvas of screen " + screenId)
        const found = findChild(canvas, "slot" + index)
        verify(found !== null, "slot " + index + " of screen " + screenId)
        return found
    }

    // Drags a carrier of `objects` with the left button from the corner of
    // the area's holder onto the middle of `target`, in ten moves, and
    // lets it go there.
    function dropWithMouse(target, objects) {
        const holder = areaHolder
        const carrier = createTemporaryObject(carrierMaker, holder,
                                              { x: holder.width - 20, y: holder.height - 20, draggedObjects: objects })
        verify(carrier !== null)
        const from = carrier.mapToItem(holder, carrier.width / 2, carrier.height / 2)
        const to = target.mapToItem(holder, target.width / 2, target.height / 2)
        mousePress(holder, from.x, from.y, Qt.LeftButton)
        const steps = 10
        for (let i = 1; i <= steps; ++i)
            mouseMove(holder, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps, -1,
                      Qt.LeftButton)
        verify(carrier.Drag.active, "the carrier is dragged")
        mouseRelease(holder, to.x, to.y, Qt.LeftButton)
        fuzzyCompare(carrier.mapToItem(holder, carrier.width / 2, carrier.height / 2).x, to.x, 1, "carried there")
    }

    // Waits for the screens' canvases to settle; when they did not make the
    // area managed themselves, every screen reports its canvas ready in
    // turn and no request may come before the last one.
    function checkMonitoringOnce(area) {
        waitForRendering(area)
        if (!area.managed) {
            const all = screens(area)
            compare(all.length, area.screenCount)
            for (let i = 0; i < all.length; ++i) {
                compare(panelBridge.monitorRequests().length, 0, "before screen " + i)
                all[i].canvasAvailable(all[i].screenId, true)
            }
        }
        verify(area.managed)
        compare(panelBridge.monitorRequests(), [panelBridge.id])
        for (const s of screens(area))
            s.canvasAvailable(s.screenId, true)
        compare(panelBridge.monitorRequests(), [panelBridge.id])
    }
}
