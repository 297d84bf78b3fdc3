import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A framed cell of a panel row, as high as the row and at least
// `cellWidth` wide (at most `cellMaxWidth`).
VtlCommonUi.CommonRect {
    property int cellWidth: 150
    property real cellMaxWidth: Number.POSITIVE_INFINITY
    property int cellAlignment: Qt.AlignLeft | Qt.AlignVCenter

    objectName: "panelCell"
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.alignment: cellAlignment
    Layout.minimumWidth: cellWidth
    Layout.maximumWidth: cellMaxWidth
}
