import QtQuick
import QtQuick.Controls
import QtTest
import vastrel_common.gui as VtlCommonUi

// The screen joystick under real mouse and key events: one direction at a
// time, latching with the right button, the labels and the colours of the
// four roles in both schemes.
Item {
    id: root
    width: 600
    height: 400

    Component {
        id: joystickMaker
        VtlCommonUi.Joystick { x: 100; y: 100; joystick_id: 5 }
    }

    PanelTestCase {
        name: "Joystick"

        function init() {
            failOnWarning(/.+/)
            forceScheme(0)
            mouseMove(root, 5, 5)
        }
        function cleanup() {
            mouseMove(root, 5, 5)
            restoreScheme()
        }

        function make(props) {
            const object = createTemporaryObject(joystickMaker, root, props || {})
            verify(object !== null)
            return object
        }
        function logActions(joystick) {
            const log = []
            joystick.action.connect((d, a) => log.push([d, a]))
            return log
        }
        function control(joystick) {
            return findChild(joystick, "control")
        }
        function segment(joystick, name) {
            return findChild(control(joystick), name)
        }
        // Waits until (x, y) of a segment shows `colour` in the grab of its
        // joystick (a shape alone does not grab).
        function waitForSegmentPixel(joystick, name, x, y, colour, what) {
            const at = joystick.mapFromItem(segment(joystick, name), x, y)
            waitForPixel(joystick, at.x, at.y, colour, what)
        }

        function test_otherDirectionsWaitWhileOneIsHeld() {
            const joystick = make()
            const log = logActions(joystick)
            control(joystick).forceActiveFocus()
            keyPress(Qt.Key_Up)
            compare(joystick.holdable, false, "no segment latches while up is held")
            compare(segment(joystick, "right_button").holdable, false)
            keyPress(Qt.Key_Right)
            keyRelease(Qt.Key_Right)
            compare(log, [[0, 1]])
            keyRelease(Qt.Key_Up)
            compare(log, [[0, 1], [0, 2]])
            compare(joystick.holdable, true)
            compare(joystick.held_idx, -1)
        }

        function test_pointerPressAndRelease() {
            const joystick = make()
            const log = logActions(joystick)
            const down = segment(joystick, "bottom_button")
            mousePress(down, 7, 12, Qt.LeftButton)
            compare(log, [[2, 1]])
            compare(joystick.any_held, true)
            mouseRelease(down, 7, 12, Qt.LeftButton)
            compare(log, [[2, 1], [2, 2]])
        }

        function test_rightPressLatchesAndTheNextFrees() {
            const joystick = make()
            const log = logActions(joystick)
            const left = segment(joystick, "left_button")
            mouseMove(left, 6, 7)
            mouseClick(left, 6, 7, Qt.RightButton)
            compare(log, [[3, 1]])
            compare(left.held, true)
            mouseMove(root, 5, 5)
            tryVerify(() => !left.pointerOver)
            compareColour(left.shapeFillColor, joystick.joystick_border_color, "latched fill")
            waitForSegmentPixel(joystick, "left_button", 6, 7, joystick.joystick_border_color, "latched segment")
            mouseMove(left, 6, 7)
            mouseClick(left, 6, 7, Qt.RightButton)
            compare(log, [[3, 1], [3, 2]])
            compare(left.held, false)
            compare(joystick.any_held, false)
        }

        function test_leftClickOnALatchedSegmentFreesIt() {
            const joystick = make()
            const log = logActions(joystick)
            const left = segment(joystick, "left_button")
            mouseClick(left, 6, 7, Qt.RightButton)
            mousePress(left, 6, 7, Qt.LeftButton)
            compare(log, [[3, 1]], "no new press")
            mouseRelease(left, 6, 7, Qt.LeftButton)
            compare(log, [[3, 1], [3, 2]])
        }

        function test_noSecondLatch() {
            const joystick = make()
            const log = logActions(joystick)
            const left = segment(joystick, "left_button")
            const down = segment(joystick, "bottom_button")
            mouseClick(left, 6, 7, Qt.RightButton)
            mouseClick(down, 7, 12, Qt.RightButton)
            compare(log, [[3, 1]])
            compare(down.held, false)
            compare(left.held, true)
            compare(joystick.held_idx, 3)
        }

        function test_labels_data() {
            return [
                { tag: "numbered", props: { screenRow: 1 }, text: "5 ", visible: true, bold: false },
                { tag: "numbered, first row", props: {}, text: "6 ", visible: true, bold: false },
                { tag: "free channel", props: { joystickType: VtlCommonUi.Joystick.FreeChannel, joystick_id: 12 }, text: "13 ", visible: true, bold: false },
                { tag: "control", props: { joystickType: VtlCommonUi.Joystick.Control }, text: "≡", visible: true, bold: true },
                { tag: "menu", props: { joystickType: VtlCommonUi.Joystick.Menu }, text: "≡", visible: false, bold: false },
                { tag: "numbered, label hidden", props: { showLabel: false }, text: "6 ", visible: false, bold: false },
                { tag: "control, label hidden", props: { joystickType: VtlCommonUi.Joystick.Control, showLabel: false }, text: "≡", visible: false, bold: true },
                { tag: "outside the enumeration", props: { joystickType: 7 }, text: "≡", visible: true, bold: false }
            ]
        }
        function test_labels(data) {
            const joystick = make(data.props)
            const label = findChild(joystick, "label")
            compare(label.text, data.text)
            compare(label.visible, data.visible)
            compare(label.font.bold, data.bold)
            compare(label.horizontalAlignment, Text.AlignHCenter)
            fuzzyCompare(label.width, control(joystick).width, 0.5)
            verify(label.parent.y >= control(joystick).height + 2, "under the control")
        }

        function test_colours_data() {
            const rows = []
            for (const scheme of [1, 2]) {
                const schemeName = scheme === 1 ? "light" : "dark"
                rows.push({ tag: "menu, " + schemeName, scheme: scheme, type: VtlCommonUi.Joystick.Menu,
                            fill: "joystickMenuColor", border: "joystickMenuBorderColor" })
                rows.push({ tag: "control, " + schemeName, scheme: scheme, type: VtlCommonUi.Joystick.Control,
                            fill: "joystickControlColor", border: "joystickControlBorderColor" })
                rows.push({ tag: "free channel, " + schemeName, scheme: scheme, type: VtlCommonUi.Joystick.FreeChannel,
                            fill: "joystickFreeChannelColor", border: "joystickFreeChannelBorderColor" })
                rows.push({ tag: "numbered, " + schemeName, scheme: scheme, type: VtlCommonUi.Joystick.Numbered,
                            fill: "commonButtonColor", border: "commonButtonReleaseColor" })
                rows.push({ tag: "outside, " + schemeName, scheme: scheme, type: 9,
                            fill: "commonButtonColor", border: "commonButtonReleaseColor" })
            }
            return rows
        }
        function test_colours(data) {
            forceScheme(data.scheme)
            const joystick = make({ joystickType: data.type })
            const fill = VtlCommonUi.Style[data.fill]
            const border = VtlCommonUi.Style[data.border]
            compareColour(joystick.joystick_color, fill, "fill")
            compareColour(joystick.joystick_border_color, border, "border")
            compareColour(control(joystick).joystickColor, fill, "control's fill")
            compareColour(control(joystick).joystickBorderColor, border, "control's border")
            waitForSegmentPixel(joystick, "top_button", 7, 6, fill, "segment drawn")
        }

        function test_schemeSwitchRecolours() {
            forceScheme(1)
            const joystick = make({ joystickType: VtlCommonUi.Joystick.Control })
            compareColour(joystick.joystick_color, "#C9E7FF", "light")
            forceScheme(2)
            compareColour(joystick.joystick_color, "#3D464D", "dark")
            compareColour(joystick.joystick_border_color, "#51BBEA", "dark border")
        }
    }
}
