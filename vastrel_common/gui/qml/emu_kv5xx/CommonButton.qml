import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// A text key, 150 by 25 unless its user sizes it. Its mouse area takes all
// mouse input: a left press presses a free key, the left release releases
// it (also a latched one), a left click then clicks; a right press switches
// the latch of a holdable key.
Button {
    id: root

    property bool held: false
    property bool holdable: false
    // The mouse area holds a press and the pointer is inside the key.
    readonly property bool pressedInside: button_mouse_area.pressed && button_mouse_area.containsMouse
    readonly property bool pointerOver: button_mouse_area.containsMouse

    signal _clicked()
    signal _pressed()
    signal _released()

    function isHeld() {
        return held
    }
    function setHeld(is_held) {
        held = holdable && is_held
        if (held)
            _pressed()
        else
            _released()
    }
    function switchHeld() {
        setHeld(!isHeld())
    }

    width: 150
    height: 25

    contentItem: Text {
        text: root.text
        font: root.font
        opacity: root.enabled ? 1.0 : 0.3
        color: root.pressedInside || root.held ? VtlCommonUi.Style.commonButtonFontPressColor
                                               : VtlCommonUi.Style.commonButtonFontColor
        fontSizeMode: Text.Fit
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    // A latched key under the pointer with no press going on takes the
    // hover colour darkened by 1.1, as the icon key does.
    background: VtlCommonUi.KeyFace {
        objectName: "background"
        implicitWidth: root.width
        implicitHeight: root.height
        keyEnabled: root.enabled
        color: root.pointerOver ? (root.pressedInside ? VtlCommonUi.Style.commonButtonPressColor
                                   : root.held ? Qt.darker(VtlCommonUi.Style.commonButtonHoverColor, 1.1)
                                   : VtlCommonUi.Style.commonButtonHoverColor)
                                : (root.held ? VtlCommonUi.Style.commonButtonPressColor : VtlCommonUi.Style.commonButtonColor)
    }

    MouseArea {
        id: button_mouse_area
        anchors.fill: parent
        hoverEnabled: true
        propagateComposedEvents: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton

        onPressed: mouse => {
            if (mouse.button === Qt.LeftButton) {
                if (!root.isHeld())
                    root._pressed()
            } else if (mouse.button === Qt.RightButton) {
                root.switchHeld()
            }
        }
        onReleased: mouse => {
            if (mouse.button === Qt.LeftButton)
                root.setHeld(false)
        }
        onClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                root._clicked()
        }
    }
}
