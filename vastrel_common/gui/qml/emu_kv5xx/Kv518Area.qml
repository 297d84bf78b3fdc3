import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV518 front: two screens above three, two joysticks each; the upper
// row carries the free-channel and control joysticks under its last screen
// and has the menu joystick above the gain encoder beside it.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV518
    height: VtlCommonUi.Style.AreaHeight.KV518
    screenCount: 5

    RowLayout {
        ColumnLayout {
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

                    Repeater {
                        model: 2
                        ScreenCell {
                            required property int index
                            area: root
                            screenId: 3 + index
                            freeChannelJoystickNum: 8
                            controlJoystickNum: 9
                        }
                    }
                    MenuCell {
                        area: root
                        joystickId: 11
                        encoderId: 10
                        Layout.minimumWidth: 170
                        Layout.maximumWidth: 170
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
                    columns: 3
                    columnSpacing: 5

                    Repeater {
                        model: 3
                        ScreenCell {
                            required property int index
                            area: root
                            screenId: index
                            cellAlignment: Qt.AlignLeft | Qt.AlignVCenter
                        }
                    }
                }
            }
        }
    }
}
