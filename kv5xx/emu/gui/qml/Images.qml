pragma Singleton
import QtQuick

// The image paths the emulator's pages use. Relative paths resolve against
// this folder, "/qt/qml/emu/gui/qml/".
QtObject {
    readonly property string speakingBtn: "resources/images/settings/20x20PFLSpeakingBlack.png"
    readonly property string listeningBtn: "resources/images/settings/20x20PFLListeningBlack.png"
    readonly property string playBtn: "resources/images/settings/outline_play_arrow_black_24dp.png"
    readonly property string stopBtn: "resources/images/settings/outline_stop_black_24dp.png"
    readonly property string deleteBtn: "resources/images/settings/delete_24dp.png"
    readonly property string settingsBtn: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/baseline_settings_black_16.png"
    readonly property string arrowDownBtn: "qrc:/qt/qml/vastrel_common/gui/qml/resources/images/keyboard-arrow-down.png"
}
