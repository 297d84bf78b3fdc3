import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A framed grid cell of a panel area holding the menu joystick above the
// gain encoder. Both go to the bridge only, never out as the area's reports.
VtlCommonUi.CommonRect {
    id: cell

    // The BaseArea the cell belongs to.
    required property var area
    property int joystickId: 0
    property int encoderId: 0
    readonly property alias menu: joystick_menu

    objectName: "menuCell"
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter

    function deviceIdOf() {
        return cell.area.deviceObj ? cell.area.deviceObj.id : ""
    }

    VtlCommonUi.JoystickMenu {
        id: joystick_menu
        objectName: "joystickMenu"
        joystick_id: cell.joystickId
        encoder_id: cell.encoderId

        onMenuJoystickAction: (id_joystick, btn_direction, btn_action) => {
            if (cell.area.bridgeObj)
                cell.area.bridgeObj.menuJoystickAction(cell.deviceIdOf(), id_joystick, btn_direction, btn_action)
        }
        onEncoderAction: (control_id, btn_direction, btn_action) => {
            if (cell.area.bridgeObj)
                cell.area.bridgeObj.gainJoystickAction(cell.deviceIdOf(), control_id, btn_direction, btn_action)
        }
    }
}
