import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// The base of views that show one abonent's audio: vertical level meters
// (input and output, one or two channels each), a gain slider per direction,
// a dB scale, gain entry fields, a reset button and PFL buttons. It turns the
// abonent object into levels, gains and the channel layout, sends the user's
// gain changes back to it and shows an "Applied" banner when the abonent
// reports an applied gain. The building blocks are inline components that a
// derived view arranges; they read this component through the name `root`,
// so the derived view creates them in a document whose root object is the
// instance of this component with the id `root`.
//
// The abonent: any QObject with the properties valid, inVu, inVuStereoSecond,
// outVu, outVuStereoSecond (int, dB), inGain, outGain (real, dB), deviceType
// (Enums.DeviceType), audioIoMode (Enums.AudioIoMode), the signal
// gainApplied() and the methods setAndApplyInGain(gain) and
// setAndApplyOutGain(gain).
//
// Gains go to the abonent only from the user (a drag, a key, the gain field,
// reset()), one per 700 ms pause; a gain the abonent reports moves the slider
// and is never sent back to it.
Item {
    id: root

    enum ScaleType { Full = 0, Compact = 1 }

    property var abonent: null

    readonly property bool abonentLive: !!abonent && !!abonent.valid
    readonly property bool abonentGains: abonentLive && abonent.deviceType !== VtlCommonUi.Enums.DeviceType.DECT
    readonly property int audioIoMode: abonent ? abonent.audioIoMode : -1

    property int inLevel: abonentLive ? abonent.inVu : -100
    property int outLevel: abonentLive ? abonent.outVu : -100
    property int inLevelSecond: abonentLive ? abonent.inVuStereoSecond : -100
    property int outLevelSecond: abonentLive ? abonent.outVuStereoSecond : -100
    property real inGain: abonentGains ? abonent.inGain : 0
    property real outGain: abonentGains ? abonent.outGain : 0
    property bool stereo: !!abonent && [VtlCommonUi.Enums.AudioIoMode.StereoIo, VtlCommonUi.Enums.AudioIoMode.StereoIn,
                                        VtlCommonUi.Enums.AudioIoMode.StereoOut].indexOf(audioIoMode) >= 0
    property bool enableInput: !!abonent && [VtlCommonUi.Enums.AudioIoMode.Default, VtlCommonUi.Enums.AudioIoMode.MonoIo,
                                             VtlCommonUi.Enums.AudioIoMode.MonoIn, VtlCommonUi.Enums.AudioIoMode.StereoIo,
                                             VtlCommonUi.Enums.AudioIoMode.StereoIn].indexOf(audioIoMode) >= 0
    property bool enableOutput: !!abonent && [VtlCommonUi.Enums.AudioIoMode.Default, VtlCommonUi.Enums.AudioIoMode.MonoIo,
                                              VtlCommonUi.Enums.AudioIoMode.MonoOut, VtlCommonUi.Enums.AudioIoMode.StereoIo,
                                              VtlCommonUi.Enums.AudioIoMode.StereoOut].indexOf(audioIoMode) >= 0

    property int topLimit: 12        // within -20 to 12
    property int bottomLimit: -80    // within -80 to -20
    property bool showTickmarks: typeof appWindow !== "undefined" && !!appWindow && !!appWindow.generalSettings
                                 && !!appWindow.generalSettings.showAudioIndicatorTickmarks
    property bool enableInSlider: true
    property bool enableOutSlider: true
    readonly property int rowLayoutSpacing: 3
    readonly property int topHeight: 14
    property int footerHeight: 24
    readonly property int sliderTextWidth: 30

    property string bordersColor: palette.mid
    property string backgroundColor: palette.button
    property string volumeColor: "green"
    property string volumeMidColor: "yellow"
    property string volumeHighColor: "red"
    property string borderColor: palette.dark
    property string tickmarksColor: palette.midlight
    property string tickmarksTextColor: palette.text
    property string sliderTopColor: palette.mid
    property string sliderBottomColor: "green"

    // A one-decimal number rounded half away from zero. The small nudge
    // makes a decimal half that binary floating point holds just below .5
    // round as the decimal it stands for.
    function roundGain(value) {
        return Math.sign(value) * Math.round(Math.abs(value) * 10 + 1e-7) / 10
    }

    // The slider value of a gain: above -20 dB one dB takes 4.03125 units of
    // travel (the 129 units from -20 to about 109 stand for the meter's 32
    // upper decibels); from -80 to -20 value and gain are the same.
    function gainToSliderValue(gain) {
        return roundGain(gain > -20 ? (gain + 15.13) * 4.03125 : gain)
    }
    function sliderValueToGain(value) {
        return roundGain(value > -20 ? value / 4.03125 - 15.1 : value)
    }

    function calculateIndicatorWidth() {
        if (stereo)
            return 12
        if (enableInput && enableOutput)
            return 18
        return 22
    }

    // Shows the "Applied" banner until 1500 ms after the last call.
    function gainApplied() {
        appliedBanner.show()
    }

    Connections {
        target: root.abonent
        ignoreUnknownSignals: true
        function onGainApplied() { root.gainApplied() }
    }

    Rectangle {
        id: appliedBanner
        objectName: "appliedBanner"

        function show() {
            bannerTimer.restart()
            visible = true
        }

        x: 0
        y: 0
        z: 10
        width: root.width
        height: root.topHeight + 8
        border.width: 1
        border.color: root.palette.mid
        color: root.palette.base
        visible: false

        Text {
            anchors.centerIn: parent
            text: qsTr("Applied")
            color: root.palette.windowText
        }

        Timer {
            id: bannerTimer
            interval: 1500
            repeat: false
            onTriggered: appliedBanner.visible = false
        }
    }

    // The settings of one meter.
    component AudioLevelIndicatorBase: Item {
        property bool showTickmarks: true
        property int audioLevel: -100
        property int indicatorWidth: 12
        property int topLimit: 12
        property int bottomLimit: -80
        property string backgroundColor: root.backgroundColor
        property string volumeColor: root.volumeColor
        property string volumeMidColor: root.volumeMidColor
        property string volumeHighColor: root.volumeHighColor
        property string borderColor: root.borderColor
        property int borderWidth: 1
        property bool checkZeroLevel: false

        implicitWidth: indicatorWidth
        width: indicatorWidth
    }

    // One part of a meter: `recCount` one-decibel cells from `startLevel`
    // downwards and, on a canvas over them, the tick marks and the zero line.
    // The cells recolour through bindings; the canvas paints only when asked.
    component IndicatorPart: Rectangle {
        id: part

        required property Item levelIndicatorBase
        property int part: 0
        property int recCount: 0
        property int tickmarksPerdB: 3
        property int startLevel: 12
        property bool drawOverload: true
        property bool drawTickmarks: false
        property bool drawFirstTickmark: false
        property bool checkZeroLevel: false

        function forceRepaint() {
            partCanvas.forsePaint = true
            partCanvas.requestPaint()
        }

        // The colour of the cell that stands for `level`.
        function cellColor(level) {
            const meter = levelIndicatorBase
            if (level > meter.audioLevel)
                return meter.backgroundColor
            if (level > 6)
                return drawOverload ? meter.volumeHighColor : meter.volumeColor
            if (level > 0)
                return drawOverload ? meter.volumeMidColor : meter.volumeColor
            return meter.volumeColor
        }

        color: "transparent"
        onDrawTickmarksChanged: forceRepaint()

        Column {
            spacing: 0
            Repeater {
                model: Math.max(part.recCount, 0)
                Rectangle {
                    objectName: "cell"
                    width: part.width
                    height: part.height / part.recCount
                    color: part.cellColor(part.startLevel - index)
                }
            }
        }

        Canvas {
            id: partCanvas
            objectName: "tickmarks"

            property bool forsePaint: false

            anchors.fill: parent
            antialiasing: false
            onPaint: {
                const ctx = getContext("2d")
                if (forsePaint) {
                    ctx.clearRect(0, 0, width, height)
                    forsePaint = false
                }
                if (part.recCount <= 0)
                    return
                const cell = height / part.recCount
                const meter = part.levelIndicatorBase
                ctx.strokeStyle = meter.borderColor
                if (part.checkZeroLevel && part.startLevel > 0) {
                    ctx.lineWidth = meter.borderWidth + 4
                    ctx.beginPath()
                    ctx.moveTo(0, cell * part.startLevel)
                    ctx.lineTo(width, cell * part.startLevel)
                    ctx.stroke()
                }
                if (!part.drawTickmarks)
                    return
                let padding = Math.abs(part.startLevel) % part.tickmarksPerdB
                if (part.startLevel < 0 && padding > 0)
                    padding = part.tickmarksPerdB - padding
                const first = padding === 0 && !part.drawFirstTickmark ? 1 : padding
                ctx.lineWidth = meter.borderWidth
                ctx.beginPath()
                for (let i = first; i < part.recCount; ++i) {
                    if (i % part.tickmarksPerdB === padding) {
                        ctx.moveTo(0, i * cell)
                        ctx.lineTo(width, i * cell)
                    }
                }
                ctx.stroke()
            }
        }
    }

    // One vertical meter: the upper range (topLimit down to -19 dB) in about
    // two thirds of the height, the lower (-20 dB down to bottomLimit) in the
    // rest, between margins of 10 above and below.
    component AudioLevelIndicator: AudioLevelIndicatorBase {
        id: meter

        function forceRepaint() {
            topPart.forceRepaint()
            bottomPart.forceRepaint()
        }

        onHeightChanged: if (height > 0) forceRepaint()

        Rectangle {
            anchors.fill: parent
            color: "transparent"

            IndicatorPart {
                id: topPart
                objectName: "topPart"
                levelIndicatorBase: meter
                y: 10
                width: meter.width
                height: Math.ceil(2 * meter.height / 3) - 10
                recCount: 32 - (12 - meter.topLimit)
                startLevel: meter.topLimit
                tickmarksPerdB: 3
                drawOverload: true
                drawTickmarks: meter.showTickmarks
                drawFirstTickmark: false
                checkZeroLevel: meter.checkZeroLevel
            }

            IndicatorPart {
                id: bottomPart
                objectName: "bottomPart"
                levelIndicatorBase: meter
                anchors.top: topPart.bottom
                width: meter.width
                height: Math.floor(meter.height / 3) - 10
                recCount: 60 - (80 + meter.bottomLimit)
                startLevel: -20
                tickmarksPerdB: 5
                drawOverload: false
                drawTickmarks: meter.showTickmarks
                drawFirstTickmark: true
                checkZeroLevel: false
            }

            Rectangle {
                objectName: "meterBorder"
                y: 10
                width: meter.indicatorWidth
                height: meter.height - 20
                color: "transparent"
                border.width: meter.borderWidth
                border.color: meter.borderColor
            }
        }
    }

    // A vertical gain slider. `gain` is the gain of the handle's position;
    // `abonentGain` is the gain the abonent reports, which the handle follows
    // without sending it back. setGain(gain) comes 700 ms after the user last
    // moved the handle (a drag, a key, the wheel, the gain field, reset()).
    component AudioLevelVSlider: Item {
        id: vslider

        property bool showTextField: false
        property real gain: 0.0
        property real abonentGain: 0.0
        property int topLimit: 12
        property int bottomLimit: -80
        property string sliderTopColor: root.sliderTopColor
        property string sliderBottomColor: root.sliderBottomColor
        // True while the handle is being moved to a gain of the abonent.
        property bool followingAbonent: false
        // Set once created: the slider's first value is no user's move.
        property bool ready: false

        signal setGain(gain: real)

        // The gain of -1.5 dB (55; 61 is 0 dB).
        function reset() {
            slider.value = 55
        }
        function calculateSliderValue(gain) {
            return root.gainToSliderValue(gain)
        }
        function updateGain(gain: real) {
            slider.value = calculateSliderValue(gain)
        }
        // Moves the handle to a gain the abonent reports; nothing is sent, and
        // a send still pending is dropped, since the abonent's report is newer.
        function followAbonent(gain: real) {
            followingAbonent = true
            updateGain(gain)
            followingAbonent = false
            sendTimer.stop()
        }

        width: 15
        onAbonentGainChanged: followAbonent(abonentGain)
        Component.onCompleted: {
            gain = root.sliderValueToGain(slider.value)
            followAbonent(abonentGain)
            ready = true
        }

        Timer {
            id: sendTimer
            objectName: "sendTimer"
            interval: 700
            repeat: false
            onTriggered: vslider.setGain(vslider.gain)
        }

        Slider {
            id: slider
            objectName: "gainSlider"

            anchors.fill: parent
            orientation: Qt.Vertical
            from: vslider.bottomLimit
            to: vslider.calculateSliderValue(vslider.topLimit)
            stepSize: 0.1
            value: 61
            enabled: vslider.enabled

            onValueChanged: {
                vslider.gain = root.sliderValueToGain(value)
                if (vslider.ready && !vslider.followingAbonent)
                    sendTimer.restart()
            }

            background: Rectangle {
                x: slider.leftPadding + slider.handle.implicitWidth / 2 - 2
                y: slider.topPadding
                width: 30
                height: slider.availableHeight
                color: "transparent"

                Rectangle {
                    objectName: "track"
                    x: 0
                    y: slider.handle.height / 2
                    width: 4
                    height: parent.height - slider.handle.height
                    color: vslider.sliderBottomColor

                    Rectangle {
                        width: parent.width
                        height: slider.visualPosition * parent.height
                        color: vslider.sliderTopColor
                    }
                }
            }

            handle: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.visualPosition * (slider.availableHeight - height)
                implicitWidth: 15
                implicitHeight: 20
                color: slider.pressed ? slider.palette.alternateBase : slider.palette.brightText
                border.color: slider.palette.mid

                Rectangle {
                    y: Math.floor(parent.height / 2)
                    width: 15
                    height: 1
                    color: slider.palette.mid
                }
            }
        }
    }

    // The gain entry of one slider: shows the slider's gain and applies what
    // the user types on Enter, on Return, on leaving the field and 1500 ms
    // after the last keystroke; an empty text is 0.0 dB, a text beyond
    // -80.0 to 12.0 the nearest end.
    component AudioLevelText: TextField {
        id: gainField

        property var audioSlider: null

        function gainText() {
            return audioSlider ? Number(audioSlider.gain).toLocaleString(Qt.locale(), "f", 1) : ""
        }

        function applyText() {
            if (!audioSlider)
                return
            applyTimer.stop()
            // Nothing typed: the field shows the slider's own gain, which
            // must not be applied again (it may be the abonent's).
            if (text !== gainText()) {
                let gain = 0.0
                let readable = true
                if (text.length > 0) {
                    try {
                        gain = Number.fromLocaleString(Qt.locale(), text)
                    } catch (e) {
                        readable = false
                    }
                }
                if (readable && !isNaN(gain))
                    audioSlider.updateGain(Math.min(12.0, Math.max(-80.0, gain)))
            }
            text = Qt.binding(gainText)
        }

        implicitWidth: 24
        padding: 3
        leftPadding: 3
        rightPadding: 3
        horizontalAlignment: TextInput.AlignHCenter
        color: palette.text
        text: gainText()
        validator: DoubleValidator {
            bottom: -80.0
            top: 12.0
            decimals: 1
            notation: DoubleValidator.StandardNotation
        }

        onTextEdited: applyTimer.restart()
        onActiveFocusChanged: if (!activeFocus) applyText()
        Keys.onReturnPressed: applyText()
        Keys.onEnterPressed: applyText()

        Timer {
            id: applyTimer
            interval: 1500
            repeat: false
            onTriggered: gainField.applyText()
        }

        background: Rectangle {
            radius: 3
            color: gainField.palette.base
            border.width: 1
            border.color: gainField.activeFocus ? gainField.palette.highlight : gainField.palette.mid
        }
    }

    // One half of a scale: a label and a mark per decibel, of which those
    // whose text the scale's list holds are shown. It reads the
    // AudioLevelScale it stands in (its parent's parent).
    component AudioLevelScalePart: Rectangle {
        id: scalePart

        readonly property Item levelScale: parent ? parent.parent : null
        property int tickmarksCount: 0
        property int textStartValue: 12
        property int topVerticalMargin: 10
        property int bottomVerticalMargin: 0
        property int canvasHeight: 0
        property int valuesHeight: 0
        property bool topPart: true
        readonly property var scaleList: [
            ["+12", "+9", "+6", "+3", "0", "-3", "-6", "-9", "-12", "-15", "-20", "-40", "-60", "-80"],
            ["+12", "+6", "0", "-6", "-12", "-15", "-20", "-40", "-60", "-80"]
        ]
        required property string tickmarksColor
        required property string textColor
        required property int type

        function forceRepaint() {
            scaleCanvas.requestPaint()
        }
        function checkValue(value, list) {
            return list.indexOf(value) >= 0
        }
        function getStrFromScaleValue(value) {
            return value > 0 ? "+" + value : String(value)
        }
        // A scale of 200 or less always uses the compact list.
        function calculateVisible(text) {
            if (!levelScale)
                return false
            return checkValue(text, scaleList[levelScale.height > 200 ? type : 1])
        }

        color: "transparent"

        Repeater {
            model: Math.max(scalePart.tickmarksCount + (scalePart.topPart ? 0 : 1), 0)
            Text {
                objectName: "scaleLabel"
                anchors.left: parent.left
                anchors.right: parent.right
                y: scalePart.valuesHeight / scalePart.tickmarksCount * index + 2
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 10
                color: scalePart.textColor
                text: scalePart.getStrFromScaleValue(scalePart.textStartValue - index)
                visible: scalePart.calculateVisible(text)
            }
        }

        Canvas {
            id: scaleCanvas
            objectName: "tickmarks"

            width: scalePart.width
            height: Math.max(scalePart.height, scalePart.canvasHeight + 1)
            antialiasing: false
            onPaint: {
                const ctx = getContext("2d")
                ctx.clearRect(0, 0, width, height)
                const s = scalePart.levelScale
                if (!s || scalePart.tickmarksCount <= 0)
                    return
                const w = s.width
                const cell = (scalePart.canvasHeight - scalePart.topVerticalMargin
                              - scalePart.bottomVerticalMargin) / scalePart.tickmarksCount
                ctx.lineWidth = 1
                ctx.strokeStyle = scalePart.tickmarksColor
                ctx.beginPath()
                for (let k = 0; k <= scalePart.tickmarksCount; ++k) {
                    const shown = k === 0
                            || scalePart.calculateVisible(scalePart.getStrFromScaleValue(scalePart.textStartValue - k))
                            || (!scalePart.topPart && k === scalePart.tickmarksCount)
                    if (!shown)
                        continue
                    const y = Math.floor(scalePart.topVerticalMargin + k * cell) + 0.5
                    if (s.showLeftTickmarks) {
                        ctx.moveTo(0, y)
                        ctx.lineTo(w / 2 - 11, y)
                    }
                    if (s.showRightTickmarks) {
                        ctx.moveTo(w / 2 + 11, y)
                        ctx.lineTo(w, y)
                    }
                }
                ctx.stroke()
            }
        }
    }

    // A dB scale beside meters of the same height and top: its marks stand
    // level with the meters' cell edges of the same decibel.
    component AudioLevelScale: Item {
        id: levelScale

        property int type: 0    // VolumeLevelsControlVerticalBase.ScaleType.Full
        property bool showNumbers: true
        property bool showAllTickmarks: false
        property bool showNumbersTickmarks: true
        property bool showLeftTickmarks: true
        property bool showRightTickmarks: true
        property int topLimit: 12
        property int bottomLimit: -80
        property string tickmarksColor: root.tickmarksColor
        property string textColor: root.tickmarksTextColor

        function forceRepaint() {
            topScalePart.forceRepaint()
            bottomScalePart.forceRepaint()
        }

        width: 36
        onHeightChanged: if (height > 0) forceRepaint()

        Rectangle {
            anchors.fill: parent
            color: "transparent"

            AudioLevelScalePart {
                id: topScalePart
                objectName: "topScalePart"
                y: 0
                width: levelScale.width
                height: 2 * levelScale.height / 3 - 10
                canvasHeight: 2 * levelScale.height / 3
                valuesHeight: height - 1
                tickmarksCount: 32 - (12 - levelScale.topLimit)
                textStartValue: levelScale.topLimit
                topPart: true
                tickmarksColor: levelScale.tickmarksColor
                textColor: levelScale.textColor
                type: levelScale.type
            }

            AudioLevelScalePart {
                id: bottomScalePart
                objectName: "bottomScalePart"
                y: topScalePart.height
                width: levelScale.width
                height: levelScale.height / 3 + 10
                canvasHeight: height
                valuesHeight: height - 20
                tickmarksCount: 60 - (80 + levelScale.bottomLimit)
                textStartValue: -20
                topVerticalMargin: 10
                bottomVerticalMargin: 10
                topPart: false
                tickmarksColor: levelScale.tickmarksColor
                textColor: levelScale.textColor
                type: levelScale.type
            }
        }
    }

    component ResetButton: VtlCommonUi.VtlCommon.IconButton {
        ToolTip.text: qsTr("Reset")
        icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/button_icons/12x12Reset.png"
        icon.height: 12
        padding: 0
        flat: true
    }

    component PflControlIconButton: VtlCommonUi.VtlCommon.IconButton {
        icon.width: 20
        icon.height: 20
        checkable: true
        palette.button: root.palette.button
    }

    // The input slider (outermost) and the input meters.
    component LeftInputRow: RowLayout {
        property alias sliderItem: inSlider

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignRight
        spacing: root.rowLayoutSpacing

        AudioLevelVSlider {
            id: inSlider
            objectName: "inSlider"
            Layout.fillHeight: true
            visible: root.enableInput && root.enableInSlider
            abonentGain: root.inGain
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
            onSetGain: gain => {
                if (root.abonentLive)
                    root.abonent.setAndApplyInGain(gain)
            }
        }
        AudioLevelIndicator {
            objectName: "inMeter"
            Layout.fillHeight: true
            showTickmarks: root.showTickmarks
            indicatorWidth: root.calculateIndicatorWidth()
            audioLevel: root.inLevel
            visible: root.enableInput
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
        }
        AudioLevelIndicator {
            objectName: "inMeterSecond"
            Layout.fillHeight: true
            showTickmarks: root.showTickmarks
            indicatorWidth: root.calculateIndicatorWidth()
            audioLevel: root.inLevelSecond
            visible: root.enableInput && root.stereo
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
        }
    }

    // The output meters and the output slider (outermost).
    component RightOutputRow: RowLayout {
        id: outputRow

        property alias sliderItem: outSlider

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignLeft
        spacing: root.rowLayoutSpacing

        AudioLevelIndicator {
            objectName: "outMeter"
            Layout.fillHeight: true
            showTickmarks: root.showTickmarks
            indicatorWidth: root.calculateIndicatorWidth()
            audioLevel: root.outLevel
            visible: root.enableOutput
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
        }
        AudioLevelIndicator {
            objectName: "outMeterSecond"
            Layout.fillHeight: true
            showTickmarks: root.showTickmarks
            indicatorWidth: root.calculateIndicatorWidth()
            audioLevel: root.outLevelSecond
            visible: root.enableOutput && root.stereo
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
        }
        AudioLevelVSlider {
            id: outSlider
            objectName: "outSlider"
            Layout.fillHeight: true
            visible: root.enableOutput && root.enableOutSlider
            enabled: outputRow.enabled
            abonentGain: root.outGain
            topLimit: root.topLimit
            bottomLimit: root.bottomLimit
            onSetGain: gain => {
                if (root.abonentLive)
                    root.abonent.setAndApplyOutGain(gain)
            }
        }
    }
}
