import QtQuick
import QtQuick.Controls
import QtTest
import qt_common_gui 1.0
import DebugLogTest 1.0

// The debug-log viewer over a fake logger, driven by real mouse and key
// events: following the end of the log, the filter, copying and clearing,
// the level, the stream list, the close button and the Russian texts.
Item {
    id: root
    width: 480
    height: 360

    Component {
        id: loggerMaker
        FakeDebugLogger {}
    }
    Component {
        id: areaMaker
        DebugLogArea {
            width: root.width
            height: root.height
            closeButtonVisible: false
        }
    }
    // A host that shows the close button: the view in its popup logs_popup.
    Component {
        id: hostMaker
        Item {
            property alias popup: logs_popup
            property alias area: hosted_area
            property var logger: null

            anchors.fill: parent

            Popup {
                id: logs_popup
                width: 440
                height: 320
                DebugLogArea {
                    id: hosted_area
                    anchors.fill: parent
                    debugLogger: logger
                }
            }
        }
    }

    TestCase {
        id: test
        name: "DebugLogArea"
        when: windowShown

        // A binding or handler error of the view (a call on a missing logger,
        // an unknown property) fails the test that caused it.
        function init() {
            failOnWarning(/.+/)
        }

        function makeLogger(properties) {
            const logger = createTemporaryObject(loggerMaker, root, properties || {})
            verify(logger !== null)
            return logger
        }

        function makeArea(logger, properties) {
            const values = properties || {}
            values.debugLogger = logger
            const area = createTemporaryObject(areaMaker, root, values)
            verify(area !== null)
            waitForRendering(area)
            return area
        }

        function child(parent, name) {
            const found = findChild(parent, name)
            verify(found !== null, name + " not found")
            return found
        }

        function numbered(first, count) {
            const records = []
            for (let i = first; i < first + count; ++i)
                records.push("record " + i + ": the quick brown fox")
            return records
        }

        // The calls the view made of the logger, as text, e.g. "setLevel(5)".
        function callTexts(logger) {
            return logger.calls.map(call => call[0] + "(" + call.slice(1).map(a => JSON.stringify(a)).join(", ") + ")")
        }

        function lastRowShown(list) {
            return list.count > 0 && list.indexAt(1, list.contentY + list.height - 1) === list.count - 1
        }

        function settle(list) {
            tryVerify(() => !list.moving && !list.flicking, 5000)
            wait(20)
        }

        function openSettings(area) {
            mouseClick(child(area, "log_settings_tab_button"))
            tryCompare(child(area, "logs_tab_bar"), "currentIndex", 1)
            waitForRendering(area)
        }

        // ---- the record list ----------------------------------------------

        function test_listFollowsNewRecordsOnlyAtItsEnd() {
            const logger = makeLogger()
            const area = makeArea(logger)
            const list = child(area, "logs_list_view")

            logger.addRecords(numbered(0, 60))
            tryVerify(() => lastRowShown(list), 2000, "the first records bring the list to its end")
            verify(list.contentHeight > list.height * 2)

            // At the end, new records keep the last one in view.
            logger.addRecords(numbered(60, 5))
            tryVerify(() => list.count === 65 && lastRowShown(list), 2000)

            // Scrolled up by the wheel, new records leave the list where it is.
            mouseWheel(list, list.width / 2, list.height / 2, 0, 120 * 4)
            settle(list)
            verify(!lastRowShown(list))
            const readingAt = list.contentY
            logger.addRecords(numbered(65, 5))
            wait(50)
            compare(list.count, 70)
            compare(list.contentY, readingAt)
            verify(!lastRowShown(list))

            // Back at the end by the wheel, the list follows again.
            mouseWheel(list, list.width / 2, list.height / 2, 0, -120 * 40)
            settle(list)
            verify(lastRowShown(list))
            logger.addRecords(numbered(70, 3))
            tryVerify(() => list.count === 73 && lastRowShown(list), 2000)
        }

        function test_aBurstOfRecordsRepositionsOnTheNextTurn() {
            const logger = makeLogger()
            const area = makeArea(logger)
            const list = child(area, "logs_list_view")
            logger.addRecords(numbered(0, 40))
            tryVerify(() => lastRowShown(list), 2000)

            const before = list.contentY
            for (let i = 0; i < 20; ++i)
                logger.addRecords(numbered(40 + i, 1))
            // Nothing moves until the event loop turns.
            compare(list.contentY, before)
            tryVerify(() => lastRowShown(list), 2000)
        }

        function test_aShortListFollowsToo() {
            const logger = makeLogger()
            const area = makeArea(logger)
            const list = child(area, "logs_list_view")
            logger.addRecords(numbered(0, 2))
            tryCompare(list, "count", 2)
            logger.addRecords(numbered(2, 40))
            tryVerify(() => lastRowShown(list), 2000)
        }

        function test_aClickPicksTheRecordAndASecondClickDropsIt() {
            const logger = makeLogger()
            logger.addRecords(numbered(0, 3))
            const area = makeArea(logger)
            const list = child(area, "logs_list_view")
            tryCompare(list, "count", 3)
            compare(list.currentIndex, -1)

            const second = list.itemAtIndex(1)
            mouseClick(second.contentItem, 5, second.contentItem.height / 2)
            compare(list.currentIndex, 1)
            verify(!second.highlighted, "no highlight outside mobile platforms")
            // The delegate's own padding picks the row as well.
            const third = list.itemAtIndex(2)
            mouseClick(third, third.width - 2, third.height / 2)
            compare(list.currentIndex, 2)
            mouseClick(third, third.width - 2, third.height / 2)
            compare(list.currentIndex, -1)

            // On mobile platforms the current row is highlighted and only its
            // text takes the mouse.
            area.isMobileOs = true
            verify(!second.contentItem.enabled)
            mouseClick(second, 5, second.height / 2)
            compare(list.currentIndex, 1)
            verify(second.highlighted)
            verify(second.contentItem.enabled)
            verify(!third.contentItem.enabled)
            verify(second.contentItem.readOnly)
        }

        // ---- filter, copy and clear -----------------------------------------

        function test_filterDisablesTheSearchButtonUntilCleared() {
            const logger = makeLogger()
            logger.addRecords(["alpha one", "beta two", "alpha three"])
            const area = makeArea(logger)
            const search = child(area, "log_search_button")
            const field = child(area, "logs_filter_field")
            const list = child(area, "logs_list_view")
            compare(logger.debugLogFilterString, "")
            verify(!field.visible)
            verify(search.enabled)

            mouseClick(search)
            verify(search.checked)
            verify(field.visible)
            waitForRendering(area)
            mouseClick(field)
            verify(field.activeFocus)
            for (const c of "alpha")
                keyClick(c)
            compare(field.text, "alpha")
            compare(logger.debugLogFilterString, "alpha")
            tryCompare(list, "count", 2)
            verify(!search.enabled, "a filter in force cannot be hidden")
            mouseClick(search)
            verify(search.checked)
            verify(field.visible)

            // Cleared: the button is enabled again and the field stays until
            // the button is toggled off.
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
            compare(field.text, "")
            compare(logger.debugLogFilterString, "")
            tryCompare(list, "count", 3)
            verify(search.enabled)
            verify(field.visible)
            mouseClick(search)
            verify(!search.checked)
            verify(!field.visible)
        }

        function test_copyMenu_data() {
            return [
                { tag: "all at the end", records: 60, scrollUp: false, item: "log_copy_all_item", expected: "all" },
                { tag: "visible at the end", records: 60, scrollUp: false, item: "log_copy_visible_item",
                  expected: "visible" },
                { tag: "visible scrolled up", records: 60, scrollUp: true, item: "log_copy_visible_item",
                  expected: "visible" },
                { tag: "visible, list shorter than the view", records: 3, scrollUp: false,
                  item: "log_copy_visible_item", expected: "copy(0, 2)" },
                { tag: "visible, no records", records: 0, scrollUp: false, item: "log_copy_visible_item",
                  expected: "" }
            ]
        }

        function test_copyMenu(data) {
            const logger = makeLogger()
            const area = makeArea(logger)
            const list = child(area, "logs_list_view")
            logger.addRecords(numbered(0, data.records))
            tryCompare(list, "count", data.records)
            waitForItemPolished(list)
            if (data.records > 20)
                tryVerify(() => lastRowShown(list), 2000)
            if (data.scrollUp) {
                mouseWheel(list, list.width / 2, list.height / 2, 0, 120 * 3)
                settle(list)
                verify(!lastRowShown(list))
            }

            let expected = data.expected
            if (expected === "all") {
                expected = "copyAll()"
            } else if (expected === "visible") {
                const from = list.indexAt(1, list.contentY)
                const to = lastRowShown(list) ? list.count - 1 : list.indexAt(1, list.contentY + list.height)
                verify(from > 0 && to > from, from + ".." + to)
                expected = "copy(" + from + ", " + to + ")"
            }

            const menu = child(area, "log_copy_menu")
            mouseClick(child(area, "log_copy_button"))
            tryCompare(menu, "opened", true)
            mouseClick(child(menu, data.item))
            tryCompare(menu, "visible", false)
            compare(callTexts(logger).join(" "), expected)
        }

        function test_clearButtonClearsAtOnce() {
            const logger = makeLogger()
            logger.addRecords(numbered(0, 5))
            const area = makeArea(logger)
            const list = child(area, "logs_list_view")
            tryCompare(list, "count", 5)
            mouseClick(child(area, "log_clear_button"))
            compare(callTexts(logger), ["clear()"])
            tryCompare(list, "count", 0)
        }

        function test_headerButtonsByTab() {
            const logger = makeLogger()
            const area = makeArea(logger)
            const logOnly = ["log_search_button", "log_copy_button", "log_clear_button"]
            const settingsOnly = ["log_settings_apply_button", "log_settings_undo_button"]
            compare(child(area, "logs_tab_bar").currentIndex, 0)
            for (const name of logOnly)
                verify(child(area, name).visible, name)
            for (const name of settingsOnly)
                verify(!child(area, name).visible, name)
            openSettings(area)
            for (const name of logOnly)
                verify(!child(area, name).visible, name)
            for (const name of settingsOnly) {
                verify(child(area, name).visible, name)
                verify(!child(area, name).enabled, name)
            }
            // The icons are as wide as their images allow.
            verify(child(area, "log_settings_apply_button").width < 60)
            verify(child(area, "logs_tab_button").width < 60)
        }

        // ---- level ----------------------------------------------------------

        function pickLevel(combo, index) {
            mouseClick(combo)
            tryCompare(combo.popup, "opened", true)
            const entry = combo.popup.contentItem.itemAtIndex(index)
            verify(entry !== null)
            mouseClick(entry)
            tryCompare(combo.popup, "visible", false)
        }

        function test_levelSendsOnlyAChangedLevel() {
            const logger = makeLogger({ level: 3 })
            const area = makeArea(logger)
            openSettings(area)
            const combo = child(area, "log_level_combo_box")
            compare(combo.count, 6)
            compare(combo.currentIndex, 3)
            compare(combo.currentText, "Statistics")
            compare(callTexts(logger), [])

            // The logger's own level: nothing is sent.
            pickLevel(combo, 3)
            compare(callTexts(logger), [])

            // Another level goes at once, without the apply button.
            pickLevel(combo, 5)
            compare(callTexts(logger), ["setLevel(5)"])
            compare(logger.level, 5)

            // By the keyboard as well.
            logger.clearCalls()
            keyClick(Qt.Key_Up)
            compare(combo.currentText, "ProcDetails")
            compare(callTexts(logger), ["setLevel(4)"])

            // The logger's level changed elsewhere: picking it is no change.
            logger.clearCalls()
            logger.level = 1
            pickLevel(combo, 1)
            compare(combo.currentText, "ObjsThreads")
            compare(callTexts(logger), [])
        }

        function test_levelTexts() {
            const logger = makeLogger({ level: 0 })
            const area = makeArea(logger)
            const combo = child(area, "log_level_combo_box")
            const texts = []
            for (let i = 0; i < combo.count; ++i) {
                texts.push(combo.textAt(i))
                compare(combo.valueAt(i), i)
            }
            compare(texts, ["ErrorsOnly", "ObjsThreads", "ConnStatus", "Statistics", "ProcDetails", "Everything"])
        }

        function test_unknownLevelShowsNoEntryAndSendsNothing() {
            const logger = makeLogger({ level: 9 })
            const area = makeArea(logger)
            openSettings(area)
            const combo = child(area, "log_level_combo_box")
            compare(combo.currentIndex, -1)
            compare(callTexts(logger), [])
            pickLevel(combo, 2)
            compare(callTexts(logger), ["setLevel(2)"])
        }

        // ---- stream list ----------------------------------------------------

        function streamLogger() {
            return makeLogger({
                states: [{ id: "Net.Log", enabled: true }, { id: "Audio.Trace", enabled: false }],
                streamIds: ["Net.Log", "Gui.State", "Audio.Trace", "Storage.Log"]
            })
        }

        function row(list, index) {
            waitForItemPolished(list)
            const item = list.itemAtIndex(index)
            verify(item !== null, "row " + index)
            return {
                field: findChild(item, "log_stream_id_field"),
                box: findChild(item, "log_stream_enabled_box"),
                remove: findChild(item, "log_stream_delete_button")
            }
        }

        // The rows as shown: "id:1" for an enabled stream, "id:0" otherwise.
        function shownRows(list) {
            const rows = []
            for (let i = 0; i < list.count; ++i) {
                const r = row(list, i)
                rows.push(r.field.text + ":" + (r.box.checked ? 1 : 0))
            }
            return rows
        }

        function typeInto(field, text) {
            mouseClick(field)
            verify(field.activeFocus)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
            for (const c of text)
                keyClick(c)
            keyClick(Qt.Key_Return)
        }

        function settingsArea(logger) {
            const area = makeArea(logger)
            openSettings(area)
            const list = child(area, "log_settings_list_view")
            return { area: area, list: list, apply: child(area, "log_settings_apply_button"),
                     undo: child(area, "log_settings_undo_button") }
        }

        function test_streamsShownWithTheTrailingEmptyRow() {
            const view = settingsArea(streamLogger())
            compare(shownRows(view.list), ["Net.Log:1", "Audio.Trace:0", ":0"])
            verify(!view.apply.enabled)
            verify(!view.undo.enabled)
            // Every row but the trailing one can be deleted.
            verify(row(view.list, 0).remove.enabled)
            verify(row(view.list, 1).remove.enabled)
            verify(!row(view.list, 2).remove.enabled)
        }

        function test_streamEdits_data() {
            return [
                { tag: "a new id typed into the trailing row",
                  edit: "type", row: 2, text: "Media.Log",
                  shown: ["Net.Log:1", "Audio.Trace:0", "Media.Log:0", ":0"],
                  sent: [["Net.Log", true], ["Audio.Trace", false], ["Media.Log", false]],
                  after: ["Net.Log:1", "Audio.Trace:0", "Media.Log:0", ":0"] },
                { tag: "an id renamed",
                  edit: "type", row: 1, text: "Audio.Log",
                  shown: ["Net.Log:1", "Audio.Log:0", ":0"],
                  sent: [["Net.Log", true], ["Audio.Log", false]],
                  after: ["Net.Log:1", "Audio.Log:0", ":0"] },
                { tag: "an id cleared leaves an empty row that is not sent",
                  edit: "type", row: 0, text: "",
                  shown: [":1", "Audio.Trace:0", ":0"],
                  sent: [["Audio.Trace", false]],
                  after: ["Audio.Trace:0", ":0"] },
                { tag: "a stream switched on",
                  edit: "check", row: 1,
                  shown: ["Net.Log:1", "Audio.Trace:1", ":0"],
                  sent: [["Net.Log", true], ["Audio.Trace", true]],
                  after: ["Net.Log:1", "Audio.Trace:1", ":0"] },
                { tag: "a stream deleted",
                  edit: "delete", row: 0,
                  shown: ["Audio.Trace:0", ":0"],
                  sent: [["Audio.Trace", false]],
                  after: ["Audio.Trace:0", ":0"] }
            ]
        }

        function edit(view, data) {
            const r = row(view.list, data.row)
            if (data.edit === "type")
                typeInto(r.field, data.text)
            else if (data.edit === "check")
                mouseClick(r.box)
            else
                mouseClick(r.remove)
        }

        function test_streamEdits(data) {
            // Applied: the rows that name a stream go to the logger in order,
            // and the list shows what the logger then has.
            const logger = streamLogger()
            let view = settingsArea(logger)
            edit(view, data)
            tryCompare(view.list, "count", data.shown.length)
            compare(shownRows(view.list), data.shown)
            verify(view.apply.enabled)
            verify(view.undo.enabled)
            mouseClick(view.apply)
            compare(logger.calls.length, 1)
            compare(logger.calls[0][0], "setStates")
            compare(logger.calls[0][1].map(s => [s.id, s.enabled]), data.sent)
            tryCompare(view.list, "count", data.after.length)
            compare(shownRows(view.list), data.after)
            verify(!view.apply.enabled)
            verify(!view.undo.enabled)

            // Undone: the logger's states come back and nothing is sent.
            const other = streamLogger()
            view = settingsArea(other)
            edit(view, data)
            tryCompare(view.list, "count", data.shown.length)
            mouseClick(view.undo)
            tryCompare(view.list, "count", 3)
            compare(shownRows(view.list), ["Net.Log:1", "Audio.Trace:0", ":0"])
            verify(!view.apply.enabled)
            compare(callTexts(other), [])
        }

        function test_switchingOffAndOnIsNoChange() {
            const view = settingsArea(streamLogger())
            const box = row(view.list, 0).box
            mouseClick(box)
            verify(!box.checked)
            verify(view.apply.enabled)
            mouseClick(box)
            verify(box.checked)
            verify(!view.apply.enabled)
            verify(!view.undo.enabled)
        }

        function test_typingTheSameIdIsNoChange() {
            const view = settingsArea(streamLogger())
            typeInto(row(view.list, 0).field, "Net.Log")
            compare(shownRows(view.list), ["Net.Log:1", "Audio.Trace:0", ":0"])
            verify(!view.apply.enabled)
        }

        // Opens the add-stream menu by its button and gives the ids offered.
        function offeredIds(add, menu) {
            mouseClick(add)
            tryCompare(menu, "opened", true)
            waitForItemPolished(menu.contentItem)
            const offered = []
            for (let i = 0; i < menu.count; ++i)
                offered.push(menu.itemAt(i).text)
            return offered
        }

        function pick(menu, index) {
            mouseClick(menu.itemAt(index))
            tryCompare(menu, "visible", false)
        }

        function test_addMenuOffersTheIdsNotListed() {
            const logger = streamLogger()
            const view = settingsArea(logger)
            const add = child(view.area, "log_stream_add_button")
            const menu = child(view.area, "log_stream_add_menu")

            // An empty row in the middle holds no id.
            typeInto(row(view.list, 0).field, "")
            compare(offeredIds(add, menu), ["Net.Log", "Gui.State", "Storage.Log"])
            pick(menu, 2)
            compare(shownRows(view.list), [":1", "Audio.Trace:0", "Storage.Log:1", ":0"])
            compare(offeredIds(add, menu), ["Net.Log", "Gui.State"])
            pick(menu, 0)
            compare(offeredIds(add, menu), ["Gui.State"])
            pick(menu, 0)
            compare(shownRows(view.list), [":1", "Audio.Trace:0", "Storage.Log:1", "Net.Log:1", "Gui.State:1", ":0"])

            // Every id listed: the menu does not open.
            mouseClick(add)
            wait(50)
            verify(!menu.visible)

            mouseClick(view.apply)
            compare(logger.calls[0][1].map(s => s.id), ["Audio.Trace", "Storage.Log", "Net.Log", "Gui.State"])
        }

        // ---- close button ---------------------------------------------------

        function test_closeButtonClosesTheHostsPopup() {
            const logger = makeLogger()
            const host = createTemporaryObject(hostMaker, root, { logger: logger })
            verify(host !== null)
            host.popup.open()
            tryCompare(host.popup, "opened", true)
            const close = child(host.area, "logs_close_button")
            verify(close.visible)
            mouseClick(close)
            tryCompare(host.popup, "visible", false)

            const bare = makeArea(logger)
            verify(!child(bare, "logs_close_button").visible)
            bare.closeButtonVisible = true
            verify(child(bare, "logs_close_button").visible)
            // Outside such a popup the button does nothing, and says nothing.
            mouseClick(child(bare, "logs_close_button"))
        }

        // ---- texts ----------------------------------------------------------

        function test_russianTexts() {
            verify(catalogue.install(":/qt_common_gui/translations/ru_RU.qm"))
            const logger = makeLogger()
            const area = makeArea(logger)
            compare(child(area, "log_settings_notice").text,
                    "Настройки будут применены при следующем запуске приложения")
            compare(child(area, "log_level_label").text, "Уровень")
            compare(child(area, "log_copy_all_item").text, "Копировать всё")
            compare(child(area, "log_copy_visible_item").text, "Копировать видимое")
            catalogue.remove()
            compare(child(area, "log_settings_notice").text, "Settings will be applied on next application startup")
            compare(child(area, "log_level_label").text, "Level")
            compare(child(area, "log_copy_all_item").text, "Copy all")
            compare(child(area, "log_copy_visible_item").text, "Copy visible")
        }

        // ---- without a logger -----------------------------------------------

        function test_withoutALoggerNothingIsCalled() {
            const area = makeArea(null)
            mouseClick(child(area, "log_clear_button"))
            mouseClick(child(area, "log_search_button"))
            waitForRendering(area)
            mouseClick(child(area, "logs_filter_field"))
            keyClick("x")
            compare(child(area, "logs_filter_field").text, "x")
            openSettings(area)
            compare(child(area, "log_settings_list_view").count, 1)
            compare(child(area, "log_level_combo_box").currentIndex, -1)
            mouseClick(child(area, "log_stream_add_button"))
            verify(!child(area, "log_stream_add_menu").visible)
        }
    }
}
