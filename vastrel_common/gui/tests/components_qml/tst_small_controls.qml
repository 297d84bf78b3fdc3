import QtQuick
import QtQuick.Controls
import QtTest
import vastrel_common.gui as VtlCommonUi

// The group box, frame, tab button and icon button under real mouse events.
Item {
    id: page
    width: 400
    height: 300

    Component {
        id: groupMaker
        VtlCommonUi.VtlCommonGroupBox {
            x: 20; y: 20; width: 200
            title: "Group"
            Rectangle { objectName: "content"; implicitWidth: 100; implicitHeight: 50; color: "blue" }
        }
    }
    Component {
        id: frameMaker
        VtlCommonUi.VtlCommonInternalFrame { x: 20; y: 20; width: 100; height: 60 }
    }
    Component {
        id: tabsMaker
        TabBar {
            x: 20; y: 20; width: 200; height: 30
            VtlCommonUi.VtlCommonTabButton { objectName: "first"; text: "One" }
            VtlCommonUi.VtlCommonTabButton { objectName: "second"; text: "Two" }
        }
    }
    Component {
        id: iconMaker
        VtlCommonUi.VtlCommon.IconButton {
            x: 20; y: 20
            icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/baseline_settings_black_16.png"
            icon.width: 16
            ToolTip.text: "Settings"
        }
    }

    ComponentTestCase {
        name: "SmallControls"

        function make(maker, props) {
            const object = createTemporaryObject(maker, page, props || {})
            verify(object !== null)
            waitForRendering(object)
            return object
        }

        function test_groupBoxFoldsByTheHeader() {
            const box = make(groupMaker)
            const header = findChild(box, "groupBoxHeader")
            verify(header.visible)
            verify(!box.contentItem.visible)
            compare(box.contentHeight, 0)
            compare(box.bottomPadding, 0)
            verify(String(header.icon.source).endsWith("expand_11x11.png"))

            mouseClick(header)
            verify(box.expanded)
            verify(box.contentItem.visible)
            compare(box.contentHeight, 50)
            compare(box.bottomPadding, 8)
            verify(String(header.icon.source).endsWith("collapse_11x11.png"))
            mouseClick(header)
            verify(!box.expanded)
            compare(box.contentHeight, 0)
        }

        function test_groupBoxAlwaysExpandedAndUntitled() {
            const box = make(groupMaker, { alwaysExpanded: true })
            const header = findChild(box, "groupBoxHeader")
            verify(box.contentItem.visible)
            compare(String(header.icon.source), "")
            mouseClick(header)
            verify(box.expanded, "the tap flips expanded")
            verify(box.contentItem.visible)
            mouseClick(header)
            verify(!box.expanded)
            verify(box.contentItem.visible, "without visible effect")

            const untitled = make(groupMaker, { title: "" })
            verify(!findChild(untitled, "groupBoxHeader").visible)
            mouseClick(untitled, 5, 2)
            verify(!untitled.expanded)
        }

        function test_frameLines_data() {
            return [
                { tag: "none", type: 0, top: false, bottom: false },
                { tag: "top", type: 1, top: true, bottom: false },
                { tag: "both", type: 2, top: true, bottom: true },
            ]
        }
        function test_frameLines(data) {
            const frame = make(frameMaker, { borderType: data.type })
            compare(findChild(frame, "topLine").visible, data.top)
            compare(findChild(frame, "bottomLine").visible, data.bottom)
            compare(frame.leftPadding, 0)
            compare(frame.rightPadding, 0)
        }

        function test_tabButtonStandsHigherWhenCurrent() {
            const bar = make(tabsMaker)
            const first = findChild(bar, "first")
            const second = findChild(bar, "second")
            const outline = item => findChild(item, "tabOutline")
            compare(outline(first).y, 0)
            compare(outline(first).height, 30)
            compare(outline(second).y, 2)
            compare(outline(second).height, 28)
            mouseClick(second)
            compare(bar.currentIndex, 1)
            compare(outline(second).y, 0)
            compare(outline(first).y, 2)
            compare(outline(first).height, 28)
            verify(Qt.colorEqual(findChild(second, "tabFill").color, second.palette.window))
            verify(Qt.colorEqual(findChild(first, "tabFill").color, first.palette.midlight))
        }

        function test_iconButtonIsAsWideAsItsIcon() {
            const button = make(iconMaker)
            compare(button.display, AbstractButton.IconOnly)
            compare(button.icon.height, 17)
            compare(button.background.implicitWidth, button.contentItem.implicitWidth)
            compare(button.implicitWidth, button.contentItem.implicitWidth + button.leftPadding + button.rightPadding)
            verify(!button.ToolTip.visible)
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(() => button.ToolTip.visible, 3000)
        }
    }
}
