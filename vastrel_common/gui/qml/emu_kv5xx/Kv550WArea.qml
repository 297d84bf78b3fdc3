import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV550W front: the ten screens of the KV550 in two rows, the 15-key
// dialer beside the upper row and the menu joystick above the gain encoder
// beside the lower one.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV550W
    height: VtlCommonUi.Style.AreaHeight.KV550W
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
            columnSpacing: 4
            rowSpacing: 4

            Repeater {
                model: 5
                ScreenCell {
                    required property int index
                    area: root
                    cellWidth: root.screenPanelWidth
                    screenTopMargin: 5
                    screenId: 5 + index
                    screenRow: 1
                    joystickAmount: 4
                    screenScale: 2
                }
            }
            KeypadCell {
                area: root
                Layout.minimumWidth: 240
                columns: 5
                gridWidth: 230
                columnSpacing: 5
                rowSpacing: 1
                keyHeight: 30
                // The digits send their characters' codes.
                buttonData: [
                    { title: "1", id: 0x31 }, { title: "2", id: 0x32 }, { title: "3", id: 0x33 },
                    { title: "PGM", id: 0x2A }, { title: "MENU", id: 0x2E },
                    { title: "4", id: 0x34 }, { title: "5", id: 0x35 }, { title: "6", id: 0x36 },
                    { title: "0", id: 0x30 }, { title: "FWD", id: 0x2D },
                    { title: "7", id: 0x37 }, { title: "8", id: 0x38 }, { title: "9", id: 0x39 },
                    { title: "CLR", id: 0x2B }, { title: "BACK", id: 0x2C }
                ]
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
                }
            }
            MenuCell {
                area: root
                joystickId: 41
                encoderId: 40
            }
        }
    }
}
