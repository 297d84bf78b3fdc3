import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import QtTest
import vastrel_common.gui as VtlCommonUi

// The keys and the joystick segment under real mouse events: taps of both
// buttons, long presses, double taps, latches and drags, with the signals
// they give and the colours they draw.
Item {
    id: root
    width: 600
    height: 400

    Component {
        id: iconMaker
        VtlCommonUi.IconButton { x: 100; y: 100; width: 60; height: 40 }
    }
    Component {
        id: tipKeyMaker
        VtlCommonUi.IconButton { x: 100; y: 100; width: 60; height: 40; ToolTip.text: "Key 1" }
    }
    Component {
        id: textKeyMaker
        VtlCommonUi.CommonButton { x: 100; y: 100; text: "RESET" }
    }
    // A segment whose path is the triangle below its box's diagonal.
    Component {
        id: segmentMaker
        VtlCommonUi.JoystickButton {
            id: segment
            x: 100; y: 100; width: 100; height: 100
            idx: 2
            ShapePath {
                fillColor: segment.shapeFillColor
                strokeColor: segment.shapeStrokeColor
                strokeWidth: 1
                startX: 0; startY: 0
                PathLine { x: 0; y: 100 }
                PathLine { x: 100; y: 100 }
                PathLine { x: 0; y: 0 }
            }
        }
    }

    PanelTestCase {
        id: test
        name: "Keys"

        function init() {
            forceScheme(0)
            mouseMove(root, 5, 5)
        }
        function cleanup() {
            mouseMove(root, 5, 5)
            restoreScheme()
        }

        function make(maker, props) {
            const object = createTemporaryObject(maker, root, props || {})
            verify(object !== null)
            return object
        }

        function leave(item) {
            mouseMove(root, 5, 5)
            tryVerify(() => !item.pointerOver)
        }


        function drag(item, fromX, fromY, toX, toY) {
            mousePress(item, fromX, fromY, Qt.LeftButton)
            const steps = 6
            for (let i = 1; i <= steps; ++i)
                mouseMove(item, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, 20, Qt.LeftButton)
            mouseRelease(item, toX, toY, Qt.LeftButton)
        }

        // --- IconButton

        function test_iconGestures_data() {
            // Each gesture in a fresh key; `log` is what the key says.
            return [
                { tag: "click, not holdable", useClick: true, holdable: false, gesture: "leftClick", log: ["clicked"] },
                { tag: "long press, not holdable", useClick: true, holdable: false, gesture: "longPress", atThreshold: [], log: [] },
                { tag: "right click, not holdable", useClick: true, holdable: false, gesture: "rightClick", log: ["clicked"] },
                { tag: "double tap, not holdable", useClick: true, holdable: false, gesture: "doubleTap", log: ["clicked"] },
                { tag: "drag off, not holdable", useClick: true, holdable: false, gesture: "dragOff", log: [] },
                { tag: "click, holdable", useClick: true, holdable: true, gesture: "leftClick", log: ["clicked"] },
                { tag: "long press, holdable", useClick: true, holdable: true, gesture: "longPress", atThreshold: ["pressed"], log: ["pressed", "released"] },
                { tag: "right click, holdable", useClick: true, holdable: true, gesture: "rightClick", log: ["pressed", "clicked"], held: true },
                { tag: "double tap, holdable", useClick: true, holdable: true, gesture: "doubleTap", log: ["clicked", "released"] },
                { tag: "drag off, holdable", useClick: true, holdable: true, gesture: "dragOff", log: ["released"] },
                { tag: "tap without clicks", useClick: false, holdable: false, gesture: "leftClick", log: ["pressed", "released"] },
                { tag: "long press without clicks", useClick: false, holdable: false, gesture: "longPress", atThreshold: [], log: ["released"] },
                { tag: "double tap without clicks", useClick: false, holdable: false, gesture: "doubleTap", log: ["pressed", "released", "released"] },
                { tag: "right click without clicks", useClick: false, holdable: false, gesture: "rightClick", log: [] },
                { tag: "drag off without clicks", useClick: false, holdable: false, gesture: "dragOff", log: ["released"] },
                { tag: "long press without clicks, holdable", useClick: false, holdable: true, gesture: "longPress", atThreshold: ["pressed"], log: ["pressed", "released"] },
                { tag: "right click without clicks, holdable", useClick: false, holdable: true, gesture: "rightClick", log: [] }
            ]
        }
        function test_iconGestures(data) {
            const key = make(iconMaker, { useClick: data.useClick, holdable: data.holdable })
            const log = logKey(key)
            const cx = key.width / 2
            const cy = key.height / 2
            switch (data.gesture) {
            case "leftClick":
                mouseClick(key, cx, cy, Qt.LeftButton)
                break
            case "rightClick":
                mouseClick(key, cx, cy, Qt.RightButton)
                break
            case "longPress":
                longPress(key, cx, cy, Qt.LeftButton)
                compare(log, data.atThreshold, "at the threshold")
                longRelease(key, cx, cy, Qt.LeftButton)
                break
            case "doubleTap":
                doubleTap(key, cx, cy, Qt.LeftButton)
                break
            case "dragOff":
                drag(key, cx, cy, cx + 150, cy + 100)
                break
            }
            compare(log, data.log)
            compare(key.held, data.held === true)
            compare(key.clicked, false, "the tap flag lives only during its press")
        }

        function test_iconRightLatchKeepsPressColourAndFreesOnTheNextRightPress() {
            const key = make(iconMaker, { holdable: true, color: "#804020" })
            const log = logKey(key)
            mouseMove(key, 30, 20)
            mousePress(key, 30, 20, Qt.RightButton)
            compare(log, ["pressed"])
            compare(key.held, true)
            mouseRelease(key, 30, 20, Qt.RightButton)
            compare(log, ["pressed", "clicked"])
            comparePixel(key, 30, 20, key.pressColorPressed, "held under the pointer")
            leave(key)
            comparePixel(key, 30, 20, key.pressColor, "held without the pointer")
            mouseMove(key, 30, 20)
            mousePress(key, 30, 20, Qt.RightButton)
            compare(log, ["pressed", "clicked", "released"])
            compare(key.held, false)
            mouseRelease(key, 30, 20, Qt.RightButton)
        }

        function test_iconLatchedKeyLeftGestures() {
            const key = make(iconMaker, { holdable: true })
            const log = logKey(key)
            mouseClick(key, 30, 20, Qt.RightButton)
            compare(key.held, true)
            log.length = 0
            mouseClick(key, 30, 20, Qt.LeftButton)
            compare(log, ["clicked"], "a single tap leaves it latched")
            compare(key.held, true)
            longPress(key, 30, 20, Qt.LeftButton)
            compare(log, ["clicked"], "nothing at the threshold of a latched key")
            longRelease(key, 30, 20, Qt.LeftButton)
            compare(log, ["clicked", "released"])
            compare(key.held, false)
        }

        // A key's face shows its colour unshaded across its middle (the
        // samples below), lit above and shaded below it.
        function test_iconLampColours() {
            const lamp = "#804020"
            const key = make(iconMaker, { color: lamp })
            leave(key)
            comparePixel(key, 30, 20, lamp, "at rest")
            compareColour(key.hoverColor, Qt.lighter(lamp, 1.25), "hover colour")
            compareColour(key.pressColor, Qt.lighter(lamp, 1.75), "press colour")
            compareColour(key.pressColorPressed, Qt.darker(Qt.lighter(lamp, 1.25), 1.1), "held under pointer")
            mouseMove(key, 30, 20)
            tryVerify(() => key.pointerOver)
            comparePixel(key, 30, 20, Qt.lighter(lamp, 1.25), "under the pointer")
            mousePress(key, 30, 20, Qt.LeftButton)
            comparePixel(key, 30, 20, Qt.lighter(lamp, 1.75), "pressed")
            mouseRelease(key, 30, 20, Qt.LeftButton)
            // The top line lies just inside the key's one-pixel frame.
            comparePixel(key, 30, 1, Qt.lighter(Qt.lighter(lamp, 1.25), 1.5), "top line under the pointer")
            leave(key)
            key.enabled = false
            compare(key.background.opacity, 0.3)
            const drawn = pixel(key, 30, 20)
            verify(!near(drawn, Qt.tint(lamp, "transparent"), 8), "disabled is drawn faded: " + colourText(drawn))
        }

        function test_iconDefaults() {
            const key = make(iconMaker)
            compareColour(key.color, VtlCommonUi.Style.commonButtonColor, "rest colour")
            compare(key.icon.height, 24)
            compare(key.display, 0 /* AbstractButton.IconOnly */)
            compare(key.hoverEnabled, true)
        }

        // The shared tool tip shows the key's text while the pointer is
        // over it, after the press-and-hold interval, for 900 ms.
        function test_iconToolTip() {
            const plain = make(iconMaker, { x: 300 })
            mouseMove(plain, 30, 20)
            tryVerify(() => plain.pointerOver)
            wait(Qt.styleHints.mousePressAndHoldInterval + 100)
            verify(!ToolTip.toolTip.visible, "no text, no tip")
            const key = make(tipKeyMaker)
            mouseMove(key, 30, 20)
            tryVerify(() => ToolTip.toolTip.visible)
            compare(ToolTip.toolTip.text, "Key 1")
            compare(ToolTip.toolTip.delay, Qt.styleHints.mousePressAndHoldInterval)
            compare(ToolTip.toolTip.timeout, 900)
            tryVerify(() => !ToolTip.toolTip.visible, 5000, "hidden after its time-out")
        }

        // --- CommonButton

        function test_textKeyGestures_data() {
            return [
                { tag: "click", holdable: false, gesture: "leftClick", log: ["pressed", "released", "clicked"] },
                { tag: "right press", holdable: false, gesture: "rightPress", log: ["released"] },
                { tag: "long press", holdable: false, gesture: "longPress", log: ["pressed", "released", "clicked"] },
                { tag: "drag off", holdable: false, gesture: "dragOff", log: ["pressed", "released"] },
                { tag: "click, holdable", holdable: true, gesture: "leftClick", log: ["pressed", "released", "clicked"] },
                { tag: "right press, holdable", holdable: true, gesture: "rightPress", log: ["pressed"], held: true },
                { tag: "right twice, holdable", holdable: true, gesture: "rightTwice", log: ["pressed", "released"] },
                { tag: "latched then click", holdable: true, gesture: "latchedClick", log: ["pressed", "released", "clicked"] },
                { tag: "drag off, holdable", holdable: true, gesture: "dragOff", log: ["pressed", "released"] }
            ]
        }
        function test_textKeyGestures(data) {
            const key = make(textKeyMaker, { holdable: data.holdable })
            compare(key.width, 150)
            compare(key.height, 25)
            const log = logKey(key)
            switch (data.gesture) {
            case "leftClick":
                mouseClick(key, 75, 12, Qt.LeftButton)
                break
            case "rightPress":
                mouseClick(key, 75, 12, Qt.RightButton)
                break
            case "rightTwice":
                mouseClick(key, 75, 12, Qt.RightButton)
                mouseClick(key, 75, 12, Qt.RightButton)
                break
            case "longPress":
                longPress(key, 75, 12, Qt.LeftButton)
                longRelease(key, 75, 12, Qt.LeftButton)
                break
            case "latchedClick":
                mouseClick(key, 75, 12, Qt.RightButton)
                compare(key.held, true)
                mouseClick(key, 75, 12, Qt.LeftButton)
                break
            case "dragOff":
                drag(key, 75, 12, 75, 200)
                break
            }
            compare(log, data.log)
            compare(key.held, data.held === true)
        }

        function test_textKeyColours() {
            const key = make(textKeyMaker, { holdable: true })
            const s = VtlCommonUi.Style
            leave(key)
            comparePixel(key, 10, 12, s.commonButtonColor, "at rest")
            compareColour(key.contentItem.color, s.commonButtonFontColor, "text at rest")
            mouseMove(key, 75, 12)
            tryVerify(() => key.pointerOver)
            comparePixel(key, 10, 12, s.commonButtonHoverColor, "under the pointer")
            mousePress(key, 75, 12, Qt.LeftButton)
            comparePixel(key, 10, 12, s.commonButtonPressColor, "pressed")
            compareColour(key.contentItem.color, s.commonButtonFontPressColor, "text pressed")
            mouseMove(key, 75, 200, 20, Qt.LeftButton)
            comparePixel(key, 10, 12, s.commonButtonColor, "pressed with the pointer off the key")
            mouseRelease(key, 75, 200, Qt.LeftButton)
            mouseClick(key, 75, 12, Qt.RightButton)
            compare(key.held, true)
            comparePixel(key, 10, 12, Qt.darker(s.commonButtonHoverColor, 1.1), "held under the pointer")
            compareColour(key.contentItem.color, s.commonButtonFontPressColor, "text held")
            leave(key)
            comparePixel(key, 10, 12, s.commonButtonPressColor, "held without the pointer")
        }

        function test_textKeyLongTextShrinks() {
            const key = make(textKeyMaker, { width: 90, height: 30, text: "RESET KEYS", "font.pixelSize": 20 })
            const text = key.contentItem
            verify(text.fontInfo.pixelSize < key.font.pixelSize,
                   "the text shrank: " + text.fontInfo.pixelSize + " of " + key.font.pixelSize + " in " + text.width)
            verify(text.contentWidth <= text.width + 1, "it fits: " + text.contentWidth + " in " + text.width)
            key.enabled = false
            compare(key.contentItem.opacity, 0.3)
            compare(key.background.opacity, 0.3)
        }

        // --- JoystickButton

        function test_segmentGestures_data() {
            return [
                { tag: "left tap", holdable: true, gesture: "leftTap", log: ["pressed", "released", "clicked"] },
                { tag: "right press latches", holdable: true, gesture: "rightPress", atPress: ["pressed"], log: ["pressed", "clicked"], held: true },
                { tag: "right press, then right again", holdable: true, gesture: "rightTwice", log: ["pressed", "clicked", "released", "clicked"] },
                { tag: "right press, not holdable", holdable: false, gesture: "rightPress", atPress: ["released"], log: ["released", "clicked"] },
                { tag: "drag past the distance", holdable: true, gesture: "drag", log: ["pressed", "released"] },
                { tag: "press off the path", holdable: true, gesture: "offPath", log: [] },
                { tag: "double tap", holdable: true, gesture: "doubleTap", log: ["pressed", "released", "clicked", "pressed", "released"] }
            ]
        }
        function test_segmentGestures(data) {
            const segment = make(segmentMaker, { holdable: data.holdable })
            const log = logKey(segment)
            switch (data.gesture) {
            case "leftTap":
                mouseClick(segment, 20, 80, Qt.LeftButton)
                break
            case "rightPress":
                mousePress(segment, 20, 80, Qt.RightButton)
                compare(log, data.atPress, "at the press")
                mouseRelease(segment, 20, 80, Qt.RightButton)
                break
            case "rightTwice":
                mouseClick(segment, 20, 80, Qt.RightButton)
                mouseClick(segment, 20, 80, Qt.RightButton)
                break
            case "drag":
                mousePress(segment, 20, 80, Qt.LeftButton)
                for (let x = 22; x <= 44; x += 2)
                    mouseMove(segment, x, 90, 10, Qt.LeftButton)
                compare(log, ["pressed", "released"], "the press ended at the drag distance")
                mouseRelease(segment, 44, 90, Qt.LeftButton)
                break
            case "offPath":
                mouseClick(segment, 80, 20, Qt.LeftButton)
                mouseClick(segment, 80, 20, Qt.RightButton)
                break
            case "doubleTap":
                doubleTap(segment, 20, 80, Qt.LeftButton)
                break
            }
            compare(log, data.log)
            compare(segment.held, data.held === true)
        }

        function test_segmentLeftPressOnHeldSegment() {
            const segment = make(segmentMaker)
            const log = logKey(segment)
            mouseClick(segment, 20, 80, Qt.RightButton)
            compare(segment.held, true)
            log.length = 0
            mousePress(segment, 20, 80, Qt.LeftButton)
            compare(log, [], "nothing at the press")
            mouseRelease(segment, 20, 80, Qt.LeftButton)
            compare(log, ["released", "clicked"])
            compare(segment.held, false)
        }

        function test_segmentColours() {
            const segment = make(segmentMaker, { fillColor: "#C9E7FF", borderColor: "#0078D7" })
            leave(segment)
            comparePixel(segment, 20, 80, "#C9E7FF", "at rest")
            compareColour(segment.shapeStrokeColor, "#0078D7", "stroke")
            mouseMove(segment, 20, 80)
            tryVerify(() => segment.pointerOver)
            comparePixel(segment, 20, 80, "#0078D7", "under the pointer")
            mouseMove(segment, 80, 20)
            tryVerify(() => !segment.pointerOver, 5000, "off the path is not over the segment")
            comparePixel(segment, 20, 80, "#C9E7FF", "pointer off the path")
            mouseMove(segment, 20, 80)
            mousePress(segment, 20, 80, Qt.LeftButton)
            comparePixel(segment, 20, 80, Qt.darker("#0078D7", 1.65), "pressed")
            mouseRelease(segment, 20, 80, Qt.LeftButton)
            mousePress(segment, 20, 80, Qt.RightButton)
            comparePixel(segment, 20, 80, Qt.darker("#0078D7", 1.65), "right pressed")
            mouseRelease(segment, 20, 80, Qt.RightButton)
            compare(segment.held, true)
            leave(segment)
            comparePixel(segment, 20, 80, "#0078D7", "held: the fill stays the border colour")
            mouseClick(segment, 20, 80, Qt.RightButton)
            leave(segment)
            comparePixel(segment, 20, 80, "#C9E7FF", "free again")
        }

        function test_keysRecolourWithTheScheme() {
            const icon = make(iconMaker, { x: 10, y: 10 })
            const text = make(textKeyMaker, { x: 10, y: 100 })
            const segment = make(segmentMaker, { x: 200, y: 10 })
            let destroyed = 0
            for (const item of [icon, text, segment])
                item.Component.destruction.connect(() => ++destroyed)
            leave(segment)
            for (const scheme of [2, 1]) {
                forceScheme(0, scheme)
                const s = VtlCommonUi.Style
                comparePixel(icon, 30, 20, s.commonButtonColor, "icon key " + scheme)
                comparePixel(text, 10, 12, s.commonButtonColor, "text key " + scheme)
                compareColour(text.contentItem.color, s.commonButtonFontColor, "text " + scheme)
                comparePixel(segment, 20, 80, s.commonButtonColor, "segment " + scheme)
                compareColour(segment.shapeStrokeColor, s.commonButtonPressColor, "segment stroke " + scheme)
            }
            compare(destroyed, 0)
        }
    }
}
