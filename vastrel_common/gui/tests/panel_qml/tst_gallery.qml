import QtQuick
import QtQuick.Shapes
import QtTest
import vastrel_common.gui as VtlCommonUi

// The components side by side in both schemes, saved as pictures to the
// build folder's screenshots/ (panel_components_light.png and
// panel_components_dark.png) for a person to look at; the test checks that
// each picture was written and reads back.
Item {
    id: root
    width: 760
    height: 260

    Rectangle {
        id: gallery
        width: 740
        height: 240
        color: VtlCommonUi.Style.backgroundColor

        VtlCommonUi.CommonRect {
            x: 10; y: 10; width: 720; height: 220
        }
        Column {
            x: 20; y: 20
            spacing: 10
            Row {
                spacing: 10
                VtlCommonUi.IconButton { width: 50; height: 36; icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/keyboard-arrow-down.png"; icon.width: 16; icon.height: 22 }
                VtlCommonUi.IconButton { width: 50; height: 36; color: VtlCommonUi.Style.okStatusColor; icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/keyboard-arrow-down.png"; icon.width: 16; icon.height: 22 }
                VtlCommonUi.IconButton { width: 50; height: 36; color: VtlCommonUi.Style.errorStatusColor }
                VtlCommonUi.IconButton { width: 50; height: 36; holdable: true; held: true }
                VtlCommonUi.CommonButton { text: "RESET" }
                VtlCommonUi.CommonButton { text: "HELD"; holdable: true; held: true }
            }
            Row {
                spacing: 10
                VtlCommonUi.SettingTextField { width: 160; height: 36; text: "00A1B2C3" }
                VtlCommonUi.SettingTextField { width: 160; height: 36; text: "disabled"; enabled: false }
                VtlCommonUi.SettingComboBox {
                    width: 160; height: 36
                    textRole: "string"; valueRole: "number"
                    model: [{ "number": 0, "string": "KV516" }, { "number": 1, "string": "KV516N" }]
                }
                VtlCommonUi.SettingComboBox {
                    width: 160; height: 36; enabled: false
                    textRole: "string"; valueRole: "number"
                    model: [{ "number": 0, "string": "KV516N2" }]
                }
            }
            Row {
                spacing: 14
                VtlCommonUi.CommonLabel { text: "M"; height: 30; verticalAlignment: Text.AlignVCenter }
                VtlCommonUi.CommonLabel { text: "R (off)"; enabled: false; height: 30; verticalAlignment: Text.AlignVCenter }
                VtlCommonUi.CommonCheckbox { text: "Checked"; boxedText: "1" }
                VtlCommonUi.CommonCheckbox { text: "Clear"; checked: false }
                VtlCommonUi.Circle { color: VtlCommonUi.Style.okStatusColor; width: 30; height: 30 }
                VtlCommonUi.Circle { color: VtlCommonUi.Style.warningStatusColor; width: 30; height: 30 }
                VtlCommonUi.Circle { color: VtlCommonUi.Style.errorStatusColor; width: 30; height: 30 }
                Repeater {
                    model: 2
                    VtlCommonUi.JoystickButton {
                        id: segment
                        required property int index
                        idx: index
                        width: 60; height: 40
                        fillColor: index === 0 ? VtlCommonUi.Style.joystickControlColor : VtlCommonUi.Style.joystickMenuColor
                        borderColor: index === 0 ? VtlCommonUi.Style.joystickControlBorderColor : VtlCommonUi.Style.joystickMenuBorderColor
                        held: index === 1
                        ShapePath {
                            fillColor: segment.shapeFillColor
                            strokeColor: segment.shapeStrokeColor
                            strokeWidth: 2
                            startX: 2; startY: 2
                            PathLine { x: 58; y: 2 }
                            PathLine { x: 44; y: 38 }
                            PathLine { x: 16; y: 38 }
                            PathLine { x: 2; y: 2 }
                        }
                    }
                }
            }
        }
    }

    Image {
        id: readBack
        visible: false
        cache: false
    }

    PanelTestCase {
        name: "Gallery"

        function cleanup() {
            restoreScheme()
        }

        function test_galleryInBothSchemes_data() {
            return [{ tag: "light", scheme: 1 }, { tag: "dark", scheme: 2 }]
        }
        function test_galleryInBothSchemes(data) {
            forceScheme(0, data.scheme)
            waitForPixel(gallery, 2, 2, VtlCommonUi.Style.backgroundColor, "background")
            // The discs' canvases repaint after the switch.
            waitForPixel(gallery, 309, 129, VtlCommonUi.Style.okStatusColor, "first disc")
            const path = screenshotFolder + "/panel_components_" + data.tag + ".png"
            grabImage(gallery).save(path)
            readBack.source = ""
            readBack.source = "file://" + path
            tryCompare(readBack, "status", Image.Ready)
            compare(readBack.sourceSize.width, gallery.width)
            compare(readBack.sourceSize.height, gallery.height)
        }
    }
}
