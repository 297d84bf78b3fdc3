import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A panel cell with keys on the left and the gain dial on the right, each
// half of the cell. The keys are what the area puts into the cell and wire
// themselves; the dial's turns and pushes go to the bridge only, under
// `encoderId`.
PanelCell {
    id: cell

    // The BaseArea the cell belongs to.
    required property var area
    required property int encoderId
    property alias spacing: halves.spacing
    default property alias keys: key_holder.data
    readonly property alias encoder: encoder

    objectName: "keyDialCell"

    data: [
        RowLayout {
            id: halves
            anchors.fill: parent

            Item {
                id: key_holder
                objectName: "keyHolder"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                VtlCommonUi.EncoderControl {
                    id: encoder
                    objectName: "encoder"
                    anchors.centerIn: parent
                    controlId: cell.encoderId
                    onJoystickAction: (btn_direction, btn_action) => {
                        const area = cell.area
                        if (area.bridgeObj)
                            area.bridgeObj.gainJoystickAction(area.deviceId, controlId, btn_direction, btn_action)
                    }
                }
            }
        }
    ]
}
