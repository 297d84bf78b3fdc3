import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The five-way joystick of the board-based panel: four arrow keys around a
// centre key in a three-by-three grid, 4 x iconSize square. One key counts
// at a time: the first key down is reported as action(direction, 1) and
// only its own let-go as action(direction, 2); every other key is ignored
// meanwhile. Direction codes: 0 up, 1 right, 2 down, 3 left, 4 centre.
Item {
    id: root

    required property int joystick_id
    property int iconSize: 12
    property bool holdable: true
    property bool any_held: false
    property int held_idx: -1

    signal action(int btn_direction, int btn_action)

    // Implicit too, so that a layout holding it keeps the size.
    implicitWidth: iconSize * 4
    implicitHeight: iconSize * 4
    width: implicitWidth
    height: implicitHeight

    function isButtonHeld() {
        return any_held === true
    }
    function isOwnButtonHeld(id) {
        return any_held === true && held_idx === id
    }
    function setButtonHeld(held, id) {
        if (held) {
            any_held = true
            held_idx = id
        } else {
            any_held = false
            held_idx = -1
        }
    }
    function buttonPressed(idx) {
        if (isButtonHeld())
            return
        setButtonHeld(true, idx)
        action(idx, 1)
    }
    function buttonReleased(idx) {
        if (!isOwnButtonHeld(idx))
            return
        setButtonHeld(false)
        action(idx, 2)
    }

    // The grid's columns are of one width: every cell asks for a third of
    // the joystick.
    component EmptyItem: Item {
        required property Item joystick
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: joystick.width / 3
    }
    // A tap counts as a press and a release; a long press presses.
    component ButtonItem: VtlCommonUi.IconButton {
        required property Item joystick
        required property int idx
        Layout.preferredWidth: joystick.width / 3
        icon.width: joystick.iconSize
        icon.height: joystick.iconSize
        // The black glyphs in the scheme's key text colour, readable on the
        // dark scheme's keys too.
        icon.color: VtlCommonUi.Style.commonButtonFontColor
        padding: 0
        holdable: joystick.holdable
        useClick: false
        on_Pressed: joystick.buttonPressed(idx)
        on_Released: joystick.buttonReleased(idx)
    }

    GridLayout {
        anchors.fill: parent
        columns: 3
        columnSpacing: 0
        rowSpacing: 0

        EmptyItem { joystick: root }
        ButtonItem {
            objectName: "up"
            joystick: root
            idx: 0
            icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/baseline_arrow_drop_up_black_18dp.png"
        }
        EmptyItem { joystick: root }

        ButtonItem {
            objectName: "left"
            joystick: root
            idx: 3
            icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/baseline_arrow_left_black_18dp.png"
        }
        ButtonItem {
            objectName: "centre"
            joystick: root
            idx: 4
            icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/baseline_radio_button_checked_black_18dp.png"
        }
        ButtonItem {
            objectName: "right"
            joystick: root
            idx: 1
            icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/baseline_arrow_right_black_18dp.png"
        }

        EmptyItem { joystick: root }
        ButtonItem {
            objectName: "down"
            joystick: root
            idx: 2
            icon.source: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/baseline_arrow_drop_down_black_18dp.png"
        }
        EmptyItem { joystick: root }
    }
}
