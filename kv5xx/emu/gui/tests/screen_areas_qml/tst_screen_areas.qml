import QtQuick

// The screen-row fronts over the panel bridge: every screen's id, row,
// joysticks and special joysticks, the joysticks' road to the bridge and
// then out of the area, the menu joystick and gain encoder to the bridge
// only, right clicks and drops out of the area only, and the one
// monitoring request after the last screen is ready.
Item {
    id: root
    width: 1700
    height: 400

    // Per area: size, screens (id, row, free-channel and control joystick),
    // joysticks per screen and scale, menu joystick and encoder ids
    // (-1: none), and joysticks pressed: [screen, position, id].
    function screenList(first, count, row, free, control) {
        const list = []
        for (let s = first; s < first + count; ++s)
            list.push([s, row, free, control])
        return list
    }

    readonly property var areas: [
        { tag: "KV530", file: "Kv530Area", width: 1592, height: 179, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19), menu: 21, encoder: 20, drops: true,
          presses: [[3, 1, 13], [4, 3, 19], [0, 0, 0]] },
        { tag: "KV550", file: "Kv550Area", width: 1560, height: 319, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19).concat(screenList(5, 5, 1, -1, -1)), menu: 41, encoder: 40,
          drops: true, presses: [[5, 0, 20], [9, 3, 39], [4, 2, 18]] },
        { tag: "KV550W", file: "Kv550WArea", width: 1582, height: 319, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19).concat(screenList(5, 5, 1, -1, -1)), menu: 41, encoder: 40,
          drops: true, presses: [[5, 0, 20], [9, 3, 39]] },
        { tag: "KV542", file: "Kv542Area", width: 1560, height: 319, perScreen: 4, scale: 2,
          screens: screenList(0, 5, 0, 18, 19).concat(screenList(5, 5, 0, -1, 39)), menu: -1, encoder: -1,
          drops: false, presses: [[4, 3, 19], [9, 3, 39]] },
        { tag: "KV522", file: "Kv522Area", width: 1408, height: 179, perScreen: 2, scale: 1,
          screens: screenList(0, 7, 0, 12, 13), menu: 15, encoder: 14, drops: true,
          presses: [[6, 1, 13], [0, 0, 0]] },
        { tag: "KV534", file: "Kv534Area", width: 1416, height: 334, perScreen: 2, scale: 1,
          screens: screenList(0, 7, 0, 12, 13).concat(screenList(7, 7, 1, -1, -1)), menu: 29, encoder: 28,
          drops: true, presses: [[7, 0, 14], [6, 1, 13], [13, 1, 27]] },
        { tag: "KV518", file: "Kv518Area", width: 540, height: 334, perScreen: 2, scale: 1,
          screens: screenList(0, 3, 0, -1, -1).concat(screenList(3, 2, 0, 8, 9)), menu: 11, encoder: 10,
          drops: true, presses: [[4, 0, 8], [4, 1, 9], [3, 0, 6], [2, 1, 5]] },
        { tag: "KV526", file: "Kv526Area", width: 810, height: 334, perScreen: 4, scale: 2,
          screens: screenList(0, 3, 0, -1, -1).concat(screenList(3, 1, 0, 14, 15)), menu: 17, encoder: 16,
          drops: true, presses: [[3, 0, 12], [3, 3, 15], [2, 3, 11]] },
    ]

    AreaTestCase {
        name: "ScreenAreas"

        function test_screens_data() {
            return root.areas
        }
        function test_screens(data) {
            const area = makeArea(data.file, root)
            compare(area.width, data.width)
            compare(area.height, data.height)
            compare(area.screenCount, data.screens.length)
            compare(screens(area).length, data.screens.length)
            for (const [id, row, free, control] of data.screens) {
                const s = screen(area, id)
                compare(s.screenId, id)
                compare(s.screenRow, row, "row of screen " + id)
                compare(s.joystickAmount, data.perScreen)
                compare(s.screenScale, data.scale)
                compare(s.freeChannelJoystickNum, free, "free-channel joystick of screen " + id)
                compare(s.controlJoystickNum, control, "control joystick of screen " + id)
                verify(s.joystickHoldable)
                compare(s.bridgeObj, panelBridge)
                compare(s.deviceObj, panelBridge)
                verify(s.width > 0 && s.height > 0, "screen " + id + " is laid out")
            }
        }

        function test_joysticksReachTheBridgeThenTheArea_data() {
            return root.areas
        }
        function test_joysticksReachTheBridgeThenTheArea(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const id = panelBridge.id
            for (const [screenId, position, joystickId] of data.presses) {
                for (const direction of [0, 1, 2, 3]) {
                    log = []
                    driveJoystick(area, screenId, position, direction, 1)
                    driveJoystick(area, screenId, position, direction, 2)
                    const values = [screenId, joystickId, direction].join(" ")
                    compare(log, ["bridge screen " + id + " " + values + " 1", "area screen " + id + " " + values + " 1",
                                  "bridge screen " + id + " " + values + " 2", "area screen " + id + " " + values + " 2"],
                            lastDrive)
                }
            }
        }

        function test_menuJoystickAndEncoderReachTheBridgeOnly_data() {
            return root.areas
        }
        function test_menuJoystickAndEncoderReachTheBridgeOnly(data) {
            const area = makeArea(data.file, root)
            const menu = findChild(area, "joystickMenu")
            if (data.menu < 0) {
                compare(menu, null)
                return
            }
            verify(menu !== null)
            compare(menu.joystick_id, data.menu)
            compare(menu.encoder_id, data.encoder)
            const id = panelBridge.id
            menu.menuJoystickAction(data.menu, 2, 1)
            menu.menuJoystickAction(data.menu, 2, 2)
            menu.encoderAction(data.encoder, 0, 0)
            menu.encoderAction(data.encoder, 4, 1)
            compare(log, ["bridge menu " + id + " " + data.menu + " 2 1", "bridge menu " + id + " " + data.menu + " 2 2",
                          "bridge gain " + id + " " + data.encoder + " 0 0",
                          "bridge gain " + id + " " + data.encoder + " 4 1"])
        }

        function test_rightClicksAndDropsLeaveTheAreaOnly_data() {
            return root.areas
        }
        function test_rightClicksAndDropsLeaveTheAreaOnly(data) {
            const area = makeArea(data.file, root)
            const id = panelBridge.id
            const last = data.screens[data.screens.length - 1][0]
            const s = screen(area, last)
            s.contextMenuCallAction(last, 3, Qt.point(10, 20))
            s.dropObjAction(2, ["abonent"])
            const expected = ["area menu " + id + " " + last + " 3 [" + JSON.stringify(Qt.point(10, 20)) + "]"]
            if (data.drops)
                expected.push("area drop " + id + " " + last + " 2 [[\"abonent\"]]")
            compare(log, expected)
        }

        function test_monitoringStartsOnceAfterTheLastScreen_data() {
            return root.areas
        }
        function test_monitoringStartsOnceAfterTheLastScreen(data) {
            checkMonitoringOnce(makeArea(data.file, root))
        }
    }
}
