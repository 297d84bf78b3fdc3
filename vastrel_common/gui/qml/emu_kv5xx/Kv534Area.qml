import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV534 front: two rows of seven screens with two joysticks each; the
// lower row carries the free-channel and control joysticks under its last
// screen and has the menu joystick above the gain encoder beside it.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV534
    height: VtlCommonUi.Style.AreaHeight.KV534
    screenCount: 14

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
                    columns: 8
                    columnSpacing: 5
                    rowSpacing: 5

                    Repeater {
                        model: 7
                        ScreenCell {
                            required property int index
                            area: root
                            screenId: index + 7
                            screenRow: 1
                        }
                    }
                    VtlCommonUi.CommonRect {
                        objectName: "emptyCell"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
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
                    columns: 8
                    columnSpacing: 5
                    rowSpacing: 5

                    Repeater {
                        model: 7
                        ScreenCell {
                            required property int index
                            area: root
                            screenId: index
                            freeChannelJoystickNum: 12
                            controlJoystickNum: 13
                        }
                    }
                    MenuCell {
                        area: root
                        joystickId: 29
                        encoderId: 28
                        Layout.minimumWidth: 170
                        Layout.maximumWidth: 170
                    }
                }
            }
        }
    }
}
