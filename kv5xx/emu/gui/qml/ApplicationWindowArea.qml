import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import emu.gui
import vastrel_common.gui as VtlCommonUi

// The work area of the main window: the panel front of the model the bridge
// names, the footer (start switch, connection and RTP state, level meters
// with gain sliders, speak and listen, GPI and GPO, settings button), the
// settings drawer and the login dialog. A server that asks for a login
// protects the settings: while the panel runs, the settings button asks for
// the login first.
Item {
    id: appWindowArea
    objectName: "appWindowArea"

    property alias settingsDrawer: settingsDrawer
    property alias loginDialog: pasword_change_dialog

    readonly property var bridge: QmlKv5xxBridge
    property int leftMargin: 4
    property int spacing: 5
    property int footerHeight: 47
    // Room the front's scroll bar takes below the front while it is shown;
    // the window makes room for it so that the front keeps its height.
    readonly property int frontScrollBarHeight: frontScrollBar.policy === ScrollBar.AlwaysOn
                                                ? Math.ceil(frontScrollBar.height) : 0
    property bool passwordProtection: false
    property bool isSettingsButtonPressed: false
    // Popups open above the settings drawer: combo box lists (EmuComboBox
    // counts them) and the licence text.
    property int openPopups: 0
    readonly property bool isProductEmulator: bridge.isProductEmulator()

    readonly property int indicatorWidth: 100
    readonly property int indicatorHeight: 10
    readonly property int levelTopLimit: 12
    readonly property int levelBottomLimit: -40

    // The switch was pressed and has flipped deviceStarted.
    function stopDevice() {
        if (!bridge.deviceStarted) {
            bridge.turnOffAllDect()
            passwordProtection = false
        }
        const settings = bridge.settings
        const map = {
            "deviceType": bridge.deviceType,
            "deviceId": bridge.deviceId,
            "abonentUniq": settings.abonentUniq,
            "audioOutputName": settings.audioOutputName,
            "audioInputName": settings.audioInputName,
            "ipAddr1": settings.ipAddr1,
            "ipAddr2": settings.ipAddr2,
            "rtpPort": settings.rtpPort,
            "serverIpAddrA1": settings.serverIpAddrA1,
            "serverIpAddrA2": settings.serverIpAddrA2,
            "serverPortA": settings.serverPortA,
            "serverIpAddrB1": settings.serverIpAddrB1,
            "serverIpAddrB2": settings.serverIpAddrB2,
            "serverPortB": settings.serverPortB,
            "filePaths": settings.filePaths,
            "deviceFPIP": bridge.deviceFPIP,
            "deviceFPPort": bridge.deviceFPPort,
            "inputMuted": bridge.inputMuted,
            "outputMuted": bridge.outputMuted,
            "outputGain": bridge.outputGain,
            "inputGain": bridge.inputGain
        }
        bridge.settingsModify(bridge.deviceStarted, map)
    }

    function toggleDrawer() {
        if (settingsDrawer.opened || settingsDrawer.visible)
            settingsDrawer.close()
        else
            settingsDrawer.open()
    }

    function settingsButtonPressed() {
        if (passwordProtection && !isSettingsButtonPressed && bridge.deviceStarted) {
            pasword_change_dialog.needUserAuthorization(bridge.getUserLogin(), qsTr("Enter login and password"))
            isSettingsButtonPressed = true
        } else {
            toggleDrawer()
        }
    }

    // The window's model name and the size the model needs.
    function applyDeviceType() {
        const type = bridge.deviceType
        const name = VtlCommonUi.Style.deviceTypeNames[type] || ""
        appWindow.deviceType = VtlCommonUi.EnumConvert.deviceTypeToStr(type)
        const height = VtlCommonUi.Style.AreaHeight[name]
        const width = VtlCommonUi.Style.AreaWidth[name]
        appWindow.contentHeight = (height !== undefined ? height : VtlCommonUi.Style.AreaHeight.KV514) + footerHeight
        appWindow.contentWidth = width !== undefined ? width : VtlCommonUi.Style.AreaWidth.KV550
    }

    // The panel view's file for a device type.
    function panelView(type) {
        const name = VtlCommonUi.Style.deviceTypeNames[type] || ""
        switch (name) {
        case "KV522": return "Kv522Area"
        case "KV526": case "KV526Z": return "Kv526Area"
        case "KV530": return "Kv530Area"
        case "KV534": return "Kv534Area"
        case "KV550": return "Kv550Area"
        case "KV550W": return "Kv550WArea"
        case "KV511": case "KV515": return "ControllessArea"
        case "KV512": return "Kv512Area"
        case "KV518": return "Kv518Area"
        case "KV513QR": return "Kv513QRArea"
        case "KV520": return "Kv520Area"
        case "KV514": return "Kv514Area"
        case "KV542": return "Kv542Area"
        case "KV517": return "Kv517Area"
        default: return "Kv513Area"
        }
    }

    Component.onCompleted: {
        appWindow.version = bridge.buildRelease
        VtlCommonUi.Style.showGPIOblock = true
        VtlCommonUi.Style.showSlotBorder = false
        appWindow.setTheme(bridge.settings.uiColorTheme)
    }

    Connections {
        target: appWindowArea.bridge
        function onDeviceTypeChanged() {
            appWindowArea.applyDeviceType()
            panelLoader.showModel()
        }
        function onBuildReleaseChanged() { appWindow.version = appWindowArea.bridge.buildRelease }
        function onNeedUserAuthorization(usr_login) {
            if (settingsDrawer.visible)
                settingsDrawer.close()
            const policy = appWindowArea.bridge.passwordPolicyConfig
            pasword_change_dialog.passwordPolicyShowLastLiteral = !!(policy && policy["ShowLastLiteral"])
            pasword_change_dialog.passwordPolicyHideLiterals = !!(policy && policy["HideLiterals"])
            pasword_change_dialog.needUserAuthorization(usr_login, qsTr("Enter login and password"))
            appWindowArea.passwordProtection = true
        }
        function onUserAuthorizationResult(result, error_msg) {
            if (result) {
                if (appWindowArea.isSettingsButtonPressed) {
                    appWindowArea.isSettingsButtonPressed = false
                    appWindowArea.toggleDrawer()
                }
                pasword_change_dialog.closeDialog()
            } else {
                pasword_change_dialog.showError(error_msg)
            }
        }
        function onChangePassword(usr_login) {
            pasword_change_dialog.changePassword(usr_login,
                                                 qsTr("Your password is expired! Please enter a new password!"))
        }
        function onGpiChanged() { gpiController.values = appWindowArea.bridge.gpi }
    }

    Connections {
        target: appWindowArea.bridge.settings
        function onUiColorThemeChanged() { appWindow.setTheme(appWindowArea.bridge.settings.uiColorTheme) }
    }

    ScrollView {
        id: mainArea
        objectName: "mainArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: footer.top
        anchors.topMargin: 6
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        clip: true
        // The front keeps its model's size; a window narrower than that (the
        // screen's available width is) scrolls it sideways, with the bar
        // always shown.
        contentWidth: panelLoader.width
        bottomPadding: appWindowArea.frontScrollBarHeight
        ScrollBar.horizontal: ScrollBar {
            id: frontScrollBar
            objectName: "frontScrollBar"
            parent: mainArea
            x: mainArea.leftPadding
            y: mainArea.height - height
            width: mainArea.availableWidth
            // Decided by the model and the screen, not by the window's size
            // of the moment, so that the window's height (which makes room
            // for the bar) never follows a passing size, nor disturbs a
            // maximised window.
            policy: appWindow.frontScrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        // The front of the bridge's model. Two models that share a front
        // (KV511 and KV515, KV526 and KV526Z) keep the one that is there:
        // it follows the bridge's device id by itself, and its screens are
        // cleared, so nothing of the previous model's pictures stays.
        Loader {
            id: panelLoader
            objectName: "panelLoader"
            width: Math.max(appWindow.contentWidth, appWindowArea.width) - 12
            height: mainArea.availableHeight
            function viewUrl() {
                return "qrc:/qt/qml/vastrel_common/gui/qml/emu_kv5xx/"
                        + appWindowArea.panelView(appWindowArea.bridge.deviceType) + ".qml"
            }
            function load() {
                setSource(viewUrl(), { "deviceObj": appWindowArea.bridge, "bridgeObj": appWindowArea.bridge })
            }
            function showModel() {
                if (source.toString() !== viewUrl())
                    load()
                else
                    appWindowArea.bridge.screenCleared("", -1) // every screen of the front
            }
            Component.onCompleted: load()

            // The mouse wheel turns a front that scrolls sideways, wherever
            // the pointer is over it (no part of a front takes the wheel:
            // the knobs turn by dragging and by keys).
            Common.SidewaysWheel {
                objectName: "frontWheel"
                flickable: mainArea.contentItem
                enabled: appWindow.frontScrolls
            }
        }
    }

    Rectangle {
        id: footer
        objectName: "footer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        anchors.bottomMargin: 6
        height: appWindowArea.footerHeight - 6
        color: "transparent"
        border.color: palette.mid
        radius: 2

        // The footer's row at its natural size when the window is wide
        // enough, else scaled down as a whole to the footer's width, so the
        // settings button and every control stay inside the window.
        RowLayout {
            id: footerRow
            objectName: "footerRow"
            readonly property real room: footer.width - appWindowArea.leftMargin
            readonly property real fit: implicitWidth > 0 ? Math.min(1, room / implicitWidth) : 1
            x: appWindowArea.leftMargin
            width: room / fit
            height: footer.height / fit
            scale: fit
            transformOrigin: Item.TopLeft
            spacing: appWindowArea.spacing

            Common.IconButton {
                id: startButton
                objectName: "startButton"
                icon.source: appWindowArea.bridge.deviceStarted ? Images.stopBtn : Images.playBtn
                icon.width: 20
                icon.height: 20
                icon.color: !appWindowArea.bridge.deviceStarted ? VtlCommonUi.Style.errorStatusColor
                          : (appWindowArea.bridge.connected && appWindowArea.bridge.deviceEnabled
                             && appWindowArea.bridge.abonentEnabled) ? VtlCommonUi.Style.okStatusColor
                          : VtlCommonUi.Style.warningStatusColor
                ToolTip.text: appWindowArea.bridge.deviceStarted ? "Stop" : "Start"
                onPressed: {
                    appWindowArea.bridge.deviceStarted = !appWindowArea.bridge.deviceStarted
                    appWindowArea.stopDevice()
                }
            }

            Label {
                visible: appWindowArea.isProductEmulator
                text: qsTr("RTP")
                Layout.maximumWidth: 20
            }
            EmuObjectCheckBox {
                visible: !appWindowArea.isProductEmulator
                settingsObject: appWindowArea.bridge
                settingField: "rtpStreamState"
                label: qsTr("RTP")
                Layout.maximumWidth: 50
            }
            Column {
                spacing: 3
                Rectangle {
                    objectName: "connectionDot"
                    width: 7; height: 7; radius: 3.5
                    color: !appWindowArea.bridge.deviceStarted ? VtlCommonUi.Style.errorStatusColor
                         : appWindowArea.bridge.connected ? VtlCommonUi.Style.okStatusColor
                         : VtlCommonUi.Style.warningStatusColor
                }
                Rectangle {
                    objectName: "rtpDot"
                    width: 7; height: 7; radius: 3.5
                    color: !appWindowArea.bridge.deviceStarted ? VtlCommonUi.Style.errorStatusColor
                         : appWindowArea.bridge.rtpStreamState ? VtlCommonUi.Style.okStatusColor
                         : VtlCommonUi.Style.warningStatusColor
                }
            }

            Label { text: qsTr("In:") }
            Column {
                VtlCommonUi.CommonVolumeControlHorizontal.AudioLevelIndicator {
                    width: appWindowArea.indicatorWidth
                    indicatorHeight: appWindowArea.indicatorHeight
                    showTickmarks: false
                    audioLevel: appWindowArea.bridge.captureLevel
                    topLimit: appWindowArea.levelTopLimit
                    bottomLimit: appWindowArea.levelBottomLimit
                }
                VtlCommonUi.CommonGainSlider {
                    id: inputGainSlider
                    objectName: "inputGainSlider"
                    x: 10
                    implicitWidth: 79
                    orientation: Qt.Horizontal
                    from: appWindowArea.levelBottomLimit
                    to: appWindowArea.levelTopLimit
                    stepSize: 1
                    value: appWindowArea.bridge.inputGain
                    onValueApplied: appWindowArea.bridge.sendInputGain(value)
                }
            }

            Label { text: qsTr("Out:"); horizontalAlignment: Text.AlignRight }
            Column {
                VtlCommonUi.CommonVolumeControlHorizontal.AudioLevelIndicator {
                    width: appWindowArea.indicatorWidth
                    indicatorHeight: appWindowArea.indicatorHeight
                    showTickmarks: false
                    audioLevel: appWindowArea.bridge.playbackLevel
                    topLimit: appWindowArea.levelTopLimit
                    bottomLimit: appWindowArea.levelBottomLimit
                }
                VtlCommonUi.CommonGainSlider {
                    id: outputGainSlider
                    objectName: "outputGainSlider"
                    x: 10
                    implicitWidth: 79
                    orientation: Qt.Horizontal
                    from: appWindowArea.levelBottomLimit
                    to: appWindowArea.levelTopLimit
                    stepSize: 1
                    value: appWindowArea.bridge.outputGain
                    onValueApplied: appWindowArea.bridge.sendOutputGain(value)
                }
            }

            Common.IconButton {
                objectName: "speakButton"
                checkable: true
                icon.source: Images.speakingBtn
                icon.width: 20
                icon.height: 20
                ToolTip.text: qsTr("Speak")
                Component.onCompleted: checked = !appWindowArea.bridge.inputMuted
                onClicked: appWindowArea.bridge.inputMuted = !checked
            }
            Common.IconButton {
                objectName: "listenButton"
                checkable: true
                icon.source: Images.listeningBtn
                icon.width: 20
                icon.height: 20
                ToolTip.text: qsTr("Listen")
                Component.onCompleted: checked = !appWindowArea.bridge.outputMuted
                onClicked: appWindowArea.bridge.outputMuted = !checked
            }

            // GPI above GPO, their boxes in line under one title width,
            // both inside the footer's frame.
            Column {
                readonly property real titleWidth: Math.max(gpiController.implicitTitleWidth,
                                                            gpoController.implicitTitleWidth)
                visible: appWindowArea.bridge.enableShowGpio && appWindowArea.bridge.showGpio
                GpioController {
                    id: gpiController
                    objectName: "gpiController"
                    x: 10
                    height: 19
                    titleWidth: parent.titleWidth
                    title: "GPI"
                    values: appWindowArea.bridge.gpi
                    onGpioSwitched: {
                        appWindowArea.bridge.gpi = values
                        appWindowArea.bridge.gpiModify(values)
                    }
                }
                GpioController {
                    id: gpoController
                    objectName: "gpoController"
                    x: 10
                    height: 19
                    titleWidth: parent.titleWidth
                    title: "GPO"
                    checkable: false
                    values: appWindowArea.bridge.gpo
                }
            }

            Item { Layout.fillWidth: true }

            Common.IconButton {
                objectName: "settingsButton"
                Layout.rightMargin: 5
                icon.source: Images.settingsBtn
                icon.width: 20
                icon.height: 20
                ToolTip.text: qsTr("Settings")
                onPressed: appWindowArea.settingsButtonPressed()
            }
        }
    }

    Drawer {
        id: settingsDrawer
        objectName: "settingsDrawer"
        edge: Qt.TopEdge
        width: appWindowArea.width
        height: Math.max(0, appWindowArea.height - appWindowArea.footerHeight - 9)
        // Modal, but not while a popup above it is open (a list of one of
        // its combo boxes, the licence text): a modal popup takes the mouse
        // wheel from the popups above it, and they would not scroll. It
        // dims the window either way.
        modal: appWindowArea.openPopups === 0
        dim: true
        // Opened by the gear only: no drag margin to pull it open from the
        // edge. It stays interactive, since a drawer that is not closes on
        // neither Escape nor a press outside.
        dragMargin: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            color: VtlCommonUi.Style.backgroundColor
            border.color: VtlCommonUi.Style.pageBorderColor
            radius: 2
            Rectangle {
                anchors.fill: parent
                anchors.margins: 6
                color: VtlCommonUi.Style.backgroundColor
                border.color: VtlCommonUi.Style.pageBorderColor
                radius: 2
                SettingsTabArea {
                    anchors.fill: parent
                }
            }
        }
    }

    VtlCommonUi.LoginPasswordDialogWindow {
        id: pasword_change_dialog
        objectName: "pasword_change_dialog"
        anchors.fill: parent
        onSendLoginAndPassToServer: (login, password) => appWindowArea.bridge.sendLoginAndPassToServer(login, password)
        onSendNewPasswordToServer: (login, new_pass, old_pass) =>
                                   appWindowArea.bridge.sendPasswordToServer(login, new_pass, old_pass)
        onUserCloseDialog: appWindowArea.isSettingsButtonPressed = false
    }
}
