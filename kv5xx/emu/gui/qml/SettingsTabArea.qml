import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import emu.gui
import vastrel_common.gui as VtlCommonUi

// The settings drawer's content: the page list with Apply and Reset, and the
// three pages in a stack. All pages are made with the tab area and keep
// their state; only the current one is shown. Leaving a page with edits
// not applied resets them (the bridge reads all three groups back), so an
// edit never travels to another page.
Item {
    id: tabArea
    objectName: "settingsTabArea"

    readonly property var bridge: QmlKv5xxBridge
    // The object whose operations store and reload the settings (the bridge).
    property var settingsStore: QmlKv5xxBridge
    readonly property bool modifiedByUser: bridge.settings.modified
    readonly property bool canApplyChanges: false
    // The page shown; -1 until the list is filled.
    property int currentIndex: -1
    readonly property var pages: [statePage.item, networkPage.item, audioPage.item]
    readonly property Item currentPage: currentIndex >= 0 ? pages[currentIndex] : null

    function applyChanges() {
        if (currentPage)
            currentPage.applyChanges()
        settingsStore.writeStateSettings()
        settingsStore.writeNetworkSettings()
        settingsStore.writeAudioSettings()
    }

    function resetChanges() {
        if (currentPage)
            currentPage.resetChanges()
        settingsStore.readStateSettings()
        settingsStore.readNetworkSettings()
        settingsStore.readAudioSettings()
    }

    // A row of the list was chosen.
    function choosePage(index) {
        if (index === currentIndex)
            return
        if (modifiedByUser && !canApplyChanges)
            resetChanges()
        currentIndex = index
        if (currentPage)
            currentPage.forceActiveFocus()
    }

    ListModel {
        id: pageModel
    }

    Component.onCompleted: {
        pageModel.append({ "title": QT_TR_NOOP("State") })
        pageModel.append({ "title": QT_TR_NOOP("Network settings") })
        pageModel.append({ "title": QT_TR_NOOP("Audio settings") })
        currentIndex = 0
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 6

        ColumnLayout {
            Layout.preferredWidth: 180
            Layout.maximumWidth: 180
            Layout.fillHeight: true
            spacing: 6

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: palette.base
                border.color: VtlCommonUi.Style.pageBorderColor
                radius: 2

                ListView {
                    id: pageList
                    objectName: "settingsPageList"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    model: pageModel
                    currentIndex: tabArea.currentIndex
                    delegate: ItemDelegate {
                        required property int index
                        required property string title
                        objectName: "pageRow" + index
                        width: ListView.view.width
                        text: qsTr(title)
                        highlighted: ListView.isCurrentItem
                        background: Rectangle {
                            color: highlighted ? palette.highlight : (index % 2 === 0 ? palette.base : palette.alternateBase)
                        }
                        readonly property color textColor: highlighted ? VtlCommonUi.Style.palette.highlightedText
                                                                       : VtlCommonUi.Style.palette.text
                        palette.text: textColor
                        palette.windowText: textColor
                        onClicked: tabArea.choosePage(index)
                    }
                }
            }

            EmuButton {
                objectName: "applyButton"
                Layout.fillWidth: true
                text: qsTr("Apply")
                enabled: tabArea.modifiedByUser
                onClicked: tabArea.applyChanges()
            }

            EmuButton {
                objectName: "resetButton"
                Layout.fillWidth: true
                text: qsTr("Reset")
                enabled: tabArea.modifiedByUser
                onClicked: tabArea.resetChanges()
            }
        }

        StackLayout {
            id: stack
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: Math.max(0, tabArea.currentIndex)

            Loader {
                id: statePage
                sourceComponent: StateSettingsArea {}
            }
            Loader {
                id: networkPage
                sourceComponent: NetworkSettingsArea {}
            }
            Loader {
                id: audioPage
                sourceComponent: AudioSettingsArea {}
            }
        }
    }
}
