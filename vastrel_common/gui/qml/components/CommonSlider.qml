import QtQuick
import QtQuick.Controls

// A thin slider with a value bubble. A run of value changes under the pointer
// shows the bubble and ends, 1500 ms after the last change, in one
// valueApplied(): the moment for the user to commit `value`.
Slider {
    id: control

    readonly property int stripWidth: 4
    property bool showTooltip: true
    property color lightBackgroundColor: palette.midlight
    property color darkBackgroundColor: palette.base
    property color textColor: palette.text
    property bool visibleTooltip: false

    signal valueApplied()

    // Shows the bubble and restarts the commit timer, only while the pointer
    // is over the slider: values set by bindings or keys alone commit nothing.
    function checkShowTooltip() {
        if (showTooltip && hovered) {
            visibleTooltip = true
            applyTimer.restart()
        }
    }

    hoverEnabled: true
    onValueChanged: checkShowTooltip()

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

    background: Rectangle {
        x: control.horizontal ? control.leftPadding : control.leftPadding - control.stripWidth / 2
        y: control.horizontal ? control.topPadding + (control.availableHeight - control.stripWidth) / 2
                              : control.topPadding
        width: control.horizontal ? control.availableWidth : control.stripWidth
        height: control.horizontal ? control.stripWidth : control.availableHeight
        color: control.horizontal ? control.darkBackgroundColor : control.lightBackgroundColor

        Rectangle {
            width: control.horizontal ? control.visualPosition * parent.width : parent.width
            height: control.horizontal ? parent.height : control.visualPosition * parent.height
            color: control.horizontal ? control.lightBackgroundColor : control.darkBackgroundColor
        }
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
        width: 5 * control.stripWidth
        height: 5 * control.stripWidth
        radius: control.stripWidth
        x: control.handle.x + control.handle.width / 2 - width / 2
        y: control.handle.y - 2 - height
        color: control.lightBackgroundColor
        visible: control.visibleTooltip

        Text {
            anchors.centerIn: parent
            text: String(control.value)
            color: control.textColor
        }
    }
}
