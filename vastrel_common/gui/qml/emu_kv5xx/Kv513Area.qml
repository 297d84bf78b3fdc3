import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV513 front, also shown for every type without a front of its own:
// no screen, only the microphone key. The key is held to talk: while it is
// down the device's fifth GPI line is 1 (the first four are 0), and its
// going down and coming up are key 0 of screen 0 pressed and released.
VtlCommonUi.BaseArea {
    id: root

    width: VtlCommonUi.Style.AreaWidth.KV513
    height: VtlCommonUi.Style.AreaHeight.KV513

    PanelRow {
        columns: 3
        columnSpacing: 5
        rowSpacing: 5

        // The three columns are equally wide: that of the widest cell.
        PanelCell {
            cellWidth: 280
            cellMaxWidth: 280
            cellAlignment: Qt.AlignCenter
        }
        PanelCell {
            cellWidth: 280
            cellMaxWidth: 280
            cellAlignment: Qt.AlignCenter
        }
        PanelCell {
            cellWidth: 280
            cellMaxWidth: 280
            cellAlignment: Qt.AlignCenter

            VtlCommonUi.IconButton {
                id: microphone
                objectName: "microphoneKey"

                // The key is down: to be released when the press ends in
                // any way, the key's going away included.
                property bool micDown: false

                function switchGpi5(val) {
                    const bridge = root.bridgeObj
                    if (!bridge)
                        return
                    const gpi = Array.from(bridge.gpi || [])
                    for (let i = 0; i < 4; ++i)
                        gpi[i] = 0
                    gpi[4] = val ? 1 : 0
                    bridge.gpi = gpi
                    bridge.gpiModify(gpi)
                }
                function goDown(is_down) {
                    if (micDown === is_down)
                        return
                    micDown = is_down
                    if (is_down)
                        _pressed()
                    else
                        _released()
                }

                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/keyboard-arrow-down.png"
                icon.width: 40
                icon.height: 40
                icon.color: VtlCommonUi.Style.commonButtonFontColor
                padding: 0

                onPressed: goDown(true)
                onReleased: goDown(false)
                onCanceled: goDown(false)
                on_Pressed: {
                    switchGpi5(true)
                    if (root.bridgeObj)
                        root.bridgeObj.screenJoystickAction(root.deviceId, 0, 0, 2, 1)
                }
                on_Released: {
                    switchGpi5(false)
                    if (root.bridgeObj)
                        root.bridgeObj.screenJoystickAction(root.deviceId, 0, 0, 2, 2)
                }
                Component.onDestruction: goDown(false)
            }
        }
    }
}
