import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi
import "../../../../../vastrel_common/gui/tests/panel_qml"
import "../support/KnobTurns.js" as KnobTurns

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
        id: knobCase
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

        function test_turns_data() {
            const clockwise = (from, steps) => KnobTurns.moves(from, steps, true)
            const anticlockwise = (from, steps) => KnobTurns.moves(from, steps, false)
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
            KnobTurns.turn(knobCase, knob, data.start, data.angles)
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
