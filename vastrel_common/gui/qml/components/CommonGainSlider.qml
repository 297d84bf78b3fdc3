import QtQuick
import QtQuick.Controls
import vastrel_common.gui

// A gain slider: whole steps, the wheel enabled, and a mark on the groove
// where the value 0 lies (or at the end nearest to 0 when 0 is outside the
// range). Its user gives the length; valueApplied() is the moment to commit.
CommonSlider {
    id: control

    // The span of a range that holds 0; 0 for an empty one.
    readonly property real zeroSpan: Math.abs(from) + to
    // Distance of the zero mark from the left and from the top of the groove,
    // in whole pixels (cut towards zero).
    readonly property int zeroWidth: from > 0 ? 0
                                   : to < 0 ? availableWidth
                                   : zeroSpan === 0 ? 0
                                   : Math.trunc(availableWidth * Math.abs(from) / zeroSpan)
    readonly property int zeroHeight: from > 0 ? availableHeight
                                    : to < 0 ? 0
                                    : zeroSpan === 0 ? 0
                                    : Math.trunc(availableHeight * to / zeroSpan - stripWidth / 2)

    wheelEnabled: true
    stepSize: 1
    implicitWidth: handle.implicitWidth
    implicitHeight: handle.implicitHeight

    background: CommonSlider.Groove {
        slider: control

        Rectangle {
            objectName: "zeroMark"
            x: control.horizontal ? control.zeroWidth : -control.stripWidth
            y: control.horizontal ? -control.stripWidth : control.zeroHeight
            width: control.horizontal ? 1 : 3 * control.stripWidth
            height: control.horizontal ? 3 * control.stripWidth : 1
            color: control.lightBackgroundColor
        }
    }
}
