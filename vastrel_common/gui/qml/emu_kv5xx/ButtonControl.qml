import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The row of keys under a panel screen. Key k of screen s is joystick
// s × btnAmount + k, always pushed down; each key shows the lamp the
// server sets for its position in the row (black puts the key's own
// colour back).
Item {
    id: root

    required property int btnAmount
    required property var bridgeObj
    required property int screenId
    required property bool useClick
    property int buttonDirection: 0x02
    property int buttonClicked: 0x00
    property int buttonPressed: 0x01
    property int buttonReleased: 0x02

    signal screenJoystickAction(int screenId, int joystick_id, int btn_direction, int btn_action)

    Layout.fillWidth: true

    GridLayout {
        anchors.fill: parent
        columns: root.btnAmount
        columnSpacing: 5

        Repeater {
            model: root.btnAmount

            delegate: VtlCommonUi.IconButton {
                id: key

                required property int index
                readonly property int keyNumber: root.screenId * root.btnAmount + index

                objectName: "key" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/keyboard-arrow-down.png"
                icon.width: 16
                icon.height: 22
                // The arrow in the scheme's key text colour, and room for
                // it in the narrow keys (the KV512's two share 30 pixels).
                icon.color: VtlCommonUi.Style.commonButtonFontColor
                padding: 1
                useClick: root.useClick

                on_Clicked: root.screenJoystickAction(root.screenId, keyNumber, root.buttonDirection, root.buttonClicked)
                on_Pressed: root.screenJoystickAction(root.screenId, keyNumber, root.buttonDirection, root.buttonPressed)
                on_Released: root.screenJoystickAction(root.screenId, keyNumber, root.buttonDirection,
                                                       root.buttonReleased)

                Connections {
                    target: root.bridgeObj
                    ignoreUnknownSignals: true

                    function onButtonLedUpdated(button_idx, color) {
                        if (button_idx !== key.index)
                            return
                        if (color.r === 0 && color.g === 0 && color.b === 0)
                            key.color = VtlCommonUi.Style.commonButtonColor
                        else
                            key.color = color
                    }
                }
            }
        }
    }
}
