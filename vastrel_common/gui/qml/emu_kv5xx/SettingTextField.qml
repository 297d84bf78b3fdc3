import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// A settings text field in the panel style; its users add validators,
// length limits and handlers.
TextField {
    selectByMouse: true
    font.pixelSize: VtlCommonUi.Style.settingTextPixelSize
    color: enabled ? VtlCommonUi.Style.settingTextColor : VtlCommonUi.Style.settingDisabledTextColor
    selectionColor: Qt.lighter(VtlCommonUi.Style.settingTextColor)

    background: Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: VtlCommonUi.Style.backgroundColor
        radius: 1
        border.width: 1
        border.color: parent.enabled ? VtlCommonUi.Style.settingTextBorderColor
                                     : VtlCommonUi.Style.settingDisabledTextBorderColor
    }
}
