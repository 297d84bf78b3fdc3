import QtQuick
import QtQuick.Layouts
import vastrel_common.gui as VtlCommonUi

// A view derived from the vertical control, as a user arranges it: input
// row, scale, output row, the gain fields under the sliders and the buttons.
VtlCommonUi.VolumeLevelsControlVerticalBase {
    id: root

    readonly property Item inSlider: inRow.sliderItem
    readonly property Item outSlider: outRow.sliderItem
    readonly property Item inField: inText
    readonly property Item outField: outText
    readonly property Item scaleItem: levelScale
    readonly property Item resetButton: reset
    readonly property Item looseScaleItem: looseScale

    width: 200
    height: 300

    // A scale outside the layout, for heights the layout would not give it.
    VtlCommonUi.VolumeLevelsControlVerticalBase.AudioLevelScale {
        id: looseScale
        opacity: 0
        height: 300
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: root.topHeight + 8
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 2
            VtlCommonUi.VolumeLevelsControlVerticalBase.LeftInputRow { id: inRow }
            VtlCommonUi.VolumeLevelsControlVerticalBase.AudioLevelScale {
                id: levelScale
                Layout.fillHeight: true
                topLimit: root.topLimit
                bottomLimit: root.bottomLimit
            }
            VtlCommonUi.VolumeLevelsControlVerticalBase.RightOutputRow { id: outRow }
        }
        RowLayout {
            Layout.fillWidth: true
            VtlCommonUi.VolumeLevelsControlVerticalBase.AudioLevelText {
                id: inText
                objectName: "inField"
                Layout.preferredWidth: root.sliderTextWidth + 10
                audioSlider: inRow.sliderItem
            }
            VtlCommonUi.VolumeLevelsControlVerticalBase.ResetButton {
                id: reset
                objectName: "resetButton"
                onClicked: inRow.sliderItem.reset()
            }
            VtlCommonUi.VolumeLevelsControlVerticalBase.PflControlIconButton {
                objectName: "pflButton"
            }
            VtlCommonUi.VolumeLevelsControlVerticalBase.AudioLevelText {
                id: outText
                objectName: "outField"
                Layout.preferredWidth: root.sliderTextWidth + 10
                audioSlider: outRow.sliderItem
            }
        }
    }
}
