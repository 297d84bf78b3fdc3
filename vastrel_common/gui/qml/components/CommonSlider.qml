import QtQuick
import QtQuick.Controls

// A thin slider with a value bubble. A run of value changes under the pointer
// shows the bubble and ends, 1500 ms after the last change, in one
// valueApplied(): the moment for the user to commit `value`. A change the
// user makes with the keys while the pointer is elsewhere is committed the
// same way (without the bubble), so a keyboard change is never lost; a value
// that comes from a binding commits only while the pointer rests on the
// slider, so a new value from the owner is not sent back to it.
Slider {
    id: control

    readonly property int stripWidth: 4
    property bool showTooltip: true
    property color lightBackgroundColor: palette.midlight
    property color darkBackgroundColor: palette.base
    property color textColor: palette.text
    property bool visibleTooltip: false

    signal valueApplied()

    // The groove and its filled part from `from` to the value; the gain
    // slider puts its zero mark into it.
    component Groove: Rectangle {
        // A CommonSlider; typed by its base so that the file need not name itself.
        required property Slider slider

        readonly property int stripWidth: slider.stripWidth
        readonly property color lightColor: slider.lightBackgroundColor
        readonly property color darkColor: slider.darkBackgroundColor

        x: slider.horizontal ? slider.leftPadding : slider.leftPadding - stripWidth / 2
        y: slider.horizontal ? slider.topPadding + (slider.availableHeight - stripWidth) / 2 : slider.topPadding
        width: slider.horizontal ? slider.availableWidth : stripWidth
        height: slider.horizontal ? stripWidth : slider.availableHeight
        color: slider.horizontal ? darkColor : lightColor

        Rectangle {
            objectName: "grooveFill"
            width: slider.horizontal ? slider.visualPosition * parent.width : parent.width
            height: slider.horizontal ? parent.height : slider.visualPosition * parent.height
            color: slider.horizontal ? parent.lightColor : parent.darkColor
        }
    }

    // Shows the bubble and restarts the commit timer while the pointer is
    // over the slider; otherwise it does nothing.
    function checkShowTooltip() {
        if (showTooltip && hovered) {
            visibleTooltip = true
            applyTimer.restart()
        }
    }

    hoverEnabled: true
    onValueChanged: checkShowTooltip()
    // moved() comes only from the user (mouse, wheel, keys), after the value
    // changed; under the pointer checkShowTooltip() has already run.
    onMoved: {
        if (showTooltip && !hovered)
            applyTimer.restart()
    }

    Timer {
        id: applyTimer
        objectName: "applyTimer"
        interval: 1500
        repeat: false
        running: false
        onTriggered: {
            control.visibleTooltip = false
            control.valueApplied()
        }
    }

    background: Groove {
        slider: control
    }

    handle: Rectangle {
        implicitWidth: control.horizontal ? control.stripWidth : 3 * control.stripWidth
        implicitHeight: control.horizontal ? 3 * control.stripWidth : control.stripWidth
        x: control.horizontal ? control.leftPadding + control.visualPosition * (control.availableWidth - width)
                              : control.leftPadding - 1.5 * control.stripWidth
        y: control.horizontal ? control.topPadding + control.availableHeight / 2 - height / 2
                              : control.topPadding + control.visualPosition * (control.availableHeight - height)
        color: control.lightBackgroundColor
    }

    Rectangle {
        id: bubble
        objectName: "valueBubble"
        width: 5 * control.stripWidth
        height: 5 * control.stripWidth
        radius: control.stripWidth
        x: control.handle.x + control.handle.width / 2 - width / 2
        y: control.handle.y - 2 - height
        color: control.lightBackgroundColor
        visible: control.visibleTooltip

        Text {
            objectName: "valueBubbleText"
            anchors.centerIn: parent
            text: String(control.value)
            color: control.textColor
        }
    }
}
