import QtQuick
import QtQuick.Controls
import vastrel_common.gui as VtlCommonUi

// A settings drop-down list in the panel style. Its model is a list of entry
// objects; textRole names the member the rows show.
ComboBox {
    id: control

    font.pixelSize: VtlCommonUi.Style.settingTextPixelSize
    width: VtlCommonUi.Style.abonentCellWidth

    // Makes the first entry whose valueRole member equals `value` current;
    // without such an entry the selection stays. The comparison is loose
    // (==), so an enumeration value read from the native side matches the
    // entry's number.
    function selectValue(value) {
        const entries = control.model
        if (!entries || value === undefined || value === null)
            return
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i][control.valueRole] == value) {
                control.currentIndex = i
                return
            }
        }
    }

    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: control.width
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: modelData[control.textRole]
            color: highlighted ? VtlCommonUi.Style.backgroundColor : VtlCommonUi.Style.settingTextColor
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    contentItem: Text {
        leftPadding: 10
        text: control.displayText
        font: control.font
        color: control.enabled ? VtlCommonUi.Style.settingTextColor : VtlCommonUi.Style.settingDisabledTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    // The background takes the control's size; it asks for no height of
    // its own, since the control's implicit height follows it. A disabled
    // box keeps the panel's own colour, on which its disabled text reads:
    // the panel's colour darkened by half (#777777 in the light scheme) had
    // the disabled text's grey and hid the value.
    background: Rectangle {
        objectName: "background"
        border.color: VtlCommonUi.Style.settingTextBorderColor
        border.width: control.visualFocus ? 2 : 1
        color: control.enabled ? Qt.lighter(VtlCommonUi.Style.commonRectColor) : VtlCommonUi.Style.commonRectColor
        radius: 2
    }
}
