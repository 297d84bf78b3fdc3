import QtQuick
import QtQuick.Controls
import QtTest
import vastrel_common.gui as VtlCommonUi

// The thin and the gain slider under real mouse, wheel and key events: the
// value bubble, the commit 1.5 s after the last change, and the zero mark.
Item {
    id: root
    width: 400
    height: 300

    property real boundValue: 0

    Component {
        id: gainSliderMaker
        VtlCommonUi.CommonGainSlider {
            x: 100; y: 100; width: 100; height: 30
            from: -40; to: 12
        }
    }
    Component {
        id: boundSliderMaker
        VtlCommonUi.CommonGainSlider {
            x: 100; y: 100; width: 100; height: 30
            from: -40; to: 12
            value: root.boundValue
        }
    }
    Component {
        id: thinSliderMaker
        VtlCommonUi.CommonSlider {
            x: 100; y: 100; width: 100; height: 30
            from: 0; to: 10; stepSize: 1
        }
    }

    ComponentTestCase {
        id: test
        name: "Sliders"

        function init() {
            mouseMove(root, 5, 5)
            root.boundValue = 0
        }

        function make(maker) {
            const slider = createTemporaryObject(maker, root)
            verify(slider !== null)
            return slider
        }

        function hover(slider) {
            mouseMove(slider, slider.width / 2, slider.height / 2)
            tryVerify(() => slider.hovered)
        }

        function wheelUp(slider) {
            mouseWheel(slider, slider.width / 2, slider.height / 2, 0, 120)
        }

        function test_hoveredWheelStepsShowTheBubbleAndApplyOnce() {
            const slider = make(gainSliderMaker)
            const applied = counter(slider, "valueApplied")
            const bubble = findChild(slider, "valueBubble")
            verify(bubble !== null)
            verify(!bubble.visible)
            hover(slider)

            const started = Date.now()
            for (let step = 1; step <= 3; ++step) {
                wheelUp(slider)
                compare(slider.value, step)
                verify(slider.visibleTooltip)
                verify(bubble.visible)
                compare(findChild(slider, "valueBubbleText").text, String(step))
                if (step < 3)
                    wait(300)
            }
            const lastChange = Date.now()
            verify(lastChange - started < 1000, "three steps within a second")
            compare(applied.value, 0)
            tryVerify(() => applied.value === 1, 5000)
            // The timer never fires early; a loaded machine only makes it later.
            verify(Date.now() - lastChange >= 1400, "applied " + (Date.now() - lastChange) + " ms after")
            compare(slider.value, 3)
            verify(!slider.visibleTooltip)
            wait(1800)
            compare(applied.value, 1, "one commit for the run of steps")
        }

        function test_leavingTheSliderDoesNotCutTheBubbleShort() {
            const slider = make(gainSliderMaker)
            const applied = counter(slider, "valueApplied")
            hover(slider)
            wheelUp(slider)
            mouseMove(root, 5, 5)
            tryVerify(() => !slider.hovered)
            verify(slider.visibleTooltip)
            tryVerify(() => applied.value === 1, 5000)
            verify(!slider.visibleTooltip)
        }

        // A key change with the pointer elsewhere is committed too (no
        // bubble), so a keyboard change is never lost.
        function test_keysWithThePointerElsewhereApplyLater() {
            const slider = make(gainSliderMaker)
            const applied = counter(slider, "valueApplied")
            slider.forceActiveFocus()
            verify(!slider.hovered)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            compare(slider.value, 2)
            verify(!slider.visibleTooltip)
            const lastChange = Date.now()
            tryVerify(() => applied.value === 1, 5000)
            verify(Date.now() - lastChange >= 1400)
            compare(slider.value, 2)
            wait(1800)
            compare(applied.value, 1)
        }

        function test_bindingChangesApplyOnlyUnderThePointer() {
            const slider = make(boundSliderMaker)
            const applied = counter(slider, "valueApplied")
            root.boundValue = -5
            compare(slider.value, -5)
            verify(!slider.visibleTooltip)
            wait(1800)
            compare(applied.value, 0, "a new value from the owner is not sent back")

            hover(slider)
            root.boundValue = 7
            verify(slider.visibleTooltip)
            tryVerify(() => applied.value === 1, 5000)
            compare(slider.value, 7)
        }

        function test_noCommitWithoutTooltip() {
            const slider = make(gainSliderMaker)
            slider.showTooltip = false
            const applied = counter(slider, "valueApplied")
            hover(slider)
            wheelUp(slider)
            compare(slider.value, 1)
            verify(!slider.visibleTooltip)
            mouseMove(root, 5, 5)
            slider.forceActiveFocus()
            keyClick(Qt.Key_Right)
            compare(slider.value, 2)
            wait(2000)
            compare(applied.value, 0)
        }

        // A drag commits once, 1.5 s after the handle last moved. (Qt's slider
        // keeps the handle where the pointer is but rounds the value to the
        // step.)
        function test_dragAppliesOnce() {
            const slider = make(thinSliderMaker)
            const applied = counter(slider, "valueApplied")
            const y = slider.height / 2
            mousePress(slider, slider.leftPadding + 1, y)
            mouseMove(slider, slider.width * 0.37, y, -1, Qt.LeftButton)
            mouseMove(slider, slider.width * 0.43, y, -1, Qt.LeftButton)
            verify(slider.pressed)
            mouseRelease(slider, slider.width * 0.43, y)
            compare(slider.value, 4)
            verify(slider.visibleTooltip)
            tryVerify(() => applied.value === 1, 5000)
            wait(1800)
            compare(applied.value, 1)
        }

        function test_zeroMark_data() {
            return [
                { tag: "horizontal -40..12 over 52", from: -40, to: 12, vertical: false, length: 52, expected: 40 },
                { tag: "horizontal -40..12 over 100", from: -40, to: 12, vertical: false, length: 100, expected: 76 },
                { tag: "horizontal 5..20", from: 5, to: 20, vertical: false, length: 52, expected: 0 },
                { tag: "horizontal -30..-5", from: -30, to: -5, vertical: false, length: 52, expected: 52 },
                { tag: "horizontal 0..0", from: 0, to: 0, vertical: false, length: 52, expected: 0 },
                { tag: "vertical -40..12 over 52", from: -40, to: 12, vertical: true, length: 52, expected: 10 },
                { tag: "vertical 5..20", from: 5, to: 20, vertical: true, length: 52, expected: 52 },
                { tag: "vertical -30..-5", from: -30, to: -5, vertical: true, length: 52, expected: 0 },
                { tag: "vertical 0..0", from: 0, to: 0, vertical: true, length: 52, expected: 0 },
            ]
        }
        function test_zeroMark(data) {
            const slider = make(gainSliderMaker)
            slider.padding = 0
            slider.orientation = data.vertical ? Qt.Vertical : Qt.Horizontal
            slider.from = data.from
            slider.to = data.to
            slider.width = data.vertical ? 12 : data.length
            slider.height = data.vertical ? data.length : 12
            const mark = findChild(slider, "zeroMark")
            verify(mark !== null)
            if (data.vertical) {
                compare(slider.zeroHeight, data.expected)
                compare(mark.y, data.expected)
                compare(mark.x, -slider.stripWidth)
                compare(mark.width, 12)
                compare(mark.height, 1)
            } else {
                compare(slider.zeroWidth, data.expected)
                compare(mark.x, data.expected)
                compare(mark.y, -slider.stripWidth)
                compare(mark.width, 1)
                compare(mark.height, 12)
            }
        }

        function test_grooveAndHandleSizes() {
            const slider = make(gainSliderMaker)
            compare(slider.implicitWidth, 4)
            compare(slider.implicitHeight, 12)
            compare(slider.handle.width, 4)
            compare(slider.handle.height, 12)
            slider.orientation = Qt.Vertical
            compare(slider.implicitWidth, 12)
            compare(slider.implicitHeight, 4)
            compare(slider.background.width, 4)
        }
    }
}
