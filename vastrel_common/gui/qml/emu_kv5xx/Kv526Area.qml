import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV526 and KV526Z front: one wide screen above three, four joysticks
// each; the upper screen carries the free-channel and control joysticks
// and has the menu joystick above the gain encoder beside it.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV526
    height: VtlCommonUi.Style.AreaHeight.KV526
    screenPanelWidth: 260
    screenCount: 4

    RowLayout {
        ColumnLayout {
            spacing: 5

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 150
                Layout.maximumHeight: 150
                implicitWidth: upper_grid.implicitWidth

                GridLayout {
                    id: upper_grid
                    anchors.fill: parent
                    columns: 3
                    columnSpacing: 5
                    rowSpacing: 2

                    Repeater {
                        model: 1
                        ScreenCell {
                            area: root
                            cellWidth: root.screenPanelWidth
                            screenTopMargin: 5
                            screenId: 3
                            joystickAmount: 4
                            screenScale: 2
                            freeChannelJoystickNum: 14
                            controlJoystickNum: 15
                        }
                    }
                    MenuCell {
                        area: root
                        joystickId: 17
                        encoderId: 16
                        Layout.minimumWidth: root.screenPanelWidth
                        Layout.maximumWidth: root.screenPanelWidth
                    }
                    VtlCommonUi.CommonRect {
                        id: gpio_rect
                        objectName: "emptyCell"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                        Layout.minimumWidth: root.screenPanelWidth
                        Layout.maximumWidth: root.screenPanelWidth
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 150
                Layout.maximumHeight: 150
                implicitWidth: lower_grid.implicitWidth

                GridLayout {
                    id: lower_grid
                    anchors.fill: parent
                    columns: 4
                    columnSpacing: 5
                    rowSpacing: 2

                    Repeater {
                        model: 3
                        ScreenCell {
                            id: screen_control
                            required property int index
                            area: root
                            cellWidth: root.screenPanelWidth
                            screenTopMargin: 5
                            screenId: index
                            joystickAmount: 4
                            screenScale: 2
                        }
                    }
                }
            }
        }
    }
}
