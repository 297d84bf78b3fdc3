import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// The background of a panel or cell: a rounded, bordered rectangle whose top
// edge shows a lighter line (the cover) between the rounded corners.
// coverHeight 0 removes the line.
Rectangle {
    id: root

    property alias coverHeight: cover.height

    color: VtlCommonUi.Style.commonRectColor
    radius: 3
    border.width: 1
    border.color: VtlCommonUi.Style.separatorLineColor

    Rectangle {
        id: cover
        objectName: "cover"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - ((parent.radius - 1) * 2)
        height: 1
        color: Qt.lighter(parent.color)
    }
}
