import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A horizontal audio level meter of one-decibel cells from bottomLimit to
// topLimit that light up to the level (green below 0 dB, yellow from 0 dB,
// red from +6 dB), with a dB scale under it. The left third of the width
// holds the cells up to -20 dB, the right two thirds the rest, so the range
// near 0 dB gets the most room. Meter and scale are also types of their own
// (CommonVolumeControlHorizontal.AudioLevelIndicator, .AudioLevelScale);
// they line up when they share width and x. Both keep 10 pixels free at each
// end, where the scale's outer labels reach past its outermost ticks.
//
// A new level only recolours the cells through bindings; the tick marks live
// on canvases that repaint only on a size change or when forced, so a level
// changing many times a second costs no painting.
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
        // Cell index of the first tick mark; 0: up to the next multiple of
        // tickmarksPerdB.
        property int firstTickmarkPadding: 0

        function forceRepaint() {
            tickmarks.forcePaint = true
            tickmarks.requestPaint()
        }

        // The colour of the cell for the decibel from `level` to level + 1.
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
                    objectName: "cell"
                    width: part.width / part.recCount
                    height: part.height
                    color: part.cellColor(part.startLevel + index)
                }
            }
        }

        Canvas {
            id: tickmarks
            objectName: "tickmarks"

            property bool forcePaint: false

            anchors.fill: parent
            antialiasing: false
            onPaint: {
                const ctx = getContext("2d")
                if (forcePaint) {
                    ctx.clearRect(0, 0, width, height)
                    forcePaint = false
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
        property int topLimit: 12       // within -20 to 12
        property int bottomLimit: -80   // within -80 to -20
        property color backgroundVolumeColor: VtlCommonUi.Style.colorGroup.highlightBaseGreen
        property color backgroundMidVolumeColor: Qt.lighter(VtlCommonUi.Style.colorGroup.lampYellow, 2.0)
        property color backgroundHighVolumeColor: VtlCommonUi.Style.colorGroup.highlightBaseRed
        property color volumeColor: VtlCommonUi.Style.colorGroup.lampGreen
        property color volumeMidColor: VtlCommonUi.Style.colorGroup.lampYellow
        property color volumeHighColor: VtlCommonUi.Style.colorGroup.lampRed
        property color borderColor: VtlCommonUi.Style.colorGroup.lampGreen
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
                recCount: 32 - (12 - indicator.topLimit)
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
                recCount: 60 - (80 + indicator.bottomLimit)
                startLevel: indicator.bottomLimit
                tickmarksPerdB: 5
                drawOverload: false
                firstTickmarkPadding: 0
                drawTickmarks: indicator.showTickmarks
            }

            Rectangle {
                objectName: "frame"
                x: 10
                width: indicator.width - 20
                height: indicator.indicatorHeight
                color: "transparent"
                border.width: indicator.borderWidth
                border.color: indicator.borderColor
            }
        }
    }

    // One part of a scale: a label and a tick per decibel step, of which only
    // those whose text the scale's width allows are shown. `levelScale` is the
    // AudioLevelScale it stands in.
    component AudioLevelScalePart: Rectangle {
        id: scalePart

        property Item levelScale
        property bool isWhite: false
        property int tickmarksCount: 0
        property int textStartValue: 12
        property int leftHorizontalMargin: 0
        property int rightHorizontalMargin: 0
        property int canvasWidth: 0
        property int valuesWidth: 0
        property bool rightPart: false
        readonly property var scaleList: [
            ["+12", " +9", " +6", " +3", "   0", " -3", " -6", " -9", "-12", "-15", "-20", "-40", "-60", "-80"],
            ["+12", " +6", "   0", " -6", "-12", "-20", "-40", "-60", "-80"]
        ]

        function forceRepaint() {
            scaleTicks.requestPaint()
        }

        function checkValue(value, list) {
            return list.indexOf(value) >= 0
        }

        function getStrFromScaleValue(value) {
            let text = ""
            if (value > -10 && value < 10)
                text += " "
            if (value === 0)
                text += "  "
            return text + (value > 0 ? "+" + value : String(value))
        }

        function calculateVisible(text) {
            return checkValue(text, scaleList[levelScale.width > 250 ? 0 : 1])
        }

        color: "transparent"

        Repeater {
            model: Math.max(scalePart.tickmarksCount + (scalePart.rightPart ? 1 : 0), 0)
            Text {
                objectName: "scaleLabel"
                x: index * scalePart.valuesWidth / scalePart.tickmarksCount
                height: scalePart.height
                text: scalePart.getStrFromScaleValue(scalePart.textStartValue + index)
                font.pixelSize: 11
                color: scalePart.isWhite ? scalePart.palette.highlightedText : scalePart.palette.text
                verticalAlignment: scalePart.levelScale.showTopTickmarks === scalePart.levelScale.showBottomTickmarks
                                   ? Text.AlignVCenter
                                   : scalePart.levelScale.showTopTickmarks ? Text.AlignBottom : Text.AlignTop
                visible: scalePart.calculateVisible(text)
            }
        }

        Canvas {
            id: scaleTicks
            objectName: "tickmarks"

            width: Math.max(scalePart.width, scalePart.canvasWidth + 1)
            height: scalePart.height
            antialiasing: false
            onPaint: {
                const ctx = getContext("2d")
                ctx.clearRect(0, 0, width, height)
                const s = scalePart.levelScale
                if (scalePart.tickmarksCount <= 0 || (!s.showTopTickmarks && !s.showBottomTickmarks))
                    return
                const h = height
                const both = s.showTopTickmarks && s.showBottomTickmarks
                const cell = (scalePart.canvasWidth - scalePart.leftHorizontalMargin
                              - scalePart.rightHorizontalMargin) / scalePart.tickmarksCount
                ctx.lineWidth = 1
                ctx.strokeStyle = scalePart.palette.mid
                ctx.beginPath()
                const tick = function(x) {
                    const px = Math.floor(x) + 0.5
                    if (s.showTopTickmarks) {
                        ctx.moveTo(px, 0)
                        ctx.lineTo(px, both ? h / 2 - s.textSpacing / 2 : h - s.textSpacing)
                    }
                    if (s.showBottomTickmarks) {
                        ctx.moveTo(px, both ? h / 2 + s.textSpacing / 2 : s.textSpacing)
                        ctx.lineTo(px, h)
                    }
                }
                tick(scalePart.leftHorizontalMargin)
                for (let k = 1; k <= scalePart.tickmarksCount; ++k) {
                    if (scalePart.calculateVisible(scalePart.getStrFromScaleValue(scalePart.textStartValue + k))
                            || (scalePart.rightPart && k === scalePart.tickmarksCount))
                        tick(scalePart.leftHorizontalMargin + k * cell)
                }
                ctx.stroke()
            }
        }
    }

    component AudioLevelScale: Item {
        id: levelScale

        property bool isWhite: false
        property bool showTopTickmarks: true
        property bool showBottomTickmarks: true
        readonly property int textSpacing: 16
        readonly property int tickmarksSpacing: 7
        property int topLimit: 12       // within -20 to 12
        property int bottomLimit: -80   // within -80 to -20

        implicitHeight: textSpacing + tickmarksSpacing * ((showTopTickmarks ? 1 : 0) + (showBottomTickmarks ? 1 : 0))
        height: implicitHeight
        function forceRepaint() {
            topScalePart.forceRepaint()
            bottomScalePart.forceRepaint()
        }

        onHeightChanged: if (height > 0) forceRepaint()
        // The shown labels, and so the ticks, depend on the width.
        onWidthChanged: forceRepaint()
        onShowTopTickmarksChanged: forceRepaint()
        onShowBottomTickmarksChanged: forceRepaint()

        Rectangle {
            anchors.fill: parent
            color: "transparent"

            AudioLevelScalePart {
                id: topScalePart
                objectName: "topScalePart"
                levelScale: levelScale
                x: levelScale.width / 3 - 10
                y: 0
                width: levelScale.width / 3 * 2 + 10
                height: levelScale.height
                canvasWidth: width - 10
                valuesWidth: width - 10 * 2 - 3
                tickmarksCount: levelScale.topLimit + 20
                textStartValue: -20
                leftHorizontalMargin: 10
                rightPart: true
                isWhite: levelScale.isWhite
            }

            AudioLevelScalePart {
                id: bottomScalePart
                objectName: "bottomScalePart"
                levelScale: levelScale
                x: 0
                y: 0
                width: levelScale.width / 3 - 10
                height: levelScale.height
                canvasWidth: levelScale.width / 3
                valuesWidth: width
                tickmarksCount: -20 - levelScale.bottomLimit
                textStartValue: levelScale.bottomLimit
                leftHorizontalMargin: 10
                rightPart: false
                isWhite: levelScale.isWhite
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AudioLevelIndicator {
            objectName: "levelIndicator"
            Layout.fillWidth: true
            showTickmarks: root.showIndicatorTickmarks
            audioLevel: root.inLevel
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
        }

        AudioLevelScale {
            objectName: "levelScale"
            Layout.fillWidth: true
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
            showTopTickmarks: root.showTopScaleTickmarks
            showBottomTickmarks: root.showBottomScaleTickmarks
        }
    }
}
