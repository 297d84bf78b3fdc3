import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// One joystick of a panel with its number under it. One direction at a
// time: the first direction down is reported as action(direction, 0x01)
// and only its own let-go as action(direction, 0x02). While a direction is
// held no segment can latch (holdable is false), so a right press on
// another segment only lets it go again, which is dropped. Its role
// (joystickType) chooses its colours and label.
GridLayout {
    id: root

    enum JoystickType {
        Menu,
        Control,
        FreeChannel,
        Numbered
    }

    required property int joystick_id
    property int screenRow: 0
    property int joystickType: VtlCommonUi.Joystick.Numbered
    property bool calculateLabel: joystickType === VtlCommonUi.Joystick.FreeChannel
                                  || joystickType === VtlCommonUi.Joystick.Numbered
    property color joystick_color: {
        switch (joystickType) {
        case VtlCommonUi.Joystick.Menu:
            return VtlCommonUi.Style.joystickMenuColor
        case VtlCommonUi.Joystick.Control:
            return VtlCommonUi.Style.joystickControlColor
        case VtlCommonUi.Joystick.FreeChannel:
            return VtlCommonUi.Style.joystickFreeChannelColor
        }
        return VtlCommonUi.Style.commonButtonColor
    }
    property color joystick_border_color: {
        switch (joystickType) {
        case VtlCommonUi.Joystick.Menu:
            return VtlCommonUi.Style.joystickMenuBorderColor
        case VtlCommonUi.Joystick.Control:
            return VtlCommonUi.Style.joystickControlBorderColor
        case VtlCommonUi.Joystick.FreeChannel:
            return VtlCommonUi.Style.joystickFreeChannelBorderColor
        }
        return VtlCommonUi.Style.commonButtonReleaseColor
    }
    readonly property bool controlType: joystickType === VtlCommonUi.Joystick.Control
    property bool showLabel: joystickType !== VtlCommonUi.Joystick.Menu
    // The second row's ids follow the first row's, whose control joystick
    // has no number, so the numbers run on without a gap.
    property string joystickLabel: calculateLabel ? (joystick_id + 1 - screenRow) + " " : "≡"
    property bool holdable: true
    property bool any_held: false
    property int held_idx: -1
    readonly property int pressed_action: 0x01
    readonly property int released_action: 0x02

    signal action(int btn_direction, int btn_action)

    function isButtonHeld() {
        return any_held
    }
    function isOwnButtonHeld(id) {
        return any_held && held_idx === id
    }
    function setButtonHeld(held, id) {
        if (held) {
            any_held = true
            holdable = false
            held_idx = id
        } else {
            any_held = false
            holdable = true
            held_idx = -1
        }
    }

    columns: 1
    rowSpacing: 2
    Layout.fillWidth: true
    Layout.fillHeight: true

    VtlCommonUi.JoystickControl {
        id: joystick_ctrl
        objectName: "control"
        // The column's cells are of one width.
        Layout.preferredWidth: implicitWidth
        holdable: root.holdable
        joystickColor: root.joystick_color
        joystickBorderColor: root.joystick_border_color
        onAction_pressed: idx => {
            if (root.isButtonHeld())
                return
            root.setButtonHeld(true, idx)
            root.action(idx, root.pressed_action)
        }
        onAction_released: idx => {
            if (!root.isOwnButtonHeld(idx))
                return
            root.setButtonHeld(false)
            root.action(idx, root.released_action)
        }
    }

    Rectangle {
        color: "transparent"
        implicitHeight: label.height
        Layout.preferredWidth: joystick_ctrl.implicitWidth
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter

        Label {
            id: label
            objectName: "label"
            visible: root.showLabel
            text: root.joystickLabel
            width: parent.width
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.bold: root.controlType
            color: VtlCommonUi.Style.commonLabelColor
        }
    }
}
