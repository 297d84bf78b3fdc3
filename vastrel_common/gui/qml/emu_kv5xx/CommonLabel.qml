import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// A caption in the panel style. Its own `enabled` only chooses the colour;
// the label's real enabled state follows its parents as usual.
Label {
    property bool enabled: true

    font.pixelSize: VtlCommonUi.Style.commonLabelPixelSize
    color: enabled ? VtlCommonUi.Style.commonLabelColor : VtlCommonUi.Style.commonDisabledLabelColor
}
