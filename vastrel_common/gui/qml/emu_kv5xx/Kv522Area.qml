import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV522 front: one row of seven screens with two joysticks each (the
// free-channel and control joysticks under the last screen) and the menu
// joystick above the gain encoder.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV522
    height: VtlCommonUi.Style.AreaHeight.KV522
    screenCount: 7

    RowLayout {
        ColumnLayout {
            spacing: 1

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 150
                Layout.maximumHeight: 150
                implicitWidth: row_grid.implicitWidth

                GridLayout {
                    id: row_grid
                    anchors.fill: parent
                    columns: 8
                    rows: 1
                    columnSpacing: 4

                    Repeater {
                        model: 7
                        ScreenCell {
                            id: control
                            required property int index
                            area: root
                            screenId: index
                            freeChannelJoystickNum: 12
                            controlJoystickNum: 13
                        }
                    }
                    MenuCell {
                        area: root
                        joystickId: 15
                        encoderId: 14
                        Layout.minimumWidth: 170
                        Layout.maximumWidth: 170
                    }
                }
            }
        }
    }
}
