import QtQuick
import QtQuick.Shapes
import vastrel_common.gui as VtlCommonUi

// One direction segment of a joystick. The segment's ShapePath, placed
// inside by its user, takes shapeFillColor and shapeStrokeColor; only its
// filled area takes the pointer. A left press is momentary (_pressed, then
// _released when the press ends); a right press latches a holdable segment
// until the next right press or the end of a left press. A single tap of
// either button ends with _clicked after the release's signals.
Shape {
    id: root

    required property int idx
    property bool held: false
    property bool holdable: true
    property color fillColor: VtlCommonUi.Style.commonButtonColor
    property color borderColor: VtlCommonUi.Style.commonButtonPressColor
    readonly property bool pointerOver: hoverHandler.hovered
    readonly property bool pressed: left_button.pressed || right_button.pressed
    property color backColor: pointerOver ? (pressed ? Qt.darker(borderColor, 1.65) : borderColor)
                                          : (held ? borderColor : fillColor)
    property color shapeFillColor: backColor
    property color shapeStrokeColor: borderColor

    signal _clicked()
    signal _pressed()
    signal _released()

    function switchHeld() {
        setHeld(!isHeld())
    }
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

    containsMode: Shape.FillContains

    HoverHandler {
        id: hoverHandler
    }

    // A tap is reported when the press has ended: the handler announces the
    // tap before it clears `pressed`.
    TapHandler {
        id: left_button
        acceptedButtons: Qt.LeftButton
        property bool tapSeen: false
        onTapped: tapSeen = tapCount === 1
        onPressedChanged: {
            if (pressed) {
                tapSeen = false
                if (!root.isHeld())
                    root._pressed()
                return
            }
            root.setHeld(false)
            if (tapSeen) {
                tapSeen = false
                root._clicked()
            }
        }
    }

    TapHandler {
        id: right_button
        acceptedButtons: Qt.RightButton
        property bool tapSeen: false
        onTapped: tapSeen = tapCount === 1
        onPressedChanged: {
            if (pressed) {
                tapSeen = false
                root.switchHeld()
                return
            }
            if (tapSeen) {
                tapSeen = false
                root._clicked()
            }
        }
    }
}
