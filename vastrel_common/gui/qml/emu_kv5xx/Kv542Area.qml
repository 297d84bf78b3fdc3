import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV542 front: two rows of five screens (a control joystick under the
// last screen of each row, the free-channel joystick under the last lower
// one) and the 16-key auxiliary keypad beside the lower row. It has no
// menu joystick, and nothing can be dropped on its screens.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV542
    height: VtlCommonUi.Style.AreaHeight.KV542
    screenPanelWidth: 260
    screenCount: 10
    dbgLogEnabled: false

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 290

        GridLayout {
            anchors.fill: parent
            columns: 6
            rows: 2
            columnSpacing: 2
            rowSpacing: 2

            Repeater {
                model: 5
                ScreenCell {
                    required property int index
                    area: root
                    cellWidth: root.screenPanelWidth
                    screenTopMargin: 5
                    screenId: 5 + index
                    joystickAmount: 4
                    screenScale: 2
                    controlJoystickNum: 39
                    joystickHoldable: true
                    reportsDrops: false
                }
            }
            VtlCommonUi.CommonRect {
                objectName: "emptyCell5"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
            }

            Repeater {
                model: 5
                ScreenCell {
                    required property int index
                    area: root
                    cellWidth: root.screenPanelWidth
                    screenTopMargin: 5
                    screenId: index
                    joystickAmount: 4
                    screenScale: 2
                    freeChannelJoystickNum: 18
                    controlJoystickNum: 19
                    joystickHoldable: true
                    reportsDrops: false
                }
            }
            KeypadCell {
                area: root
                Layout.minimumWidth: 230
                columns: 4
                gridWidth: 226
                columnSpacing: 5
                rowSpacing: 5
                keyHeight: 23
                // Shown as they stand in every language. The untitled key
                // is a working key.
                buttonData: [
                    { title: "МЕНЮ", id: 0x32 }, { title: "ГРМК", id: 0x31 },
                    { title: "ПРМ", id: 0x39 }, { title: "ПРД", id: 0x2E },
                    { title: "ИСТЧ", id: 0x34 }, { title: "ЗАГЛ", id: 0x35 },
                    { title: "🡹", id: 0x2A }, { title: "", id: 0xFF },
                    { title: "НАЗН", id: 0x33 }, { title: "🡸", id: 0x36 },
                    { title: "◉", id: 0x30 }, { title: "🡺", id: 0x2D },
                    { title: "КОПИ", id: 0x37 }, { title: "СБРС", id: 0x38 },
                    { title: "🡻", id: 0x2B }, { title: "⌫", id: 0x2C }
                ]
            }
        }
    }
}
