import QtQuick
import QtQuick.Layouts

// A horizontal audio level meter of one-decibel cells from bottomLimit to
// topLimit that light up to the level (green below 0 dB, yellow from 0 dB,
// red from +6 dB). The left third of the width holds the cells up to -20 dB,
// the right two thirds the rest, so the range near 0 dB gets the most room.
// The meter is also a type of its own: CommonVolumeControlHorizontal.AudioLevelIndicator.
Item {
    id: root

    property int inLevel: -100
    property int topLimit: 12       // within -20 to 12
    property int bottomLimit: -80   // within -80 to -20
    property bool showIndicatorTickmarks: false
    property bool showTopScaleTickmarks: false
    property bool showBottomScaleTickmarks: false

    // One part of a meter: `recCount` cells from `startLevel` upwards and the
    // tick marks over them. `indicator` is the meter whose level, colours and
    // frame it reads.
    component IndicatorPart: Rectangle {
        id: part

        property Item indicator
        property int recCount: 0
        property int tickmarksPerdB: 3
        property int startLevel: -20
        property bool drawOverload: true
        property bool drawTickmarks: false
        property int firstTickmarkPadding: 0
        property bool repaintForced: false

        function forceRepaint() {
            repaintForced = true
            tickmarks.requestPaint()
        }

        function cellColor(level) {
            if (level >= indicator.audioLevel)
                return indicator.backgroundVolumeColor
            if (level >= 6)
                return drawOverload ? indicator.volumeHighColor : indicator.backgroundHighVolumeColor
            if (level >= 0)
                return drawOverload ? indicator.volumeMidColor : indicator.backgroundMidVolumeColor
            return indicator.volumeColor
        }

        onDrawTickmarksChanged: forceRepaint()

        Row {
            spacing: 0
            Repeater {
                model: Math.max(part.recCount, 0)
                Rectangle {
                    width: part.width / part.recCount
                    height: part.height
                    color: part.cellColor(part.startLevel + index)
                }
            }
        }

        Canvas {
            id: tickmarks
            anchors.fill: parent
            antialiasing: false
            onPaint: {
                const ctx = getContext("2d")
                if (part.repaintForced) {
                    ctx.clearRect(0, 0, width, height)
                    part.repaintForced = false
                }
                if (!part.drawTickmarks || part.recCount <= 0)
                    return
                ctx.lineWidth = part.indicator.borderWidth
                ctx.strokeStyle = part.indicator.borderColor
                const cell = width / part.recCount
                let padding = part.firstTickmarkPadding
                if (padding === 0) {
                    const rest = ((part.startLevel % part.tickmarksPerdB) + part.tickmarksPerdB) % part.tickmarksPerdB
                    padding = rest === 0 ? 0 : part.tickmarksPerdB - rest
                }
                ctx.beginPath()
                ctx.moveTo(0, 0)
                ctx.lineTo(0, height)
                for (let i = 0; i < part.recCount; ++i) {
                    if (i % part.tickmarksPerdB === padding) {
                        ctx.moveTo(i * cell, 0)
                        ctx.lineTo(i * cell, height)
                    }
                }
                ctx.stroke()
            }
        }
    }

    component AudioLevelIndicator: Item {
        id: indicator

        property bool showTickmarks: true
        property int audioLevel: -100
        property int indicatorHeight: 12
        property int topLimit: 12
        property int bottomLimit: -80
        property color backgroundVolumeColor: "#2E4A22"
        property color backgroundMidVolumeColor: Qt.lighter(volumeMidColor, 2.0)
        property color backgroundHighVolumeColor: "#7A2E2E"
        property color volumeColor: "#3AB500"
        property color volumeMidColor: "#F4DC00"
        property color volumeHighColor: "#FF5D5D"
        property color borderColor: volumeColor
        property int borderWidth: 1

        function forceRepaint() {
            topPart.forceRepaint()
            bottomPart.forceRepaint()
        }

        implicitHeight: indicatorHeight
        height: indicatorHeight
        onHeightChanged: if (height > 0) forceRepaint()

        Rectangle {
            anchors.fill: parent
            color: "transparent"

            IndicatorPart {
                id: topPart
                objectName: "topPart"
                indicator: indicator
                x: indicator.width / 3
                y: 0
                width: indicator.width / 3 * 2 - 10
                height: parent.height
                recCount: indicator.topLimit + 20
                startLevel: -20
                tickmarksPerdB: 3
                drawOverload: true
                firstTickmarkPadding: 2
                drawTickmarks: indicator.showTickmarks
            }

            IndicatorPart {
                id: bottomPart
                objectName: "bottomPart"
                indicator: indicator
                x: 10
                y: 0
                width: indicator.width / 3 - 10
                height: parent.height
                recCount: -20 - indicator.bottomLimit
                startLevel: indicator.bottomLimit
                tickmarksPerdB: 5
                drawOverload: false
                firstTickmarkPadding: 0
                drawTickmarks: indicator.showTickmarks
            }

            Rectangle {
                x: 10
                width: indicator.width - 20
                height: indicator.indicatorHeight
                color: "transparent"
                border.width: indicator.borderWidth
                border.color: indicator.borderColor
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AudioLevelIndicator {
            Layout.fillWidth: true
            showTickmarks: root.showIndicatorTickmarks
            audioLevel: root.inLevel
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
        }
    }
}
