import QtQuick
import QtTest

// What the screen-area tests share: the areas made over the panel bridge,
// a log of what reaches the bridge and the area in order, and the screens'
// joysticks worked with the mouse (or, where a screen has no joysticks to
// press, by the screen's own report of the joystick the mouse would press).
TestCase {
    id: test
    when: windowShown

    readonly property string folder: "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/"
    readonly property var directions: ["top_button", "right_button", "bottom_button", "left_button"]
    property var log: []
    property var connections: []
    // How the last joystick action was made: "mouse" or "report".
    property string lastDrive: ""

    function makeArea(file, parentItem) {
        const component = Qt.createComponent(folder + file + ".qml")
        compare(component.status, Component.Ready, component.errorString())
        const area = createTemporaryObject(component, parentItem,
                                           { deviceObj: panelBridge, bridgeObj: panelBridge })
        verify(area !== null, file)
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
        }
        object[signalName].connect(handler)
        connections.push({ object: object, signalName: signalName, handler: handler })
    }

    function init() {
        log = []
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

    // The joystick item with `joystickId` under `screenItem`, or null.
    function joystickItem(screenItem, joystickId) {
        const found = descendants(screenItem, item => item.joystick_id === joystickId
                                  && item.action !== undefined)
        return found.length > 0 ? found[0] : null
    }

    // Presses (action 1) or releases (action 2) direction `direction` of the
    // joystick at `position` under screen `screenId`.
    function driveJoystick(area, screenId, position, direction, action) {
        const scr = screen(area, screenId)
        const joystickId = scr.screenId * scr.joystickAmount + position
        const stick = joystickItem(scr, joystickId)
        const segment = stick ? findChild(stick, directions[direction]) : null
        if (segment) {
            lastDrive = "mouse"
            if (action === 1)
                mousePress(segment, segment.width / 2, segment.height / 2, Qt.LeftButton)
            else
                mouseRelease(segment, segment.width / 2, segment.height / 2, Qt.LeftButton)
        } else {
            lastDrive = "report"
            scr.joystickAction(scr.screenId, joystickId, direction, action)
        }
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
