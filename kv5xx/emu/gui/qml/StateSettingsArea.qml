import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import emu.gui
import vastrel_common.gui as VtlCommonUi

// The page "State": the panel's model and identity, the state of its audio
// devices and RTP, the interface's language, colour theme and scale, the
// GPI/GPO switch, the build, the licences and the password change. The
// model applies at once; a language or scale change asks for a restart when
// applied (the scale is read at start only).
Item {
    id: page
    objectName: "stateSettingsArea"

    readonly property var bridge: QmlKv5xxBridge
    // The object whose operations store and reload the settings (the bridge).
    property var settingsStore: QmlKv5xxBridge
    readonly property var settings: bridge.settings
    property int columnSpacing: 6
    property int fieldWidth: 150
    // The language and colour theme boxes, and their columns.
    readonly property int comboWidth: 156
    property alias restartNotice: restartNotice
    property alias licencesPopup: licencesPopup
    readonly property bool canApplyChanges: !bridge.deviceStarted
    readonly property bool isProductEmulator: bridge.isProductEmulator()
    property bool isLanguageChanged: false
    property bool isWindowScaleChanged: false
    readonly property bool modified: settings.userPreferencesModified || isLanguageChanged || isWindowScaleChanged
    readonly property var hiddenDeviceTypes: isProductEmulator ? [0, 1, 23, 12, 2, 18, 19, 20, 21, 22, 24]
                                                               : [0, 12, 2, 18, 19, 20, 21, 22, 24]
    readonly property real storedScale: typeof appWindow !== "undefined" && appWindow ? appWindow.generalSettings.appScale
                                                                                      : 1

    function applyChanges() {
        if (scaleSlider.value !== storedScale) {
            appWindow.generalSettings.appScale = scaleSlider.value
            isWindowScaleChanged = true
        }
        if (isLanguageChanged || isWindowScaleChanged)
            restartNotice.open()
        isLanguageChanged = false
        isWindowScaleChanged = false
        settingsStore.writeStateSettings()
    }

    function resetChanges() {
        scaleSlider.value = storedScale
        isLanguageChanged = false
        isWindowScaleChanged = false
        settingsStore.readStateSettings()
    }

    // The item of the bridge's model becomes current (none: unchanged).
    function showDeviceType() {
        const index = deviceTypeBox.indexOfValue(bridge.deviceType)
        if (index >= 0)
            deviceTypeBox.currentIndex = index
    }

    // A plain text shown as rich text: its own markup characters kept.
    function richText(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/\n/g, "<br>")
    }

    Component.onCompleted: {
        showDeviceType()
        scaleSlider.value = storedScale
        settings.userPreferencesModified = false
    }

    Connections {
        target: QmlKv5xxBridge
        function onDeviceTypeChanged() { page.showDeviceType() }
    }

    Common.ScrollFlickableHorizontal {
        anchors.fill: parent

        Flow {
            flow: Flow.TopToBottom
            spacing: 6
            width: childrenRect.width

            ColumnLayout {
                width: page.fieldWidth
                EmuLabel {
                    text: qsTr("Device type")
                    enabled: page.canApplyChanges
                }
                EmuComboBox {
                    id: deviceTypeBox
                    objectName: "deviceTypeBox"
                    Layout.preferredWidth: page.fieldWidth
                    enabled: page.canApplyChanges
                    model: VtlCommonUi.EnumConvert.getDeviceTypesSortedExcept(page.hiddenDeviceTypes)
                    onActivated: (index) => {
                        const type = valueAt(index)
                        page.bridge.deviceType = type
                        page.bridge.deviceTypeModify(type)
                    }
                }
            }

            ColumnLayout {
                width: page.fieldWidth
                EmuLabel { text: qsTr("Audio devices") }
                EmuLabel {
                    objectName: "recordState"
                    Layout.preferredWidth: page.fieldWidth
                    text: qsTr("Record: ") + page.bridge.captureAudioDeviceState
                }
                EmuLabel {
                    objectName: "playbackState"
                    Layout.preferredWidth: page.fieldWidth
                    text: qsTr("Playback: ") + page.bridge.playbackAudioDeviceState
                }
                Item { implicitHeight: 10 }
            }

            ColumnLayout {
                width: page.fieldWidth
                EmuLabel { text: qsTr("RTP state") }
                EmuLabel {
                    objectName: "rtpConnectedState"
                    text: qsTr("Connected: ") + (page.bridge.deviceStarted ? qsTr("OK") : qsTr("Not"))
                }
                EmuLabel {
                    text: qsTr("Input stream: ") + page.bridge.inputRtpState
                }
            }

            EmuObjectStrField {
                objectName: "deviceIdField"
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Device ID")
                settingsObject: page.bridge
                settingField: "deviceId"
                readOnly: page.isProductEmulator
                enabled: page.canApplyChanges && !page.isProductEmulator
            }

            EmuObjectStrField {
                objectName: "deviceNameField"
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Device name")
                settingsObject: page.settings
                settingField: "deviceName"
                enabled: page.isProductEmulator || page.canApplyChanges
            }

            EmuObjectStrField {
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Abonent ID")
                settingsObject: page.settings
                settingField: "abonentUniq"
                readOnly: true
                enabled: false
            }

            EmuObjectStrField {
                objectName: "abonentNameField"
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Abonent name")
                settingsObject: page.settings
                settingField: "abonentName"
                enabled: page.isProductEmulator || page.canApplyChanges
            }

            ColumnLayout {
                width: page.comboWidth
                EmuLabel { text: qsTr("Language") }
                EmuObjectComboBox {
                    id: languageBox
                    objectName: "languageBox"
                    Layout.preferredWidth: page.comboWidth
                    object: page.settings
                    propertyName: "uiLanguage"
                    model: VtlCommonUi.EnumConvert.getAllLanguages()
                }
                Connections {
                    target: languageBox
                    function onActivated() { page.isLanguageChanged = true }
                }
            }

            ColumnLayout {
                width: page.comboWidth
                EmuLabel { text: qsTr("Color theme") }
                EmuObjectComboBox {
                    objectName: "colorThemeBox"
                    Layout.preferredWidth: page.comboWidth
                    object: page.settings
                    propertyName: "uiColorTheme"
                    model: [{ "number": 1, "string": qsTr("Light") },
                            { "number": 2, "string": qsTr("Dark") },
                            { "number": 0, "string": qsTr("System") }]
                }
            }

            ColumnLayout {
                width: page.fieldWidth
                spacing: 0
                EmuLabel { text: qsTr("Scale") }
                Slider {
                    id: scaleSlider
                    objectName: "scaleSlider"
                    Layout.preferredWidth: page.fieldWidth
                    from: 1
                    to: 2
                    stepSize: 0.25
                    snapMode: Slider.SnapAlways
                    onMoved: {
                        page.isWindowScaleChanged = true
                        page.settings.scaleChanged()
                    }
                }
                Item {
                    Layout.preferredWidth: page.fieldWidth
                    implicitHeight: 16
                    Repeater {
                        model: ["100", "125", "150", "175", "200"]
                        EmuLabel {
                            required property int index
                            required property string modelData
                            text: modelData
                            font.pixelSize: 10
                            // Centred under its step, but inside the column.
                            x: Math.max(0, Math.min(page.fieldWidth - width,
                                                    scaleSlider.leftPadding + index * (scaleSlider.availableWidth / 4)
                                                    - width / 2))
                        }
                    }
                }
            }

            EmuObjectCheckBox {
                objectName: "showGpioBox"
                width: page.fieldWidth
                settingsObject: page.bridge
                settingField: "showGpio"
                label: qsTr("Show GPI/GPO")
                enabled: page.bridge.enableShowGpio
            }

            ColumnLayout {
                width: page.fieldWidth
                EmuLabel { text: qsTr("Build version") }
                EmuLabel {
                    objectName: "buildVersion"
                    text: page.bridge.buildRelease
                }
            }

            EmuLabel {
                id: licencesLabel
                objectName: "licencesLabel"
                text: qsTr("Third-party licenses")
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: licencesPopup.open()
                }
            }

            EmuButton {
                objectName: "changePasswordButton"
                text: qsTr("Change password")
                visible: typeof appWindowArea !== "undefined" && appWindowArea ? appWindowArea.passwordProtection : false
                enabled: page.bridge.deviceStarted
                onClicked: pasword_change_dialog.changePassword(page.bridge.getUserLogin(), qsTr("Change password"))
            }
        }
    }

    // The restart notice. A dialog of its own: Common.InfoDialog's content
    // (an inline component's deferred content item) crashes Qt 6.4 when it
    // is made inside another document.
    Dialog {
        id: restartNotice
        objectName: "restartNotice"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        title: qsTr("Information")
        standardButtons: Dialog.Ok
        closePolicy: Popup.CloseOnEscape
        implicitWidth: 460

        EmuLabel {
            objectName: "restartNoticeText"
            width: parent.width
            text: qsTr("Please, restart the application to apply settings")
        }
    }

    Popup {
        id: licencesPopup
        objectName: "licencesPopup"
        parent: Overlay.overlay
        modal: true
        focus: true
        anchors.centerIn: parent
        width: Math.min(page.width, 2 * VtlCommonUi.Style.abonentCellWidth) - 40
        height: (parent ? parent.height : page.height) - 40
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Above the settings drawer, which must not take the wheel from it
        // (see the drawer's modal).
        onOpened: if (typeof appWindowArea !== "undefined" && appWindowArea) appWindowArea.openPopups += 1
        onClosed: if (typeof appWindowArea !== "undefined" && appWindowArea) appWindowArea.openPopups -= 1

        readonly property var licences: [{
            "title": "Qt (" + page.bridge.qtVersionDetails() + ")",
            "licenseName": "LGPLv3",
            "licenseText": page.bridge.thirdPartyLicenseLgplV3(),
            "link": "https://www.qt.io/download-open-source"
        }]

        contentItem: ColumnLayout {
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                EmuLabel {
                    text: qsTr("Third-party licenses")
                    font.bold: true
                }
                Item { Layout.fillWidth: true }
                EmuButton {
                    objectName: "licencesCloseButton"
                    text: qsTr("Close")
                    onClicked: licencesPopup.close()
                }
            }

            ListView {
                id: licenceList
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 10
                model: licencesPopup.licences
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: block
                    required property var modelData
                    property bool shown: false
                    width: ListView.view.width
                    height: blockColumn.implicitHeight + 12
                    color: palette.window
                    border.color: palette.mid

                    ColumnLayout {
                        id: blockColumn
                        anchors.fill: parent
                        anchors.margins: 6

                        EmuLabel {
                            Layout.fillWidth: true
                            Layout.preferredWidth: -1
                            text: block.modelData.title
                            wrapMode: Text.WordWrap
                        }
                        EmuLabel {
                            objectName: "licenceToggle"
                            text: qsTr("License: ") + block.modelData.licenseName
                                  + (block.shown ? qsTr(" <hide>") : qsTr(" <show>"))
                            textFormat: Text.PlainText
                            font.underline: true
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: block.shown = !block.shown
                            }
                        }
                        EmuLabel {
                            objectName: "licenceLink"
                            textFormat: Text.RichText
                            text: "<a href=\"" + block.modelData.link + "\">" + qsTr("Download source") + "</a>"
                            onLinkActivated: (link) => Qt.openUrlExternally(link)
                            HoverHandler {
                                cursorShape: Qt.PointingHandCursor
                            }
                        }
                        TextEdit {
                            objectName: "licenceText"
                            Layout.fillWidth: true
                            visible: block.shown
                            readOnly: true
                            // A drag turns the list, as the wheel does; the
                            // text is read here, not copied.
                            selectByMouse: false
                            wrapMode: TextEdit.WordWrap
                            textFormat: TextEdit.RichText
                            color: palette.windowText
                            text: page.richText(block.modelData.licenseText)
                        }
                    }
                }
            }
        }
    }
}
