import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV550 front: two rows of five screens with four joysticks each (the
// free-channel and control joysticks under the last screen of the lower
// row), and the menu joystick above the gain encoder beside the lower row.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV550
    height: VtlCommonUi.Style.AreaHeight.KV550
    screenPanelWidth: 260
    screenCount: 10

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 290

        GridLayout {
            anchors.fill: parent
            columns: 7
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
            VtlCommonUi.CommonRect {
                objectName: "emptyCell5"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                Layout.minimumWidth: 220
            }
            VtlCommonUi.CommonRect {
                objectName: "emptyCell6"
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
                }
            }
            MenuCell {
                area: root
                joystickId: 41
                encoderId: 40
                Layout.minimumWidth: 220
            }
        }
    }
}
