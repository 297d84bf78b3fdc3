import QtQuick
import QtQuick.Controls
import QtTest
import vastrel_common.gui as VtlCommonUi

// The vertical volume and level control in a derived view with a fake
// abonent: the slider's gains, what is sent to the abonent and when, the gain
// field, the meters' cells, the layout by channel mode and the banner.
Item {
    id: page
    width: 400
    height: 400

    Component {
        id: abonentMaker
        FakeAbonent {}
    }
    Component {
        id: viewMaker
        VerticalView { x: 10; y: 10 }
    }

    ComponentTestCase {
        id: test
        name: "VerticalLevels"

        property var abonent
        property var view

        function init() {
            abonent = createTemporaryObject(abonentMaker, page)
            view = createTemporaryObject(viewMaker, page, { abonent: abonent })
            verify(view !== null)
            waitForRendering(view)
        }

        function slider(which) {
            return findChild(which || view.inSlider, "gainSlider")
        }
        // Moves the input slider by `steps` Up (positive) or Down key presses.
        function keySteps(steps, which) {
            slider(which).forceActiveFocus()
            for (let i = 0; i < Math.abs(steps); ++i)
                keyClick(steps > 0 ? Qt.Key_Up : Qt.Key_Down)
        }
        function typeInto(field, text) {
            mouseClick(field)
            tryVerify(() => field.activeFocus)
            keySequence(StandardKey.SelectAll)
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
        }

        function test_newSliderResetAndOneStep() {
            view.abonent = null
            compare(slider().value, 61)
            compare(view.inSlider.gain, 0.0)
            view.inSlider.reset()
            compare(slider().value, 55)
            compare(view.inSlider.gain, -1.5)
            view.inSlider.updateGain(0)
            compare(slider().value, 61)
            keySteps(1)
            fuzzyCompare(slider().value, 61.1, 1e-9)
            compare(view.inSlider.gain, 0.1)
        }

        function test_roundsHalfAwayFromZero_data() {
            return [
                { tag: "0.05", value: 0.05, expected: 0.1 },
                { tag: "-0.05", value: -0.05, expected: -0.1 },
                { tag: "0.25", value: 0.25, expected: 0.3 },
                { tag: "-0.25", value: -0.25, expected: -0.3 },
                { tag: "-19.85", value: -19.85, expected: -19.9 },
                { tag: "0.04", value: 0.04, expected: 0.0 },
                { tag: "-1.449", value: -1.449, expected: -1.4 },
            ]
        }
        function test_roundsHalfAwayFromZero(data) {
            compare(view.roundGain(data.value), data.expected)
        }

        function test_valueAndGainPairs_data() {
            return [
                { tag: "12", gain: 12, value: 109.4 },
                { tag: "6", gain: 6, value: 85.2 },
                { tag: "0", gain: 0, value: 61.0 },
                { tag: "-6", gain: -6, value: 36.8 },
                { tag: "-15", gain: -15, value: 0.5 },
                { tag: "-19.9", gain: -19.9, value: -19.2 },
                { tag: "-20", gain: -20, value: -20 },
                { tag: "-80", gain: -80, value: -80 },
            ]
        }
        function test_valueAndGainPairs(data) {
            compare(view.inSlider.calculateSliderValue(data.gain), data.value)
            compare(view.sliderValueToGain(data.value), data.gain)
        }

        function test_everyGainSurvivesTheRoundTrip() {
            for (let tenth = -800; tenth <= 120; ++tenth) {
                const gain = tenth / 10
                const back = view.sliderValueToGain(view.gainToSliderValue(gain))
                verify(Math.abs(back - gain) < 1e-9, gain + " came back as " + back)
            }
            for (const value of [-19.9, -19.8, -19.7, -19.6])
                compare(view.sliderValueToGain(value), -20.0)
        }

        function test_sendsOnce700MsAfterTheLastMove() {
            keySteps(3)
            fuzzyCompare(slider().value, 61.3, 1e-9)
            const lastMove = Date.now()
            wait(300)
            compare(abonent.inSent.length, 0)
            tryVerify(() => abonent.inSent.length === 1, 3000)
            verify(Date.now() - lastMove >= 650)
            compare(abonent.inSent[0], 0.1)
            wait(1000)
            compare(abonent.inSent.length, 1)
            compare(abonent.outSent.length, 0)

            keySteps(-2, view.outSlider)
            tryVerify(() => abonent.outSent.length === 1, 3000)
            compare(abonent.outSent[0], view.sliderValueToGain(60.8))
        }

        function test_nothingSentWithoutAValidAbonent() {
            abonent.valid = false
            keySteps(2)
            wait(1500)
            compare(abonent.inSent.length, 0)
            view.abonent = null
            keySteps(2)
            wait(1500)
            compare(abonent.inSent.length, 0)
        }

        // A gain the abonent reports moves the handle and is never sent back,
        // and it drops a send still pending.
        function test_abonentGainsAreNotSentBack() {
            abonent.inGain = -6
            compare(slider().value, 36.8)
            compare(view.inSlider.gain, -6)
            abonent.inGain = 3.3
            compare(view.inSlider.gain, 3.3)
            keySteps(1)
            abonent.outGain = -20.5
            compare(view.outSlider.gain, -20.5)
            abonent.inGain = 1
            wait(1500)
            compare(abonent.inSent.length, 0)
            compare(abonent.outSent.length, 0)
            // The gain field shows the abonent's gain; leaving it applies nothing.
            compare(view.inField.text, Number(1).toLocaleString(Qt.locale(), "f", 1))
            mouseClick(view.inField)
            slider().forceActiveFocus()
            wait(1800)
            compare(abonent.inSent.length, 0)
        }

        function test_dectAndInvalidAbonentsReadZeroGains() {
            abonent.inGain = -6
            abonent.deviceType = VtlCommonUi.Enums.DeviceType.DECT
            compare(view.inGain, 0)
            compare(view.inSlider.gain, 0)
            abonent.deviceType = VtlCommonUi.Enums.DeviceType.KV530
            compare(view.inGain, -6)
            abonent.valid = false
            compare(view.inGain, 0)
            compare(view.inLevel, -100)
        }

        function test_gainField_data() {
            return [
                { tag: "empty", text: "", gain: 0.0 },
                { tag: "-95", text: "-95", gain: -80.0 },
                { tag: "13", text: "13", gain: 12.0 },
                { tag: "-7.5", text: Number(-7.5).toLocaleString(Qt.locale(), "f", 1), gain: -7.5 },
            ]
        }
        function test_gainField(data) {
            abonent.inGain = -10
            compare(view.inSlider.gain, -10)
            typeInto(view.inField, data.text)
            keyClick(Qt.Key_Return)
            compare(view.inSlider.gain, data.gain)
            compare(view.inField.text, Number(data.gain).toLocaleString(Qt.locale(), "f", 1))
            tryVerify(() => abonent.inSent.length === 1, 3000)
            compare(abonent.inSent[0], data.gain)
            wait(2000)
            compare(abonent.inSent.length, 1, "one send for one text")
        }

        function test_gainFieldAppliesAfterAPause() {
            typeInto(view.inField, "-3")
            const typed = Date.now()
            wait(1000)
            compare(view.inSlider.gain, 0)
            tryCompare(view.inSlider, "gain", -3, 3000)
            verify(Date.now() - typed >= 1400)
            tryVerify(() => abonent.inSent.length === 1, 3000)
            compare(abonent.inSent[0], -3)
        }

        function test_meterCells_data() {
            return [
                { tag: "level 6", level: 6 },
                { tag: "level 7", level: 7 },
                { tag: "level -100", level: -100 },
                { tag: "level 12", level: 12 },
            ]
        }
        function test_meterCells(data) {
            abonent.inVu = data.level
            const meter = findChild(view, "inMeter")
            const topPart = findChild(meter, "topPart")
            const bottomPart = findChild(meter, "bottomPart")
            compare(findAll(topPart, "cell").length, 32)
            compare(findAll(bottomPart, "cell").length, 60)
            for (let level = 12; level >= -79; --level) {
                const part = level > -20 ? topPart : bottomPart
                const expected = level > data.level ? view.backgroundColor
                               : level > 6 ? view.volumeHighColor
                               : level > 0 ? view.volumeMidColor
                               : view.volumeColor
                verify(Qt.colorEqual(part.cellColor(level), expected), level + " dB at level " + data.level)
            }
        }

        function test_layoutByChannelMode_data() {
            const m = VtlCommonUi.Enums.AudioIoMode
            return [
                { tag: "Default", mode: m.Default, inp: true, out: true, stereo: false, width: 18 },
                { tag: "MonoIn", mode: m.MonoIn, inp: true, out: false, stereo: false, width: 22 },
                { tag: "MonoOut", mode: m.MonoOut, inp: false, out: true, stereo: false, width: 22 },
                { tag: "StereoIo", mode: m.StereoIo, inp: true, out: true, stereo: true, width: 12 },
                { tag: "StereoIn", mode: m.StereoIn, inp: true, out: false, stereo: true, width: 12 },
                { tag: "StereoOut", mode: m.StereoOut, inp: false, out: true, stereo: true, width: 12 },
            ]
        }
        function test_layoutByChannelMode(data) {
            abonent.audioIoMode = data.mode
            compare(view.calculateIndicatorWidth(), data.width)
            compare(findChild(view, "inMeter").visible, data.inp)
            compare(findChild(view, "inMeterSecond").visible, data.inp && data.stereo)
            compare(findChild(view, "outMeter").visible, data.out)
            compare(findChild(view, "outMeterSecond").visible, data.out && data.stereo)
            compare(view.inSlider.visible, data.inp)
            compare(view.outSlider.visible, data.out)
            if (data.inp)
                compare(findChild(view, "inMeter").width, data.width)
        }

        function test_noAbonentShowsNothing() {
            view.abonent = null
            verify(!findChild(view, "inMeter").visible)
            verify(!findChild(view, "outMeter").visible)
            verify(!view.inSlider.visible)
            compare(view.calculateIndicatorWidth(), 22)
        }

        function test_bannerStaysUntil1500MsAfterTheLastApply() {
            const banner = findChild(view, "appliedBanner")
            verify(!banner.visible)
            abonent.gainApplied()
            verify(banner.visible)
            wait(1000)
            abonent.gainApplied()
            wait(1000)
            verify(banner.visible, "still shown 1 s after the second")
            tryVerify(() => !banner.visible, 3000)
        }

        function test_scaleLabelsByHeight() {
            const scale = view.looseScaleItem
            const shown = function() {
                const texts = []
                for (const name of ["topScalePart", "bottomScalePart"])
                    for (const label of findAll(findChild(scale, name), "scaleLabel"))
                        if (label.visible)
                            texts.push(label.text)
                return texts
            }
            scale.height = 201
            compare(shown(), ["+12", "+9", "+6", "+3", "0", "-3", "-6", "-9", "-12", "-15", "-20", "-40", "-60", "-80"])
            scale.height = 200
            compare(shown(), ["+12", "+6", "0", "-6", "-12", "-15", "-20", "-40", "-60", "-80"])
        }

        function test_resetButtonAndRussianTexts() {
            keySteps(5)
            mouseClick(view.resetButton)
            compare(view.inSlider.gain, -1.5)
            tryVerify(() => abonent.inSent.length === 1, 3000)
            compare(abonent.inSent[0], -1.5)
            compare(view.resetButton.ToolTip.text, "Reset")
            verify(catalogue.install(":/vastrel/common/translations/ru_RU.qm"))
            compare(view.resetButton.ToolTip.text, "Сбросить")
            abonent.gainApplied()
            const banner = findChild(view, "appliedBanner")
            compare(banner.children[0].text, "Установлено")
            catalogue.remove()
        }
    }
}
