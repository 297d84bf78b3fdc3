import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi

// The menu-joystick panel under real mouse events: the menu joystick's
// directions and the gain encoder's actions, each with its own id.
Item {
    id: root
    width: 600
    height: 400

    Component {
        id: menuMaker
        Item {
            property alias menu: panel
            x: 50; y: 20; width: 170; height: 180
            VtlCommonUi.JoystickMenu {
                id: panel
                joystick_id: 11
                encoder_id: 10
            }
        }
    }

    PanelTestCase {
        name: "JoystickMenu"

        function init() {
            failOnWarning(/.+/)
            forceScheme(0)
            mouseMove(root, 5, 5)
        }
        function cleanup() {
            mouseMove(root, 5, 5)
            restoreScheme()
        }

        function make() {
            const holder = createTemporaryObject(menuMaker, root)
            verify(holder !== null)
            return holder.menu
        }

        function test_menuJoystickReportsWithItsId() {
            const menu = make()
            const log = []
            menu.menuJoystickAction.connect((id, d, a) => log.push([id, d, a]))
            const joystick = findChild(menu, "menuJoystick")
            compare(joystick.joystick_id, 11)
            compare(joystick.joystickType, VtlCommonUi.Joystick.Menu)
            compare(findChild(joystick, "label").visible, false)
            const down = findChild(joystick, "bottom_button")
            mousePress(down, 7, 12, Qt.LeftButton)
            compare(log, [[11, 2, 1]])
            mouseRelease(down, 7, 12, Qt.LeftButton)
            compare(log, [[11, 2, 1], [11, 2, 2]])
        }

        function test_encoderReportsWithItsControlId() {
            const menu = make()
            const log = []
            menu.encoderAction.connect((id, d, a) => log.push([id, d, a]))
            const encoder = findChild(menu, "encoder")
            compare(encoder.controlId, 10)
            encoder.joystickAction(2, 0)
            encoder.joystickAction(0, 0)
            compare(log, [[10, 2, 0], [10, 0, 0]])
        }

        function test_encoderKnobReportsWithTheControlId() {
            const menu = make()
            const knob = findChild(findChild(menu, "encoder"), "knob")
            verify(knob !== null)
            const log = []
            menu.encoderAction.connect((id, d, a) => log.push([id, d, a]))
            mouseMove(knob, knob.width / 2, knob.height / 2)
            mousePress(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            mouseRelease(knob, knob.width / 2, knob.height / 2, Qt.RightButton)
            compare(log, [[10, 4, 1], [10, 4, 2]])
        }

        function test_layout() {
            const menu = make()
            compare(menu.width, 170, "fills its parent")
            compare(menu.height, 180)
            compare(menu.coverHeight, 0)
            const joystick = findChild(menu, "menuJoystick")
            const encoder = findChild(menu, "encoder")
            const j = menu.mapFromItem(joystick, joystick.width / 2, 0)
            const e = menu.mapFromItem(encoder, encoder.width / 2, 0)
            fuzzyCompare(j.x, 85, 1, "joystick centred")
            fuzzyCompare(e.x, 85, 1, "encoder centred")
            verify(j.y < e.y, "the joystick above the encoder")
        }
    }
}
