import QtQuick
import vastrel_common.gui as VtlCommonUi

// An abonent for the vertical control: the members it reads and calls, with
// the gains it was sent recorded.
QtObject {
    property bool valid: true
    property int inVu: -100
    property int inVuStereoSecond: -100
    property int outVu: -100
    property int outVuStereoSecond: -100
    property real inGain: 0
    property real outGain: 0
    property int deviceType: VtlCommonUi.Enums.DeviceType.KV530
    property int audioIoMode: VtlCommonUi.Enums.AudioIoMode.MonoIo
    property var inSent: []
    property var outSent: []

    signal gainApplied()

    function setAndApplyInGain(gain) {
        inSent = inSent.concat([gain])
    }
    function setAndApplyOutGain(gain) {
        outSent = outSent.concat([gain])
    }
}
