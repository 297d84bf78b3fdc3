import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A framed grid cell of a panel area holding a keypad: one holdable key per
// entry of buttonData ({ title, id }), left to right and row by row. A key
// going down sends its code to the bridge's dialer with action 1, coming up
// (or unlatched) with action 2. A key still latched when the keypad goes
// away sends its release, so that the panel does not keep it pressed.
VtlCommonUi.CommonRect {
    id: dialer_rect

    // The BaseArea the cell belongs to.
    required property var area
    required property var buttonData
    property int columns: 5
    property int gridWidth: 230
    property int columnSpacing: 5
    property int rowSpacing: 1
    property int keyHeight: 30

    objectName: "keypadCell"
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter

    function send(code, btn_action) {
        const area = dialer_rect.area
        area.dbgLog((btn_action === 1 ? "Button is pressed " : "Button is released ") + code)
        if (area.bridgeObj)
            area.bridgeObj.dialerButtonAction(area.deviceObj ? area.deviceObj.id : "", code, 2, btn_action)
    }

    GridLayout {
        anchors.centerIn: parent
        width: dialer_rect.gridWidth
        height: parent.height
        columns: dialer_rect.columns
        columnSpacing: dialer_rect.columnSpacing
        rowSpacing: dialer_rect.rowSpacing

        Repeater {
            model: dialer_rect.buttonData

            VtlCommonUi.CommonButton {
                id: key
                required property var modelData
                readonly property int code: modelData.id

                objectName: "key_" + code.toString(16)
                Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                Layout.preferredWidth: 42
                Layout.preferredHeight: dialer_rect.keyHeight
                width: 42
                height: dialer_rect.keyHeight
                font.pointSize: 8
                padding: 0
                holdable: true
                text: modelData.title

                on_Pressed: dialer_rect.send(code, 1)
                on_Released: dialer_rect.send(code, 2)
                Component.onDestruction: {
                    if (key.held)
                        dialer_rect.send(code, 2)
                }
            }
        }
    }
}
