import QtQuick
import QtQuick.Controls
import QtTest
import vastrel_common.gui as VtlCommonUi

// The four-segment joystick control and the five-way grid joystick under
// real mouse and key events: which direction each segment and arrow key
// gives, the frame on hover and focus, and the grid joystick's
// one-key-at-a-time rule over its keys' taps, long presses and double taps.
Item {
    id: root
    width: 600
    height: 400

    // The control inside an item that logs the keys the control lets pass.
    Component {
        id: controlMaker
        Item {
            property alias control: ctrl
            property var passed: []
            x: 100; y: 100; width: 46; height: 46
            Keys.onPressed: event => passed.push(event.key)
            VtlCommonUi.JoystickControl { id: ctrl }
        }
    }
    Component {
        id: legacyMaker
        VtlCommonUi.LegacyJoystick { x: 100; y: 100; joystick_id: 0 }
    }

    PanelTestCase {
        name: "JoystickControl"

        // Inside points of each segment's shape in the 46 x 46 control.
        readonly property var segmentPoints: [
            { direction: 0, name: "top_button", x: 23, y: 6 },
            { direction: 1, name: "right_button", x: 40, y: 23 },
            { direction: 2, name: "bottom_button", x: 23, y: 40 },
            { direction: 3, name: "left_button", x: 6, y: 23 }
        ]

        function init() {
            failOnWarning(/.+/)
            forceScheme(0)
            mouseMove(root, 5, 5)
        }
        function cleanup() {
            mouseMove(root, 5, 5)
            restoreScheme()
        }

        function make(maker, props) {
            const object = createTemporaryObject(maker, root, props || {})
            verify(object !== null)
            return object
        }

        // Logs action_pressed(d) as "p<d>" and action_released(d) as "r<d>".
        function logControl(control) {
            const log = []
            control.action_pressed.connect(d => log.push("p" + d))
            control.action_released.connect(d => log.push("r" + d))
            return log
        }
        // Logs action(d, a) as [d, a].
        function logActions(joystick) {
            const log = []
            joystick.action.connect((d, a) => log.push([d, a]))
            return log
        }

        function test_segmentsSurroundAnEmptyCentre() {
            const holder = make(controlMaker)
            const control = holder.control
            compare(control.width, 46)
            compare(control.height, 46)
            compare(control.transform[0].xScale, 1)
            compare(control.transform[0].yScale, 1)
            const boxes = {
                "top_button": [16, 0, 14, 18],
                "right_button": [28, 16, 18, 14],
                "bottom_button": [16, 28, 14, 18],
                "left_button": [0, 16, 18, 14]
            }
            for (const name in boxes) {
                const segment = findChild(control, name)
                verify(segment !== null, name)
                compare([segment.x, segment.y, segment.width, segment.height], boxes[name], name)
            }
            // The segments are drawn in the control's colours; the centre
            // and the corners stay clear.
            for (const p of segmentPoints)
                waitForPixel(holder, p.x, p.y, control.joystickColor, p.name)
            for (const xy of [[23, 23], [6, 6], [40, 6], [6, 40], [40, 40]])
                comparePixel(holder, xy[0], xy[1], "white", "the window shows through at " + xy)
        }

        function test_scaledToItsSize() {
            const holder = make(controlMaker)
            const control = holder.control
            control.width = 92
            control.height = 69
            compare(control.transform[0].xScale, 2)
            compare(control.transform[0].yScale, 1.5)
            // The down segment's tip is at 28 units, its bottom at 46.
            waitForPixel(root, 100 + 46, 100 + 1.5 * 40, control.joystickColor, "down segment scaled")
            comparePixel(root, 100 + 46, 100 + 1.5 * 23, "white", "centre scaled")
            const log = logControl(control)
            mouseClick(holder, 46, 1.5 * 40, Qt.LeftButton)
            compare(log, ["p2", "r2"], "a press on the scaled down segment")
        }

        function test_pointerOnEachSegment_data() {
            return segmentPoints.map(p => ({ tag: p.name, direction: p.direction, x: p.x, y: p.y }))
        }
        function test_pointerOnEachSegment(data) {
            const control = make(controlMaker).control
            const log = logControl(control)
            mousePress(control, data.x, data.y, Qt.LeftButton)
            compare(log, ["p" + data.direction], "at the press")
            mouseRelease(control, data.x, data.y, Qt.LeftButton)
            compare(log, ["p" + data.direction, "r" + data.direction])
            // A right press latches the segment, the next frees it.
            log.length = 0
            mouseClick(control, data.x, data.y, Qt.RightButton)
            compare(log, ["p" + data.direction], "latched")
            mouseClick(control, data.x, data.y, Qt.RightButton)
            compare(log, ["p" + data.direction, "r" + data.direction], "freed")
        }

        function test_centreAndCornersGiveNothing() {
            const control = make(controlMaker).control
            const log = logControl(control)
            for (const xy of [[23, 23], [3, 3], [43, 43]])
                mouseClick(control, xy[0], xy[1], Qt.LeftButton)
            compare(log, [])
        }

        function test_arrowKeys_data() {
            return [
                { tag: "Up", key: Qt.Key_Up, direction: 0, segment: "top_button" },
                { tag: "Right", key: Qt.Key_Right, direction: 1, segment: "right_button" },
                { tag: "Down", key: Qt.Key_Down, direction: 2, segment: "bottom_button" },
                { tag: "Left", key: Qt.Key_Left, direction: 3, segment: "left_button" }
            ]
        }
        function test_arrowKeys(data) {
            const holder = make(controlMaker)
            const control = holder.control
            control.forceActiveFocus()
            verify(control.activeFocus)
            const log = logControl(control)
            keyPress(data.key)
            compare(log, ["p" + data.direction], "at the key press")
            keyRelease(data.key)
            compare(log, ["p" + data.direction, "r" + data.direction])
            compare(holder.passed, [], "the arrow is taken")
            compare(findChild(control, data.segment).held, false, "the segment's hold is untouched")
        }

        function test_otherKeysPassOn() {
            const holder = make(controlMaker)
            holder.control.forceActiveFocus()
            const log = logControl(holder.control)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_5)
            compare(log, [])
            compare(holder.passed, [Qt.Key_A, Qt.Key_5])
        }

        function test_frameOnHoverAndFocus() {
            const holder = make(controlMaker)
            const control = holder.control
            control.joystickBorderColor = "#0000ff"
            const frame = findChild(control, "frame")
            compareColour(frame.color, "transparent", "fill")
            compare(frame.border.width, 2)
            compare(frame.radius, 3)
            compareColour(frame.border.color, "transparent", "idle")
            comparePixel(holder, 10, 1, "white", "no frame drawn")
            mouseMove(control, 23, 23)
            tryVerify(() => control.highlighted)
            compareColour(frame.border.color, "#0000ff", "hovered")
            waitForPixel(holder, 10, 1, "#0000ff", "frame while hovered")
            control.forceActiveFocus()
            compare(control.selected, true)
            mouseMove(root, 5, 5)
            wait(50)
            compare(control.highlighted, true, "focus keeps the frame")
            waitForPixel(holder, 10, 1, "#0000ff", "frame while focused")
            control.focus = false
            compare(control.selected, false)
            compare(control.highlighted, false)
            compareColour(frame.border.color, "transparent", "neither")
        }

        function test_disabledFrameIsFaint() {
            const control = make(controlMaker).control
            const frame = findChild(control, "frame")
            compare(frame.opacity, 1.0)
            control.enabled = false
            compare(frame.opacity, 0.3)
        }

        // --- LegacyJoystick

        function test_legacySize_data() {
            return [
                { tag: "default", props: {}, size: 48 },
                { tag: "icons of 24", props: { iconSize: 24 }, size: 96 }
            ]
        }
        function test_legacySize(data) {
            const joystick = make(legacyMaker, data.props)
            compare(joystick.width, data.size)
            compare(joystick.height, data.size)
            const up = findChild(joystick, "up")
            compare(up.icon.width, joystick.iconSize)
            compare(up.icon.height, joystick.iconSize)
            // The five keys sit in a grid of equal thirds.
            const third = data.size / 3
            const cells = { "up": [1, 0], "left": [0, 1], "centre": [1, 1], "right": [2, 1], "down": [1, 2] }
            for (const name in cells) {
                const key = findChild(joystick, name)
                fuzzyCompare(key.x, cells[name][0] * third, 0.5, name + " x")
                fuzzyCompare(key.width, third, 0.5, name + " width")
                verify(key.y >= cells[name][1] * third - 0.5 && key.y + key.height <= (cells[name][1] + 1) * third + 0.5,
                       name + " row")
            }
        }

        function test_legacyOneKeyAtATime() {
            const joystick = make(legacyMaker)
            const log = logActions(joystick)
            const right = findChild(joystick, "right")
            const up = findChild(joystick, "up")
            up._released()
            compare(log, [], "a let-go while idle")
            right._pressed()
            up._pressed()
            up._released()
            compare(log, [[1, 1]], "another key while right is held")
            compare(joystick.held_idx, 1)
            right._released()
            compare(log, [[1, 1], [1, 2]])
            compare(joystick.any_held, false)
            compare(joystick.held_idx, -1)
            up._pressed()
            compare(log, [[1, 1], [1, 2], [0, 1]])
            compare(joystick.holdable, true, "the grid joystick never clears its holdable")
        }

        function test_legacyGestures_data() {
            return [
                { tag: "tap on down", key: "down", gesture: "tap", log: [[2, 1], [2, 2]] },
                { tag: "tap on centre", key: "centre", gesture: "tap", log: [[4, 1], [4, 2]] },
                { tag: "tap on left", key: "left", gesture: "tap", log: [[3, 1], [3, 2]] },
                { tag: "long press on down", key: "down", gesture: "long", atThreshold: [[2, 1]], log: [[2, 1], [2, 2]] },
                { tag: "double tap on down", key: "down", gesture: "double", log: [[2, 1], [2, 2]] },
                { tag: "right button on down", key: "down", gesture: "right", log: [] }
            ]
        }
        function test_legacyGestures(data) {
            const joystick = make(legacyMaker)
            const log = logActions(joystick)
            const key = findChild(joystick, data.key)
            const cx = key.width / 2
            const cy = key.height / 2
            switch (data.gesture) {
            case "tap":
                mouseClick(key, cx, cy, Qt.LeftButton)
                break
            case "long":
                longPress(key, cx, cy, Qt.LeftButton)
                compare(log, data.atThreshold, "at the threshold")
                longRelease(key, cx, cy, Qt.LeftButton)
                break
            case "double":
                doubleTap(key, cx, cy, Qt.LeftButton)
                break
            case "right":
                mouseClick(key, cx, cy, Qt.RightButton)
                mousePress(key, cx, cy, Qt.RightButton)
                mouseRelease(key, cx, cy, Qt.RightButton)
                break
            }
            compare(log, data.log)
            compare(joystick.any_held, false)
        }
    }
}
