import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import emu.gui
import vastrel_common.gui as VtlCommonUi

// The page "Audio settings": the capture and playback devices (listed once,
// when the page is made), the queue sizes and the local audio processing.
// Editable while the panel is stopped.
Item {
    id: page
    objectName: "audioSettingsArea"

    readonly property var bridge: QmlKv5xxBridge
    // The object whose operations store and reload the settings (the bridge).
    property var settingsStore: QmlKv5xxBridge
    readonly property var settings: bridge.settings
    property int columnSpacing: 6
    property int fieldWidth: 130
    readonly property bool canApplyChanges: !bridge.deviceStarted
    readonly property var inputDevices: bridge.getInputAudioDevices()
    readonly property var outputDevices: bridge.getOutputAudioDevices()

    function applyChanges() {
        settingsStore.writeAudioSettings()
    }

    function resetChanges() {
        settingsStore.readAudioSettings()
    }

    Common.ScrollFlickableHorizontal {
        anchors.fill: parent

        Flow {
            flow: Flow.TopToBottom
            spacing: 6
            width: childrenRect.width

            ColumnLayout {
                width: page.fieldWidth
                EmuLabel { text: qsTr("Capture device") }
                EmuObjectComboBox {
                    objectName: "captureDeviceBox"
                    Layout.preferredWidth: 136
                    valueRole: "string"
                    object: page.settings
                    propertyName: "audioInputName"
                    model: page.inputDevices
                    enabled: page.canApplyChanges
                }
            }
            ColumnLayout {
                width: page.fieldWidth
                EmuLabel { text: qsTr("Playback device") }
                EmuObjectComboBox {
                    objectName: "playbackDeviceBox"
                    Layout.preferredWidth: 136
                    valueRole: "string"
                    object: page.settings
                    propertyName: "audioOutputName"
                    model: page.outputDevices
                    enabled: page.canApplyChanges
                }
            }
            EmuObjectIntField {
                objectName: "recordQueueField"
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Record queue size (ms)")
                settingsObject: page.settings
                settingField: "recordQueueSizeMs"
                enabled: page.canApplyChanges
            }
            EmuObjectIntField {
                width: page.fieldWidth
                fieldWidth: page.fieldWidth
                label: qsTr("Playback queue size (ms)")
                settingsObject: page.settings
                settingField: "playbackQueueSizeMs"
                enabled: page.canApplyChanges
            }
            EmuObjectCheckBox {
                width: page.fieldWidth
                settingsObject: page.settings
                settingField: "echoCancellerEnabled"
                label: qsTr("Enable local echo cancellation")
                enabled: page.canApplyChanges
            }
            EmuObjectCheckBox {
                objectName: "gainControllerBox"
                width: page.fieldWidth
                settingsObject: page.settings
                settingField: "gainControllerEnabled"
                label: qsTr("Enable local gain control")
                enabled: page.canApplyChanges && !page.settings.disableAutoGainControl
            }
            EmuObjectCheckBox {
                width: page.fieldWidth
                settingsObject: page.settings
                settingField: "transientSuppressionEnabled"
                label: qsTr("Enable local transient suppression")
                enabled: page.canApplyChanges
            }
            EmuObjectCheckBox {
                width: page.fieldWidth
                settingsObject: page.settings
                settingField: "noiseSuppressionEnabled"
                label: qsTr("Enable local noise suppression")
                enabled: page.canApplyChanges
            }
            ColumnLayout {
                width: page.fieldWidth
                EmuLabel { text: qsTr("Local noise suppression level") }
                EmuObjectComboBox {
                    Layout.preferredWidth: 136
                    object: page.settings
                    propertyName: "noiseReductionLevel"
                    model: VtlCommonUi.EnumConvert.getAllNoiseReductionLevel()
                    enabled: page.canApplyChanges
                }
            }
        }
    }
}
