import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// The one row of panels of a small front, 150 high at its area's top-left
// corner: the cells given to it are laid out left to right in a grid whose
// cells are all as high as the row. Nothing gives the row a width of its
// own, so each cell takes its minimum width.
Item {
    id: row

    default property alias cells: grid.data
    property alias columns: grid.columns
    property alias columnSpacing: grid.columnSpacing
    property alias rowSpacing: grid.rowSpacing

    objectName: "panelRow"
    implicitWidth: grid.implicitWidth
    height: VtlCommonUi.Style.itemMaxHeight

    data: [
        GridLayout {
            id: grid
            anchors.fill: parent
            columns: 4
            columnSpacing: 4
            rowSpacing: 4
        }
    ]
}
