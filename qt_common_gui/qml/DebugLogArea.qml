import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The debug-log viewer: a log tab listing the records of `debugLogger`
// (filter, copy, clear) and a settings tab editing the logger's level and its
// streams. Everything goes through the logger object the host passes in:
//
//   debugLogFilterModel                 rows with the role "display", already
//                                       filtered by the logger
//   debugLogFilterString                written with the filter field's text
//   copyDebugAllLogRecordsToClipboard()
//   copyDebugLogRecordsToClipboard(from, to)
//   clearDebugLogRecords()
//   getDebugLogLevel(), setDebugLogLevel(level)        level 0 to 5
//   getAllDebugLogStreamIds()                          list of texts
//   getDebugLogStates(), setDebugLogStates(states)     [{ id, enabled }]
//
// The level goes to the logger at once; stream edits stay here until the
// apply button sends them or the undo button reads the logger again. Without
// a logger the view shows empty pages and calls nothing.
//
// The close button closes the popup `logs_popup` of the host's context; a
// host that does not place the view in such a popup hides the button with
// closeButtonVisible.
Item {
    id: root

    property var debugLogger: null
    property bool closeButtonVisible: true
    property bool isMobileOs: Qt.platform.os === "ios" || Qt.platform.os === "android"

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    component MyTabButton: TabButton {
        width: implicitWidth
        display: AbstractButton.IconOnly
        icon.width: 24
        icon.height: 24
        icon.color: palette.windowText
    }

    component MyButton: Button {
        display: AbstractButton.IconOnly
        icon.width: 24
        icon.height: 24
        icon.color: palette.windowText
    }

    component MyTextField: TextField {
        color: palette.windowText
    }

    // Calls into the logger, each a no-op (with a neutral answer) while the
    // view has none.

    function loggerLevel() {
        return root.debugLogger ? Number(root.debugLogger.getDebugLogLevel()) : -1
    }

    // The logger's stream states as plain records: an id as text, enabled as
    // bool, whatever shape the logger's values have.
    function loggerStates() {
        const states = root.debugLogger ? root.debugLogger.getDebugLogStates() : []
        const result = []
        for (let i = 0; states && i < states.length; ++i) {
            const state = states[i] || {}
            result.push({ id: state.id === undefined || state.id === null ? "" : String(state.id),
                          enabled: !!state.enabled })
        }
        return result
    }

    function loggerStreamIds() {
        const ids = root.debugLogger ? root.debugLogger.getAllDebugLogStreamIds() : []
        const result = []
        for (let i = 0; ids && i < ids.length; ++i)
            result.push(String(ids[i]))
        return result
    }

    function copyAll() {
        if (root.debugLogger)
            root.debugLogger.copyDebugAllLogRecordsToClipboard()
    }

    // The rows under the list's top and bottom edges. While the records do
    // not reach the bottom edge (a short list, or the list at its very end,
    // where the edge lies just past the last row) every row from the top one
    // on is in view, so the last row closes the range.
    function copyVisible() {
        if (!root.debugLogger)
            return
        const list = logs_list_view
        const from = list.indexAt(1, list.contentY)
        let to = list.indexAt(1, list.contentY + list.height)
        if (to < 0 && from >= 0)
            to = list.count - 1
        if (from < 0 || to < 0)
            return
        root.debugLogger.copyDebugLogRecordsToClipboard(from, to)
    }

    function clearRecords() {
        if (root.debugLogger)
            root.debugLogger.clearDebugLogRecords()
    }

    function closePopup() {
        if (typeof logs_popup !== "undefined" && logs_popup)
            logs_popup.close()
    }

    // The stream list: one row per stream and always one empty row at the end,
    // where a new stream is typed.
    ListModel {
        id: log_settings_model

        property var savedLogStates
        property bool modified

        function reset() {
            savedLogStates = root.loggerStates()
            clear()
            for (let i = 0; i < savedLogStates.length; ++i)
                append({ id: savedLogStates[i].id, enabled: savedLogStates[i].enabled })
            append({ id: "", enabled: false })
            modified = false
        }

        function appendEmpty() {
            if (count > 0 && get(count - 1).id === "")
                return
            append({ id: "", enabled: false })
        }

        function getModified() {
            const saved = savedLogStates || []
            if (count - 1 !== saved.length)
                return true
            for (let i = 0; i < count - 1; ++i) {
                const row = get(i)
                if (row.id !== saved[i].id || row.enabled !== saved[i].enabled)
                    return true
            }
            return false
        }

        function updateModified() {
            modified = getModified()
        }

        // Ids of the logger that no stream row holds yet, in the logger's order.
        function freeStreamIds() {
            const taken = {}
            for (let i = 0; i < count - 1; ++i) {
                const id = get(i).id
                if (id !== "")
                    taken[id] = true
            }
            return root.loggerStreamIds().filter(id => !taken.hasOwnProperty(id))
        }

        function addStream(id) {
            if (count === 0)
                append({ id: "", enabled: false })
            insert(count - 1, { id: id, enabled: true })
            updateModified()
        }

        function setStreamId(row, id) {
            if (row < 0 || row >= count || get(row).id === id)
                return
            setProperty(row, "id", id)
            if (id !== "")
                appendEmpty()
            updateModified()
        }

        function setStreamEnabled(row, enabled) {
            if (row < 0 || row >= count || get(row).enabled === enabled)
                return
            setProperty(row, "enabled", enabled)
            updateModified()
        }

        function removeStream(row) {
            if (row < 0 || row >= count - 1)
                return
            remove(row)
            updateModified()
        }

        // Sends the rows that name a stream, in order, and reads the logger's
        // states back.
        function apply() {
            const states = []
            for (let i = 0; i < count - 1; ++i) {
                const row = get(i)
                if (row.id !== "")
                    states.push({ id: row.id, enabled: row.enabled })
            }
            if (root.debugLogger)
                root.debugLogger.setDebugLogStates(states)
            reset()
        }

        Component.onCompleted: reset()
    }

    Binding {
        target: root.debugLogger
        property: "debugLogFilterString"
        value: logs_filter_field.text
        when: !!root.debugLogger
        restoreMode: Binding.RestoreNone
    }

    ColumnLayout {
        id: content

        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: header

            Layout.fillWidth: true
            spacing: 0

            TabBar {
                id: logs_tab_bar

                objectName: "logs_tab_bar"
                Layout.fillWidth: true
                currentIndex: 0

                MyTabButton {
                    objectName: "logs_tab_button"
                    icon.source: "resources/images/outline_description_black_24.png"
                }
                MyTabButton {
                    objectName: "log_settings_tab_button"
                    icon.source: "resources/images/outline_settings_black_24.png"
                }
            }

            MyButton {
                id: log_search_button

                objectName: "log_search_button"
                visible: logs_tab_bar.currentIndex === 0
                checkable: true
                enabled: logs_filter_field.text.length === 0
                background.implicitWidth: 0
                icon.source: "resources/images/outline_search_black_24.png"
            }

            MyButton {
                id: log_copy_button

                objectName: "log_copy_button"
                visible: logs_tab_bar.currentIndex === 0
                background.implicitWidth: 0
                icon.source: "resources/images/outline_content_copy_black_24.png"
                onClicked: log_copy_menu.open()

                Menu {
                    id: log_copy_menu

                    objectName: "log_copy_menu"
                    y: log_copy_button.height

                    MenuItem {
                        objectName: "log_copy_all_item"
                        text: qsTr("Copy all")
                        onTriggered: root.copyAll()
                    }
                    MenuItem {
                        objectName: "log_copy_visible_item"
                        text: qsTr("Copy visible")
                        onTriggered: root.copyVisible()
                    }
                }
            }

            MyButton {
                objectName: "log_clear_button"
                visible: logs_tab_bar.currentIndex === 0
                background.implicitWidth: 0
                icon.source: "resources/images/outline_delete_sweep_black_24.png"
                onClicked: root.clearRecords()
            }

            MyButton {
                objectName: "log_settings_apply_button"
                visible: logs_tab_bar.currentIndex === 1
                enabled: log_settings_model.modified
                background.implicitWidth: 0
                icon.source: "resources/images/outline_done_black_24.png"
                onClicked: log_settings_model.apply()
            }

            MyButton {
                objectName: "log_settings_undo_button"
                visible: logs_tab_bar.currentIndex === 1
                enabled: log_settings_model.modified
                background.implicitWidth: 0
                icon.source: "resources/images/outline_undo_black_24.png"
                onClicked: log_settings_model.reset()
            }

            MyButton {
                objectName: "logs_close_button"
                Layout.alignment: Qt.AlignRight
                visible: root.closeButtonVisible
                background.implicitWidth: 0
                icon.source: "resources/images/outline_close_black_24.png"
                onClicked: root.closePopup()
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: logs_tab_bar.currentIndex

            ColumnLayout {
                id: logs_column

                spacing: 0

                MyTextField {
                    id: logs_filter_field

                    objectName: "logs_filter_field"
                    Layout.fillWidth: true
                    visible: log_search_button.checked || text.length > 0
                }

                ListView {
                    id: logs_list_view

                    // The row under the middle of the bottom edge, -1 for none.
                    readonly property int bottomIndex: indexAt(width / 2, contentY + height)
                    // Whether new records bring the list to its end: while the
                    // last row (or no row) lies under the bottom edge.
                    property bool autoScrollToEnd: true

                    function scrollToEnd() {
                        positionViewAtEnd()
                    }

                    objectName: "logs_list_view"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    rightMargin: logs_scroll_bar.width + 3
                    contentWidth: width - rightMargin
                    model: root.debugLogger ? root.debugLogger.debugLogFilterModel : null
                    currentIndex: -1

                    ScrollBar.vertical: ScrollBar {
                        id: logs_scroll_bar

                        policy: logs_list_view.contentHeight > logs_list_view.height ? ScrollBar.AlwaysOn
                                                                                     : ScrollBar.AsNeeded
                    }

                    onBottomIndexChanged: autoScrollToEnd = bottomIndex < 0 || bottomIndex === count - 1
                    // A burst of records moves the list once, on the next turn
                    // of the event loop.
                    onCountChanged: {
                        if (autoScrollToEnd)
                            Qt.callLater(logs_list_view.scrollToEnd)
                    }

                    delegate: ItemDelegate {
                        id: log_record

                        required property int index
                        // The row's roles; the role "display" would clash
                        // with the button's display mode as a property.
                        required property var model

                        function toggleCurrent() {
                            logs_list_view.currentIndex = logs_list_view.currentIndex === index ? -1 : index
                        }

                        width: ListView.view ? ListView.view.contentWidth : 0
                        highlighted: root.isMobileOs && ListView.isCurrentItem
                        onClicked: toggleCurrent()

                        contentItem: TextEdit {
                            text: log_record.model.display
                            color: log_record.palette.windowText
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                            enabled: !root.isMobileOs || log_record.ListView.isCurrentItem

                            // The text takes the press for selecting; a tap
                            // still picks the row.
                            TapHandler {
                                onTapped: log_record.toggleCurrent()
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                id: log_settings_column

                Label {
                    objectName: "log_settings_notice"
                    Layout.fillWidth: true
                    text: qsTr("Settings will be applied on next application startup")
                    color: "red"
                    wrapMode: Text.WordWrap
                }

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        objectName: "log_level_label"
                        text: qsTr("Level")
                    }

                    ComboBox {
                        id: log_level_combo_box

                        // Set once the logger's level is shown, so that
                        // showing it sends nothing.
                        property bool levelShown: false

                        objectName: "log_level_combo_box"
                        textRole: "string"
                        valueRole: "number"
                        model: [
                            { number: 0, string: "ErrorsOnly" },
                            { number: 1, string: "ObjsThreads" },
                            { number: 2, string: "ConnStatus" },
                            { number: 3, string: "Statistics" },
                            { number: 4, string: "ProcDetails" },
                            { number: 5, string: "Everything" }
                        ]

                        Component.onCompleted: {
                            currentIndex = indexOfValue(root.loggerLevel())
                            levelShown = true
                        }
                        onCurrentValueChanged: {
                            if (!levelShown || !root.debugLogger || currentValue === undefined)
                                return
                            if (currentValue !== root.loggerLevel())
                                root.debugLogger.setDebugLogLevel(currentValue)
                        }
                    }

                    MyButton {
                        id: log_stream_add_button

                        objectName: "log_stream_add_button"
                        icon.source: "resources/images/outline_add_black_24.png"
                        onClicked: {
                            const ids = log_settings_model.freeStreamIds()
                            if (ids.length === 0)
                                return
                            log_stream_add_menu.streamIds = ids
                            log_stream_add_menu.open()
                        }

                        Menu {
                            id: log_stream_add_menu

                            property var streamIds: []

                            objectName: "log_stream_add_menu"
                            y: log_stream_add_button.height

                            Instantiator {
                                model: log_stream_add_menu.streamIds
                                delegate: MenuItem {
                                    required property string modelData

                                    text: modelData
                                    onTriggered: log_settings_model.addStream(modelData)
                                }
                                onObjectAdded: (index, object) => log_stream_add_menu.insertItem(index, object)
                                onObjectRemoved: (index, object) => log_stream_add_menu.removeItem(object)
                            }
                        }
                    }
                }

                ListView {
                    id: log_settings_list_view

                    objectName: "log_settings_list_view"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    rightMargin: log_settings_scroll_bar.width + 3
                    contentWidth: width - rightMargin
                    spacing: 3
                    reuseItems: true
                    model: log_settings_model

                    ScrollBar.vertical: ScrollBar {
                        id: log_settings_scroll_bar

                        policy: log_settings_list_view.contentHeight > log_settings_list_view.height
                                ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    }

                    delegate: RowLayout {
                        id: log_stream_row

                        required property int index
                        required property var model

                        width: ListView.view ? ListView.view.contentWidth : 0

                        MyTextField {
                            objectName: "log_stream_id_field"
                            Layout.fillWidth: true
                            text: log_stream_row.model.id
                            onEditingFinished: log_settings_model.setStreamId(log_stream_row.index, text)
                        }

                        CheckBox {
                            objectName: "log_stream_enabled_box"
                            checked: log_stream_row.model.enabled
                            onToggled: log_settings_model.setStreamEnabled(log_stream_row.index, checked)
                        }

                        MyButton {
                            objectName: "log_stream_delete_button"
                            enabled: log_stream_row.index < log_settings_model.count - 1
                            background.implicitWidth: 40
                            icon.source: "resources/images/outline_delete_black_24.png"
                            onClicked: log_settings_model.removeStream(log_stream_row.index)
                        }
                    }
                }
            }
        }
    }
}
