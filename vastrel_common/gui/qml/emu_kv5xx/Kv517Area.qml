import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi
import "cells"

// The KV517 front: two board slots, boards 0 and 1, between two blank
// panels. It has no screen and no joystick: it raises no signal and never
// asks for monitoring.
VtlCommonUi.BaseArea {
    id: root

    // The columns are equally wide: each takes a board's width.
    readonly property int columnWidth: 280

    width: VtlCommonUi.Style.AreaWidth.KV517
    height: VtlCommonUi.Style.AreaHeight.KV517

    PanelRow {
        height: 350
        columns: 4

        PanelCell {
            cellWidth: root.columnWidth
            cellAlignment: Qt.AlignCenter
        }
        Repeater {
            model: 2
            BoardCell {
                required property int index
                area: root
                numOfBoard: index
                cellWidth: root.columnWidth
                cellMaxWidth: root.columnWidth
            }
        }
        PanelCell {
            cellWidth: root.columnWidth
            cellAlignment: Qt.AlignCenter
        }
    }
}
