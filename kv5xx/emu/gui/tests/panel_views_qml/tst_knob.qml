import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi
import "../../../../../vastrel_common/gui/tests/panel_qml"

// The gain encoder under real mouse drags, right-button pushes and keys; its
// holder sends each action to the bridge, whose signal the test watches.
Item {
    id: root
    width: 300
    height: 300

    Component {
        id: encoderMaker
        Item {
            x: 50
            y: 50
            width: 100
            height: 100
            property alias encoder: encoder
            VtlCommonUi.EncoderControl {
                id: encoder
                anchors.fill: parent
                controlId: 5
                onJoystickAction: (btn_direction, btn_action) =>
                                  panelBridge.gainJoystickAction(panelBridge.deviceId, controlId, btn_direction,
                                                                 btn_action)
            }
        }
    }

    SignalSpy {
        id: gainSpy
        target: panelBridge
        signalName: "gainJoystickAction"
    }

    PanelTestCase {
        name: "Knob"

        function init() {
            gainSpy.clear()
        }

        function makeKnob() {
            const holder = createTemporaryObject(encoderMaker, root)
            verify(holder !== null)
            const knob = findChild(holder.encoder, "knob")
            verify(knob !== null)
            return knob
        }

        // The actions the bridge saw, as [direction, action].
        function actions() {
            const seen = []
            for (const args of gainSpy.signalArguments) {
                compare(args[0], "Test ID")
                compare(args[1], 5)
                seen.push([args[2], args[3]])
            }
            return seen
        }

        // The pixel at `degrees` (counter-clockwise from 3 o'clock) on a
        // circle of 20 pixels round the knob's centre.
        function at(knob, degrees) {
            const r = degrees * Math.PI / 180
            return Qt.point(Math.round(knob.width / 2 + 20 * Math.cos(r)),
                            Math.round(knob.height / 2 - 20 * Math.sin(r)))
        }

        // The knob's value with its handle towards `point`: 0 at 240 degrees
        // (bottom left), 1 at -60 (bottom right), growing clockwise.
        function valueAt(knob, point) {
            let a = Math.atan2(knob.height / 2 - point.y, point.x - knob.width / 2)
            if (a < -Math.PI / 2)
                a += 2 * Math.PI
            return Math.min(1, Math.max(0, (4 * Math.PI / 3 - a) / (5 * Math.PI / 3)))
        }

        // A left-button drag through the points at `angles`, one move each.
        // The knob is put at the start first, so that the press moves
        // nothing.
        function turn(knob, start, angles) {
            const p = at(knob, start)
            knob.value = valueAt(knob, p)
            mousePress(knob, p.x, p.y, Qt.LeftButton)
            for (const a of angles) {
                const q = at(knob, a)
                mouseMove(knob, q.x, q.y, -1, Qt.LeftButton)
            }
            const last = at(knob, angles[angles.length - 1])
            mouseRelease(knob, last.x, last.y, Qt.LeftButton)
        }

        function test_turns_data() {
            const clockwise = (from, steps) => Array.from({ length: steps }, (_, i) => from - 10 * (i + 1))
            const anticlockwise = (from, steps) => Array.from({ length: steps }, (_, i) => from + 10 * (i + 1))
            return [
                { tag: "nine moves", start: 80, angles: clockwise(80, 9), sent: [] },
                { tag: "forward", start: 80, angles: clockwise(80, 10), sent: [[0, 0]] },
                { tag: "back", start: -20, angles: anticlockwise(-20, 10), sent: [[2, 0]] },
                { tag: "twenty forward", start: 210, angles: clockwise(210, 20), sent: [[0, 0], [0, 0]] },
                { tag: "nine forward, one back", start: 80, angles: clockwise(80, 9).concat([0]), sent: [[2, 0]] },
                // The tenth move passes the seam at the bottom from the top
                // of the range to its bottom: still a forward turn.
                { tag: "forward wrap", start: 60, angles: clockwise(60, 9).concat([-110]), sent: [[0, 0]] },
                { tag: "back wrap", start: 150, angles: [160, 170, 180, 190, 200, 210, 220, 230, 235, 310],
                  sent: [[2, 0]] },
            ]
        }
        function test_turns(data) {
            const knob = makeKnob()
            turn(knob, data.start, data.angles)
            compare(actions(), data.sent)
        }

        function test_right_button_pushes_and_lets_go() {
            const knob = makeKnob()
            mousePress(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            compare(actions(), [[4, 1]])
            verify(knob.held)
            mouseRelease(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            compare(actions(), [[4, 1], [4, 2]])
            verify(!knob.held)
        }

        function test_keys_step_at_once_data() {
            return [
                { tag: "plus", key: Qt.Key_Plus, sent: [0, 0] },
                { tag: "minus", key: Qt.Key_Minus, sent: [2, 0] },
                { tag: "volume up", key: Qt.Key_VolumeUp, sent: [0, 0] },
                { tag: "volume down", key: Qt.Key_VolumeDown, sent: [2, 0] },
            ]
        }
        function test_keys_step_at_once(data) {
            const knob = makeKnob()
            knob.forceActiveFocus()
            const counter = knob.counter
            keyClick(data.key)
            compare(actions(), [data.sent])
            keyClick(data.key)
            compare(actions(), [data.sent, data.sent])
            compare(knob.counter, counter)
        }
    }
}
