import QtQuick
import QtQuick.Controls
import QtTest
import vastrel_common.gui as VtlCommonUi

// The shapes, the check box, the setting fields and the label: geometry and
// colours as drawn, disabled looks, and a scheme switch that recolours the
// same objects.
Item {
    id: root
    width: 600
    height: 400

    Component {
        id: rectMaker
        VtlCommonUi.CommonRect { width: 100; height: 40 }
    }
    Component {
        id: circleMaker
        VtlCommonUi.Circle {}
    }
    Component {
        id: checkboxMaker
        VtlCommonUi.CommonCheckbox { text: "Option" }
    }
    Component {
        id: textFieldMaker
        VtlCommonUi.SettingTextField { width: 200; height: 36; text: "0123ABCD" }
    }
    Component {
        id: comboMaker
        VtlCommonUi.SettingComboBox {
            textRole: "string"
            valueRole: "number"
            model: [
                { "number": 0, "string": "KV516" },
                { "number": 1, "string": "KV516N" },
                { "number": 2, "string": "KV516N2 with a name far too long for the field" }
            ]
        }
    }
    Component {
        id: labelMaker
        VtlCommonUi.CommonLabel { text: "M" }
    }
    Component {
        id: disabledParentMaker
        Item {
            enabled: false
            width: 100
            height: 30
            property alias label: inner
            VtlCommonUi.CommonLabel { id: inner; text: "R" }
        }
    }

    PanelTestCase {
        name: "ShapesAndFields"

        function init() {
            forceScheme(0)
        }
        function cleanup() {
            restoreScheme()
        }

        function make(maker, props) {
            const object = createTemporaryObject(maker, root, props || {})
            verify(object !== null)
            return object
        }

        function test_rectCoverIsTheLighterTopLine() {
            const rect = make(rectMaker)
            const cover = findChild(rect, "cover")
            compare(cover.width, 96)
            compare(cover.height, 1)
            compare(cover.x, 2)
            compare(cover.y, 0)
            compareColour(cover.color, Qt.lighter(VtlCommonUi.Style.commonRectColor, 1.5), "cover")
            comparePixel(rect, 50, 0, Qt.lighter(VtlCommonUi.Style.commonRectColor, 1.5), "top line")
            comparePixel(rect, 50, 39, VtlCommonUi.Style.separatorLineColor, "bottom border")
            comparePixel(rect, 50, 20, VtlCommonUi.Style.commonRectColor, "inside")
            compare(rect.radius, 3)
            compare(rect.border.width, 1)
        }

        function test_rectWithoutCover() {
            const rect = make(rectMaker, { coverHeight: 0 })
            compare(findChild(rect, "cover").height, 0)
            comparePixel(rect, 50, 0, VtlCommonUi.Style.separatorLineColor, "top border")
        }

        function test_circleDefaultIsGreyAndRedRepaintsAtOnce() {
            const circle = make(circleMaker)
            compare(circle.width, 40)
            compare(circle.height, 40)
            waitForPixel(circle, 20, 20, Qt.rgba(0.5, 0.5, 0.5, 1), "grey centre")
            circle.color = "red"
            waitForPixel(circle, 20, 20, "red", "red centre")
            waitForPixel(circle, 20, 2, "red", "inside near the top")
            verify(!near(pixel(circle, 1, 1), Qt.tint("red", "transparent"), 40), "a corner stays clear")
        }

        function test_wideCircleIsCutAtTopAndBottom() {
            const circle = make(circleMaker, { width: 60, height: 40, color: "blue" })
            waitForPixel(circle, 30, 20, "blue", "centre")
            waitForPixel(circle, 2, 20, "blue", "left edge of the disc")
            waitForPixel(circle, 30, 0, "blue", "cut at the top")
            waitForPixel(circle, 30, 39, "blue", "cut at the bottom")
            verify(!near(pixel(circle, 3, 3), Qt.tint("blue", "transparent"), 40), "a corner stays clear")
        }

        function test_checkboxStartsCheckedAndShowsThePressedColour() {
            const box = make(checkboxMaker)
            compare(box.checked, true)
            compare(box.indicator.width, 26)
            compareColour(box.indicator.color, VtlCommonUi.Style.commonCheckboxColor, "checked")
            compare(box.indicator.border.width, 2)
            compare(box.indicator.radius, 4)
            compare(box.contentItem.leftPadding, box.indicator.width + box.spacing)
            const cx = box.indicator.x + 13
            const cy = box.indicator.y + 13
            comparePixel(box, cx, cy, VtlCommonUi.Style.commonCheckboxColor, "checked fill")
            mousePress(box, cx, cy)
            compare(box.isPressed(), true)
            compareColour(box.indicator.color, VtlCommonUi.Style.commonCheckboxClickColor, "pressed")
            comparePixel(box, cx, cy, VtlCommonUi.Style.commonCheckboxClickColor, "pressed fill")
            mouseRelease(box, cx, cy)
            compare(box.checked, false)
            compareColour(box.indicator.color, "transparent", "unchecked")
            mousePress(box, cx, cy)
            compareColour(box.indicator.color, "transparent", "pressed while unchecked")
            mouseRelease(box, cx, cy)
            compare(box.checked, true)
        }

        function test_checkboxDisabledTextAndBoxedText() {
            const box = make(checkboxMaker, { enabled: false, boxedText: "A" })
            compare(box.contentItem.opacity, 0.3)
            const label = box.indicator.children[0]
            compare(label.text, "A")
            compare(label.font.pixelSize, 10)
            fuzzyCompare(label.x + label.width / 2, box.indicator.width / 2, 1)
            fuzzyCompare(label.y + label.height / 2, box.indicator.height / 2, 1)
        }

        function test_disabledTextField() {
            const field = make(textFieldMaker, { enabled: false })
            compare(field.font.pixelSize, 20)
            compare(field.selectByMouse, true)
            compareColour(field.color, VtlCommonUi.Style.settingDisabledTextColor, "text")
            compareColour(field.background.border.color, VtlCommonUi.Style.settingDisabledTextBorderColor, "border")
            compareColour(field.background.color, VtlCommonUi.Style.backgroundColor, "fill")
            comparePixel(field, 100, 35, VtlCommonUi.Style.settingDisabledTextBorderColor, "border drawn")
            comparePixel(field, 198, 3, VtlCommonUi.Style.backgroundColor, "fill drawn")
            field.enabled = true
            compareColour(field.color, VtlCommonUi.Style.settingTextColor, "enabled text")
            comparePixel(field, 100, 35, VtlCommonUi.Style.settingTextBorderColor, "enabled border drawn")
        }

        function test_textFieldSelectionIsTheLightenedTextColour() {
            const field = make(textFieldMaker)
            compareColour(field.selectionColor, Qt.lighter(VtlCommonUi.Style.settingTextColor, 1.5), "selection")
            field.forceActiveFocus()
            field.selectAll()
            compare(field.selectedText, "0123ABCD")
        }

        function test_comboBorderFocusAndDisabledFill() {
            const combo = make(comboMaker)
            compare(combo.width, 350)
            compare(combo.font.pixelSize, 20)
            compare(combo.background.border.width, 1)
            combo.forceActiveFocus(Qt.TabFocusReason)
            compare(combo.visualFocus, true)
            compare(combo.background.border.width, 2)
            compareColour(combo.background.color, Qt.lighter(VtlCommonUi.Style.commonRectColor, 1.5), "enabled fill")
            combo.enabled = false
            compareColour(combo.background.border.color, VtlCommonUi.Style.settingTextBorderColor, "disabled border")
            // Disabled, the box takes the panel's colour, on which the
            // disabled text reads.
            compareColour(combo.background.color, VtlCommonUi.Style.commonRectColor, "disabled fill")
            compareColour(combo.contentItem.color, VtlCommonUi.Style.settingDisabledTextColor, "disabled text")
            comparePixel(combo, 250, combo.height / 2, VtlCommonUi.Style.commonRectColor, "disabled fill drawn")
        }

        function test_comboRowsAndElision() {
            const combo = make(comboMaker, { width: 160, currentIndex: 2 })
            compare(combo.contentItem.leftPadding, 10)
            compare(combo.contentItem.elide, Text.ElideRight)
            verify(combo.contentItem.truncated, "the long choice ends in an ellipsis")
            mouseClick(combo)
            tryVerify(() => combo.popup.opened)
            compare(combo.highlightedIndex, 2)
            keyClick(Qt.Key_Up)
            tryCompare(combo, "highlightedIndex", 1)
            const view = combo.popup.contentItem
            tryVerify(() => view.itemAtIndex(2) !== null)
            const highlighted = view.itemAtIndex(1)
            const plain = view.itemAtIndex(0)
            const longRow = view.itemAtIndex(2)
            compare(highlighted.highlighted, true)
            compare(highlighted.width, combo.width)
            compareColour(highlighted.contentItem.color, VtlCommonUi.Style.backgroundColor, "highlighted row")
            compareColour(plain.contentItem.color, VtlCommonUi.Style.settingTextColor, "other row")
            compare(plain.contentItem.text, "KV516")
            verify(longRow.contentItem.truncated, "a long row ends in an ellipsis")
            combo.popup.close()
        }

        function test_labelColours() {
            const label = make(labelMaker)
            compare(label.font.pixelSize, 14)
            compareColour(label.color, VtlCommonUi.Style.commonLabelColor, "enabled")
            label.enabled = false
            compareColour(label.color, VtlCommonUi.Style.commonDisabledLabelColor, "own enabled false")
            const holder = make(disabledParentMaker)
            compare(holder.label.enabled, true)
            compareColour(holder.label.color, VtlCommonUi.Style.commonLabelColor, "inside a disabled item")
        }

        // Every component keeps its object across a switch of scheme and
        // takes the new scheme's colours.
        function test_schemeSwitchRecoloursInPlace() {
            let destroyed = 0
            const rect = make(rectMaker, { x: 0, y: 0 })
            const circle = make(circleMaker, { x: 120, y: 0 })
            circle.color = Qt.binding(() => VtlCommonUi.Style.errorStatusColor)
            const box = make(checkboxMaker, { x: 200, y: 0 })
            const field = make(textFieldMaker, { x: 0, y: 60, enabled: false })
            const combo = make(comboMaker, { x: 0, y: 110 })
            const label = make(labelMaker, { x: 0, y: 170 })
            const offLabel = make(labelMaker, { x: 50, y: 170, enabled: false })
            const all = [rect, circle, box, field, combo, label, offLabel]
            for (const item of all)
                item.Component.destruction.connect(() => ++destroyed)
            for (const scheme of [2, 1]) {
                forceScheme(0, scheme)
                const s = VtlCommonUi.Style
                compareColour(rect.color, s.commonRectColor, "rect " + scheme)
                compareColour(rect.border.color, s.separatorLineColor, "rect border " + scheme)
                comparePixel(rect, 50, 20, s.commonRectColor, "rect drawn " + scheme)
                waitForPixel(circle, 20, 20, s.errorStatusColor, "circle " + scheme)
                compareColour(box.indicator.color, s.commonCheckboxColor, "check box " + scheme)
                compareColour(box.contentItem.color, s.commonCheckboxFontColor, "check box text " + scheme)
                compareColour(field.color, s.settingDisabledTextColor, "field " + scheme)
                compareColour(field.background.color, s.backgroundColor, "field fill " + scheme)
                compareColour(combo.contentItem.color, s.settingTextColor, "combo " + scheme)
                compareColour(combo.background.color, Qt.lighter(s.commonRectColor, 1.5), "combo fill " + scheme)
                compareColour(label.color, s.commonLabelColor, "label " + scheme)
                compareColour(offLabel.color, s.commonDisabledLabelColor, "disabled label " + scheme)
            }
            compare(destroyed, 0)
        }
    }
}
