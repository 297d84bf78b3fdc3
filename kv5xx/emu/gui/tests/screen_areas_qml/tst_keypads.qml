import QtQuick

// The keypads of the KV550W and KV542 fronts worked with the mouse: every
// key's title and code, a left press and release, the right-button latch,
// the release a latched key sends when its area goes, and the symbol
// titles drawn by some installed font.
Item {
    id: root
    width: 1700
    height: 400

    readonly property var dialer: [
        ["1", 0x31], ["2", 0x32], ["3", 0x33], ["PGM", 0x2A], ["MENU", 0x2E],
        ["4", 0x34], ["5", 0x35], ["6", 0x36], ["0", 0x30], ["FWD", 0x2D],
        ["7", 0x37], ["8", 0x38], ["9", 0x39], ["CLR", 0x2B], ["BACK", 0x2C]
    ]
    readonly property var auxiliary: [
        ["МЕНЮ", 0x32], ["ГРМК", 0x31], ["ПРМ", 0x39], ["ПРД", 0x2E],
        ["ИСТЧ", 0x34], ["ЗАГЛ", 0x35], ["\u{1F879}", 0x2A], ["", 0xFF],
        ["НАЗН", 0x33], ["\u{1F878}", 0x36], ["\u25C9", 0x30], ["\u{1F87A}", 0x2D],
        ["КОПИ", 0x37], ["СБРС", 0x38], ["\u{1F87B}", 0x2B], ["\u232B", 0x2C]
    ]

    AreaTestCase {
        id: keypadTest
        name: "Keypads"

        function keys(area) {
            return descendants(area, item => item.objectName.startsWith("key_"))
        }

        function key(area, title) {
            const found = keys(area).filter(k => k.text === title)
            compare(found.length, 1, "key " + title)
            return found[0]
        }

        function dialerEntry(code, action) {
            return "bridge dialer " + panelBridge.id + " " + code + " 2 " + action
        }

        function test_keysInOrder_data() {
            return [
                { tag: "KV550W", file: "Kv550WArea", keys: root.dialer, height: 30, columns: 5 },
                { tag: "KV542", file: "Kv542Area", keys: root.auxiliary, height: 23, columns: 4 },
            ]
        }
        function test_keysInOrder(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const all = keys(area)
            compare(all.length, data.keys.length)
            // Display order: left to right, then row by row.
            all.sort((a, b) => {
                const pa = a.mapToItem(area, 0, 0), pb = b.mapToItem(area, 0, 0)
                return Math.abs(pa.y - pb.y) > 2 ? pa.y - pb.y : pa.x - pb.x
            })
            for (let i = 0; i < all.length; ++i) {
                compare(all[i].text, data.keys[i][0], "title of key " + i)
                compare(all[i].code, data.keys[i][1], "code of key " + i)
                compare(all[i].width, 42)
                compare(all[i].height, data.height)
                verify(all[i].holdable)
                compare(all[i].font.pointSize, 8)
            }
            const firstRowY = all[0].mapToItem(area, 0, 0).y
            compare(all[data.columns - 1].mapToItem(area, 0, 0).y, firstRowY)
            verify(all[data.columns].mapToItem(area, 0, 0).y > firstRowY)
            // Every key clicked sends its code down and up, nothing else.
            for (const k of all) {
                log = []
                mouseClick(k)
                compare(log, [dialerEntry(k.code, 1), dialerEntry(k.code, 2)], k.text)
            }
        }

        function test_leftPressAndRelease() {
            const area = makeArea("Kv550WArea", root)
            waitForRendering(area)
            const five = key(area, "5")
            mousePress(five)
            compare(log, [dialerEntry(0x35, 1)])
            mouseRelease(five)
            compare(log, [dialerEntry(0x35, 1), dialerEntry(0x35, 2)])
        }

        function test_rightButtonLatches() {
            const area = makeArea("Kv550WArea", root)
            waitForRendering(area)
            const clear = key(area, "CLR")
            mouseClick(clear, clear.width / 2, clear.height / 2, Qt.RightButton)
            compare(log, [dialerEntry(0x2B, 1)])
            verify(clear.held)
            mouseClick(clear, clear.width / 2, clear.height / 2, Qt.RightButton)
            compare(log, [dialerEntry(0x2B, 1), dialerEntry(0x2B, 2)])
            verify(!clear.held)
            // A left click ends a latch as well.
            log = []
            mouseClick(clear, clear.width / 2, clear.height / 2, Qt.RightButton)
            mouseClick(clear)
            compare(log, [dialerEntry(0x2B, 1), dialerEntry(0x2B, 2)])
        }

        function test_latchedKeyReleasedWhenTheAreaGoes_data() {
            return [
                { tag: "KV550W", file: "Kv550WArea", title: "CLR", code: 0x2B },
                { tag: "KV542", file: "Kv542Area", title: "", code: 0xFF },
            ]
        }
        function test_latchedKeyReleasedWhenTheAreaGoes(data) {
            const area = makeArea(data.file, root)
            waitForRendering(area)
            const k = key(area, data.title)
            mouseClick(k, k.width / 2, k.height / 2, Qt.RightButton)
            compare(log, [dialerEntry(data.code, 1)])
            area.destroy()
            wait(0)
            tryCompare(keypadTest, "log", [dialerEntry(data.code, 1), dialerEntry(data.code, 2)])
        }

        function test_keypadAreasSendNoMenuOrGain() {
            const area = makeArea("Kv542Area", root)
            compare(findChild(area, "joystickMenu"), null)
            compare(findChild(area, "menuCell"), null)
        }

        function test_symbolTitlesHaveAFont_data() {
            return [0x1F878, 0x1F879, 0x1F87A, 0x1F87B, 0x25C9, 0x232B, 0x41C, 0x415, 0x41D, 0x42E, 0x413, 0x420,
                    0x41A, 0x41F, 0x414, 0x418, 0x421, 0x422, 0x427, 0x417, 0x410, 0x41B, 0x41E, 0x411]
                .map(cp => ({ tag: "U+" + cp.toString(16).toUpperCase(), codePoint: cp }))
        }
        function test_symbolTitlesHaveAFont(data) {
            verify(fontProbe.familyWith(data.codePoint) !== "", "no installed font draws " + data.tag)
        }

        function test_titlesAreNotTranslated() {
            const area = makeArea("Kv542Area", root)
            const titles = keys(area).map(k => k.text)
            for (const [title] of root.auxiliary)
                verify(titles.indexOf(title) >= 0, title)
        }
    }
}
