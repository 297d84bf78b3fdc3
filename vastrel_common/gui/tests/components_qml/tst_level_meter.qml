import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi

// The horizontal level meter and its scale: cell geometry and colours as
// drawn, the labels by width, and no canvas painted for new levels.
Item {
    id: root
    width: 600
    height: 300

    // The status area's meter of the emulator window.
    Component {
        id: statusMeterMaker
        VtlCommonUi.CommonVolumeControlHorizontal.AudioLevelIndicator {
            x: 20; y: 20
            width: 100
            indicatorHeight: 10
            topLimit: 12
            bottomLimit: -40
            showTickmarks: false
        }
    }
    Component {
        id: scaleMaker
        VtlCommonUi.CommonVolumeControlHorizontal.AudioLevelScale { x: 20; y: 20 }
    }
    Component {
        id: controlMaker
        VtlCommonUi.CommonVolumeControlHorizontal {
            x: 20; y: 20; width: 400; height: 60
            showIndicatorTickmarks: true
            showTopScaleTickmarks: true
            showBottomScaleTickmarks: true
        }
    }

    ComponentTestCase {
        id: test
        name: "LevelMeter"

        function make(maker, props) {
            const object = createTemporaryObject(maker, root, props || {})
            verify(object !== null)
            return object
        }

        // The cells of both parts, left to right, with their level and left
        // and right edges in the meter's coordinates.
        function cells(meter) {
            const result = []
            for (const partName of ["bottomPart", "topPart"]) {
                const part = findChild(meter, partName)
                const partCells = findAll(part, "cell")
                for (let i = 0; i < partCells.length; ++i) {
                    const left = partCells[i].mapToItem(meter, 0, 0).x
                    result.push({ level: part.startLevel + i, left: left, right: left + partCells[i].width,
                                  part: part })
                }
            }
            return result
        }

        function test_statusMeterCells() {
            const meter = make(statusMeterMaker)
            waitForRendering(meter)
            const bottom = findChild(meter, "bottomPart")
            const top = findChild(meter, "topPart")
            const bottomCells = findAll(bottom, "cell")
            const topCells = findAll(top, "cell")
            compare(bottomCells.length, 20)
            compare(topCells.length, 32)
            fuzzyCompare(bottomCells[0].mapToItem(meter, 0, 0).x, 10, 0.01)
            fuzzyCompare(bottomCells[19].mapToItem(meter, bottomCells[19].width, 0).x, 33.33, 0.01)
            fuzzyCompare(topCells[0].mapToItem(meter, 0, 0).x, 33.33, 0.01)
            fuzzyCompare(topCells[31].mapToItem(meter, topCells[31].width, 0).x, 90, 0.01)
            const frame = findChild(meter, "frame")
            compare(frame.x, 10)
            compare(frame.width, 80)
        }

        function test_statusMeterColoursAsDrawn_data() {
            return [
                { tag: "level -100 lights none", level: -100 },
                { tag: "level 0 lights below 0 dB", level: 0 },
                { tag: "level 1 lights 0 dB yellow", level: 1 },
                { tag: "level 7 lights +6 dB red", level: 7 },
                { tag: "level 12 lights all", level: 12 },
            ]
        }
        function test_statusMeterColoursAsDrawn(data) {
            const meter = make(statusMeterMaker)
            meter.audioLevel = data.level
            waitForRendering(meter)
            const image = grabImage(meter)
            const all = cells(meter)
            compare(all.length, 52)
            for (const cell of all) {
                const expected = cell.level >= data.level ? meter.backgroundVolumeColor
                               : cell.level >= 6 ? meter.volumeHighColor
                               : cell.level >= 0 ? meter.volumeMidColor
                               : meter.volumeColor
                // The pixel whose centre lies in the middle of the cell; the
                // frame's lines cover the outermost pixels.
                const x = Math.floor((cell.left + cell.right) / 2)
                if (x === 10 || x === 89)
                    verify(Qt.colorEqual(cell.part.cellColor(cell.level), expected), "cell " + cell.level + " dB")
                else
                    compareImagePixel(image, x, 5, expected, "cell " + cell.level + " dB")
            }
        }

        // The colours the tests above rely on are those of the style.
        function test_defaultColoursComeFromTheStyle() {
            const meter = make(statusMeterMaker)
            const group = VtlCommonUi.Style.colorGroup
            verify(Qt.colorEqual(meter.volumeColor, group.lampGreen))
            verify(Qt.colorEqual(meter.volumeMidColor, group.lampYellow))
            verify(Qt.colorEqual(meter.volumeHighColor, group.lampRed))
            verify(Qt.colorEqual(meter.backgroundVolumeColor, group.highlightBaseGreen))
            verify(!Qt.colorEqual(meter.volumeColor, meter.backgroundVolumeColor))
        }

        function visibleLabels(scale) {
            const texts = []
            for (const partName of ["bottomScalePart", "topScalePart"]) {
                for (const label of findAll(findChild(scale, partName), "scaleLabel")) {
                    if (label.visible)
                        texts.push(label.text)
                }
            }
            return texts
        }

        function test_scaleLabelsByWidth_data() {
            return [
                { tag: "251 wide", width: 251, expected: ["-80", "-60", "-40", "-20", "-15", "-12", " -9", " -6", " -3",
                                                         "   0", " +3", " +6", " +9", "+12"] },
                { tag: "250 wide", width: 250, expected: ["-80", "-60", "-40", "-20", "-12", " -6", "   0", " +6", "+12"] },
            ]
        }
        function test_scaleLabelsByWidth(data) {
            const scale = make(scaleMaker, { width: data.width })
            compare(visibleLabels(scale), data.expected)
        }

        function test_scaleHeightAndLabelPlace() {
            const scale = make(scaleMaker, { width: 300, showTopTickmarks: false })
            compare(scale.height, 23)
            const label = findAll(findChild(scale, "topScalePart"), "scaleLabel")[0]
            compare(label.verticalAlignment, Text.AlignTop)
            scale.showBottomTickmarks = false
            compare(scale.height, 16)
            compare(label.verticalAlignment, Text.AlignVCenter)
        }

        // A level changing at 50 Hz only recolours cells: no canvas paints.
        function test_levelsAt50HzPaintNoCanvas() {
            const control = make(controlMaker)
            const canvases = findAll(control, "tickmarks")
            compare(canvases.length, 4)
            waitForRendering(control)
            wait(200)
            let paints = 0
            for (const canvas of canvases)
                canvas.painted.connect(() => paints += 1)
            const meter = findChild(control, "levelIndicator")
            for (let i = 0; i < 50; ++i) {
                control.inLevel = (i % 2) ? -100 : (i % 13) - 6
                wait(20)
            }
            control.inLevel = 0
            waitForRendering(control)
            wait(100)
            compare(paints, 0)
            // The cells did follow: the -1 dB cell is lit.
            const top = findChild(meter, "topPart")
            verify(Qt.colorEqual(top.cellColor(-1), meter.volumeColor))

            // Switching the tick marks off repaints (clears) at once.
            control.showIndicatorTickmarks = false
            tryVerify(() => paints >= 2, 2000)
        }
    }
}
