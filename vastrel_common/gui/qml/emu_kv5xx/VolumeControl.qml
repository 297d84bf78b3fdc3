import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// A panel's rotary knob without end stops: only the turning direction
// counts. Every tenth move of a left-button drag sends one step up (0) or
// down (2) by the direction of that move; a move of more than half the
// range passes the knob's seam and counts the other way round, as the turn
// that made it. The plus, minus and volume keys send a step at once. The
// right button pushes the knob (4, pressed) and lets it go (4, released).
Dial {
    id: root

    property int size: 60
    property real previousValue: stepSize
    property real counter: 0.1
    readonly property int increase_idx: 0x00
    readonly property int decrease_idx: 0x02
    readonly property int pressed_idx: 0x04
    readonly property int pressed_action: 0x01
    readonly property int released_action: 0x02
    property bool held: false

    signal action(int btn_direction, int btn_action)

    function isHeld() {
        return held
    }
    function setHeld(is_held) {
        held = is_held
        action(pressed_idx, held ? pressed_action : released_action)
    }
    function switchHeld() {
        setHeld(!isHeld())
    }

    width: size
    height: size
    stepSize: 0.1
    wrap: true

    // A press with either button gives the knob the keyboard, through the
    // focus scopes around it (the window's front loader is one), so that
    // the plus and minus keys then turn it.
    onPressedChanged: {
        if (pressed)
            forceActiveFocus(Qt.MouseFocusReason)
    }

    onMoved: {
        let direction = value - previousValue
        // Past the seam between the range's ends the value jumps by more
        // than half the range, against the turn.
        if (Math.abs(direction) > (to - from) / 2)
            direction = -direction
        counter += stepSize
        if (counter >= 10 * stepSize) {
            action(direction > 0 ? increase_idx : decrease_idx, 0x00)
            counter = stepSize
        }
        previousValue = value
    }

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_VolumeUp:
        case Qt.Key_Plus:
            action(increase_idx, 0x00)
            event.accepted = true
            break
        case Qt.Key_VolumeDown:
        case Qt.Key_Minus:
            action(decrease_idx, 0x00)
            event.accepted = true
            break
        default:
            event.accepted = false
        }
    }

    background: Rectangle {
        objectName: "knob"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: root.size
        height: root.size
        radius: root.size
        color: root.palette.button
        border.width: 2
        border.color: root.pressed || root.held ? root.palette.buttonText : root.palette.mid
        opacity: root.enabled ? 1.0 : 0.3

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            hoverEnabled: true
            propagateComposedEvents: true
            onPressed: {
                root.forceActiveFocus(Qt.MouseFocusReason)
                if (!root.isHeld())
                    root.setHeld(true)
            }
            onReleased: root.setHeld(false)
        }
    }

    handle: Rectangle {
        objectName: "handle"
        x: root.background.x + root.background.width / 2 - width / 2
        y: root.background.y + root.background.height / 2 - height / 2
        width: 14
        height: 14
        radius: 8
        color: "transparent"
        antialiasing: true
        border.width: 1
        border.color: root.pressed ? root.palette.buttonText : root.palette.mid
        opacity: root.enabled ? 1 : 0.3
        transform: [
            Translate {
                y: -Math.min(root.background.width, root.background.height) * 0.4 + root.handle.height / 2
            },
            Rotation {
                angle: root.angle
                origin.x: root.handle.width / 2
                origin.y: root.handle.height / 2
            }
        ]
    }
}
