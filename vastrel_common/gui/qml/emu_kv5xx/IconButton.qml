import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// An icon-only key whose background (`color`) shows a lamp when its user
// sets one. With useClick a short left tap is a click and the right button
// latches a holdable key; without it a short left tap is a press and a
// release and the right button does nothing. A left press held for 0.5 s
// presses a holdable key that is not latched.
Button {
    id: root

    property color color: VtlCommonUi.Style.commonButtonColor
    property color hoverColor: Qt.lighter(color, 1.25)
    property color pressColor: Qt.lighter(color, 1.75)
    property color pressColorPressed: Qt.darker(hoverColor, 1.1)
    property bool held: false
    property bool holdable: false
    property bool useClick: true
    // A single left tap was seen during the current press.
    property bool clicked: false

    readonly property bool pointerOver: hoverHandler.hovered
    readonly property bool keyPressed: left_button.pressed || right_button.pressed

    signal _clicked()
    signal _pressed()
    signal _released()

    function isHeld() {
        return held
    }
    function setHeld(is_held) {
        held = holdable && is_held
        if (held)
            _pressed()
        else
            _released()
    }
    function switchHeld() {
        if (holdable)
            setHeld(!isHeld())
    }

    display: AbstractButton.IconOnly
    icon.color: "transparent"
    icon.height: 24
    hoverEnabled: true

    ToolTip.visible: hoverHandler.hovered && ToolTip.text !== ""
    ToolTip.delay: Qt.styleHints.mousePressAndHoldInterval
    ToolTip.timeout: 900

    TapHandler {
        id: left_button
        acceptedButtons: Qt.LeftButton
        longPressThreshold: 0.5

        onTapped: {
            if (tapCount !== 1)
                return
            if (root.useClick) {
                root.clicked = true
                root._clicked()
            } else {
                root._pressed()
            }
        }
        onLongPressed: {
            if (root.holdable && !root.isHeld())
                root._pressed()
        }
        // The handler announces a tap before it clears `pressed`, so a tap
        // of this press is known here.
        onPressedChanged: {
            if (pressed)
                return
            if (!root.useClick)
                root.setHeld(false)
            else if (!root.clicked && root.holdable)
                root.setHeld(false)
            root.clicked = false
        }
    }

    TapHandler {
        id: right_button
        acceptedButtons: Qt.RightButton
        enabled: root.useClick

        onPressedChanged: {
            if (pressed)
                root.switchHeld()
        }
        onTapped: {
            if (tapCount === 1)
                root._clicked()
        }
    }

    HoverHandler {
        id: hoverHandler
    }

    background: VtlCommonUi.KeyFace {
        id: backgroundRect
        objectName: "background"
        keyEnabled: root.enabled
        color: root.pointerOver ? (root.keyPressed ? root.pressColor : root.held ? root.pressColorPressed : root.hoverColor)
                                : (root.held ? root.pressColor : root.color)
    }
}
