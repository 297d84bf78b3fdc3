import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV530 front: one row of five screens with four joysticks each (the
// free-channel and control joysticks under the last screen) and the menu
// joystick above the gain encoder.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV530
    height: VtlCommonUi.Style.AreaHeight.KV530
    screenPanelWidth: 260
    screenCount: 5

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 150

        GridLayout {
            anchors.fill: parent
            columns: 6
            columnSpacing: 2
            rowSpacing: 2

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
                joystickId: 21
                encoderId: 20
                Layout.minimumWidth: root.screenPanelWidth
                Layout.maximumWidth: root.screenPanelWidth
            }
        }
    }
}
