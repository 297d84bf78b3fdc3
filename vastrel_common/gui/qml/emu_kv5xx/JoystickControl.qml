import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// Four arrow segments around an empty centre, drawn at 46 x 46 and scaled to
// the control's size. It only tells which direction went down or up (0 up,
// 1 right, 2 down, 3 left): every press and release of a segment, from the
// pointer or from the arrow keys while the control has the focus, is passed
// on unfiltered; the joystick that holds it decides what to report. The
// frame shows while the pointer is over the control or it has the focus.
Button {
    id: root

    property bool holdable: true
    property color joystickColor: VtlCommonUi.Style.commonButtonReleaseColor
    property color joystickBorderColor: VtlCommonUi.Style.commonButtonColor
    property bool selected: false

    signal action_pressed(int btn_direction)
    signal action_released(int btn_direction)

    implicitWidth: 46
    implicitHeight: 46
    transform: Scale {
        xScale: root.width / 46
        yScale: root.height / 46
    }

    text: ""
    icon.source: ""
    display: AbstractButton.IconOnly
    highlighted: hoverHandler.hovered || selected

    onFocusChanged: selected = focus

    // The arrow keys act as the segments' own signals, so the segments' hold
    // state stays as it is; auto-repeats pass like first presses.
    function segmentForKey(key) {
        switch (key) {
        case Qt.Key_Up:
            return top_button
        case Qt.Key_Right:
            return right_button
        case Qt.Key_Down:
            return bottom_button
        case Qt.Key_Left:
            return left_button
        }
        return null
    }
    Keys.onPressed: event => {
        const segment = segmentForKey(event.key)
        event.accepted = segment !== null
        if (segment)
            segment._pressed()
    }
    Keys.onReleased: event => {
        const segment = segmentForKey(event.key)
        event.accepted = segment !== null
        if (segment)
            segment._released()
    }

    HoverHandler {
        id: hoverHandler
    }

    background: Rectangle {
        objectName: "frame"
        width: root.implicitWidth
        height: root.implicitHeight
        color: "transparent"
        radius: 3
        border.width: 2
        border.color: root.highlighted ? root.joystickBorderColor : "transparent"
        opacity: root.enabled ? 1.0 : 0.3
    }

    // One segment button; its direction code is its idx. (An inline
    // component does not see this file's ids, so it is given the control.)
    component Segment: VtlCommonUi.JoystickButton {
        required property Item control
        fillColor: control.joystickColor
        borderColor: control.joystickBorderColor
        holdable: control.holdable
        on_Pressed: control.action_pressed(idx)
        on_Released: control.action_released(idx)
    }

    // The segments are laid out in the 46 x 46 units that the scale maps
    // onto the control.
    Item {
        width: 46
        height: 46

        Segment {
            id: top_button
            objectName: "top_button"
            control: root
            idx: 0
            width: 14
            height: 18
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            VtlCommonUi.JoystickUpperSegment {
                strokeColor: top_button.shapeStrokeColor
                fillColor: top_button.shapeFillColor
            }
        }
        Segment {
            id: right_button
            objectName: "right_button"
            control: root
            idx: 1
            width: 18
            height: 14
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            VtlCommonUi.JoystickRightSegment {
                strokeColor: right_button.shapeStrokeColor
                fillColor: right_button.shapeFillColor
            }
        }
        Segment {
            id: left_button
            objectName: "left_button"
            control: root
            idx: 3
            width: 18
            height: 14
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            VtlCommonUi.JoystickLeftSegment {
                strokeColor: left_button.shapeStrokeColor
                fillColor: left_button.shapeFillColor
            }
        }
        Segment {
            id: bottom_button
            objectName: "bottom_button"
            control: root
            idx: 2
            width: 14
            height: 18
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            VtlCommonUi.JoystickBottomSegment {
                strokeColor: bottom_button.shapeStrokeColor
                fillColor: bottom_button.shapeFillColor
            }
        }
    }
}
