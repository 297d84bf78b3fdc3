import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV513QR front: the keys "M" and "R", one screen with four keys under
// it and the gain dial. "M" is menu joystick 5 pushed right and "R" menu
// joystick 6 pushed left, both to the bridge only; the screen's keys go to
// the bridge and then out as the area's own reports; the dial goes to the
// bridge only. The screen belongs to the key screen, which asks for
// monitoring itself.
VtlCommonUi.BaseArea {
    id: root

    property int btnSize: 30

    width: VtlCommonUi.Style.AreaWidth.KV513QR
    height: VtlCommonUi.Style.AreaHeight.KV513QR
    dbgLogEnabled: false

    // A labelled key reporting as a menu joystick pushed one way.
    component MenuKey: VtlCommonUi.IconButton {
        required property string title
        required property int joystickId
        required property int direction

        function send(what, btn_action) {
            root.dbgLog("Button " + title + " " + what)
            if (root.bridgeObj)
                root.bridgeObj.menuJoystickAction(root.deviceId, joystickId, direction, btn_action)
        }

        objectName: "key_" + title
        icon.height: root.btnSize
        icon.width: root.btnSize
        icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/keyboard-arrow-down.png"
        icon.color: VtlCommonUi.Style.commonButtonFontColor
        padding: 0
        holdable: false
        useClick: true

        on_Clicked: send("clicked", 0)
        on_Pressed: send("pressed", 1)
        on_Released: send("released", 2)
    }

    // A key's title above it. The label's cell is as big as a key's, as
    // the keys' grid has uniform cells.
    component KeyLabel: Item {
        property alias text: label.text

        implicitWidth: root.btnSize
        implicitHeight: root.btnSize
        Layout.fillWidth: true
        Layout.fillHeight: true

        VtlCommonUi.CommonLabel {
            id: label
            objectName: "label_" + text
            anchors.centerIn: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    PanelRow {
        PanelCell {}
        PanelCell {
            cellWidth: 220
            cellAlignment: Qt.AlignCenter

            GridLayout {
                anchors.centerIn: parent
                columns: 2
                rows: 2
                columnSpacing: 5
                rowSpacing: 5

                KeyLabel {
                    id: lable_but_M
                    text: "M"
                }
                KeyLabel {
                    id: lable_but_R
                    text: "R"
                }
                MenuKey {
                    title: "M"
                    joystickId: 5
                    direction: 1
                }
                MenuKey {
                    title: "R"
                    joystickId: 6
                    direction: 3
                }
            }
        }
        KeyDialCell {
            area: root
            encoderId: 4
            cellWidth: 260
            spacing: 10

            VtlCommonUi.ButtonControlScreen {
                objectName: "keyScreen"
                bridgeObj: root.bridgeObj
                deviceObj: root.deviceObj
                screenId: 0
                btnAmount: 4
                onScreenJoystickAction: (device_id, screen_id, joystick_id, btn_direction, btn_action) =>
                                        root.passScreenJoystick(device_id, screen_id, joystick_id, btn_direction,
                                                                btn_action)
            }
        }
        PanelCell {}
    }
}
