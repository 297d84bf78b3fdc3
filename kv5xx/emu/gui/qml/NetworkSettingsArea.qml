import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import emu.gui
import vastrel_common.gui as VtlCommonUi

// The page "Network settings": the servers' and the panel's addresses and
// ports and the media stream protocol. Editable while the panel is
// stopped; the product emulator may change the protocol while it runs.
Item {
    id: page
    objectName: "networkSettingsArea"

    readonly property var bridge: QmlKv5xxBridge
    // The object whose operations store and reload the settings (the bridge).
    property var settingsStore: QmlKv5xxBridge
    readonly property var settings: bridge.settings
    property int columnSpacing: 6
    property int fieldWidth: 150
    property int portFieldWidth: 88
    readonly property bool canApplyChanges: !bridge.deviceStarted
    readonly property bool isProductEmulator: bridge.isProductEmulator()
    // RtpOverUdp: the only protocol that uses the UDP port.
    readonly property int rtpOverUdp: 0

    function applyChanges() {
        settingsStore.writeNetworkSettings()
    }

    function resetChanges() {
        settingsStore.readNetworkSettings()
    }

    Common.ScrollFlickableHorizontal {
        anchors.fill: parent

        Flow {
            flow: Flow.TopToBottom
            spacing: 6
            width: childrenRect.width

            EmuObjectStrField {
                objectName: "serverIpAddrA1Field"
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Server A IP (Main)")
                settingsObject: page.settings
                settingField: "serverIpAddrA1"
                enabled: page.canApplyChanges
            }
            EmuObjectStrField {
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Server A IP (Reserve)")
                settingsObject: page.settings
                settingField: "serverIpAddrA2"
                enabled: page.canApplyChanges
            }
            EmuObjectIntField {
                objectName: "serverPortAField"
                width: page.fieldWidth
                fieldWidth: page.portFieldWidth
                label: qsTr("Server A port")
                settingsObject: page.settings
                settingField: "serverPortA"
                enabled: page.canApplyChanges
            }
            EmuObjectStrField {
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Server B IP (Main)")
                settingsObject: page.settings
                settingField: "serverIpAddrB1"
                enabled: page.canApplyChanges
            }
            EmuObjectStrField {
                objectName: "serverIpAddrB2Field"
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Server B IP (Reserve)")
                settingsObject: page.settings
                settingField: "serverIpAddrB2"
                enabled: page.canApplyChanges
            }
            EmuObjectIntField {
                width: page.fieldWidth
                fieldWidth: page.portFieldWidth
                label: qsTr("Server B port")
                settingsObject: page.settings
                settingField: "serverPortB"
                enabled: page.canApplyChanges
            }
            EmuObjectStrField {
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Device A IP (Main)")
                settingsObject: page.settings
                settingField: "ipAddr1"
                enabled: page.canApplyChanges
            }
            EmuObjectStrField {
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Device A IP (Reserve)")
                settingsObject: page.settings
                settingField: "ipAddr2"
                enabled: page.canApplyChanges
            }
            EmuObjectIntField {
                objectName: "rtpPortField"
                width: page.fieldWidth
                fieldWidth: page.portFieldWidth
                label: qsTr("Device RTP port")
                settingsObject: page.settings
                settingField: "rtpPort"
                enabled: page.canApplyChanges
            }
            EmuObjectCheckBox {
                width: page.fieldWidth
                settingsObject: page.settings
                settingField: "autoSelfIpEnabled"
                label: qsTr("Auto self IP")
                enabled: page.canApplyChanges
            }
            ColumnLayout {
                width: page.fieldWidth
                EmuLabel { text: qsTr("Media stream protocol") }
                EmuObjectComboBox {
                    id: protocolBox
                    objectName: "protocolBox"
                    Layout.preferredWidth: 156
                    object: page.settings
                    propertyName: "streamingProtocol"
                    model: VtlCommonUi.EnumConvert.getAllStreamingProtocols()
                    enabled: page.canApplyChanges || page.isProductEmulator
                }
            }
            EmuObjectIntField {
                objectName: "udpPortField"
                width: page.fieldWidth
                fieldWidth: page.portFieldWidth
                label: qsTr("UDP port")
                settingsObject: page.settings
                settingField: "udpPort"
                enabled: page.canApplyChanges
                readOnly: (protocolBox.currentIndex >= 0 ? protocolBox.currentValue : page.settings.streamingProtocol)
                          !== page.rtpOverUdp
            }
        }
    }
}
