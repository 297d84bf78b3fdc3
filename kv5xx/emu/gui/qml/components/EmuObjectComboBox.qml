import QtQuick
import QtQuick.Controls
import emu.gui

// A combo box bound to one property of an object: it shows the item whose
// value is the property's and writes the value of an item the user picks.
// With validCheck it also needs the object's `valid`. Without an object
// it is disabled and shows defaultIndex.
EmuComboBox {
    id: control

    required property var object
    required property string propertyName
    property bool toolTipEnabled: false
    property int defaultIndex: -1
    property bool validCheck: false

    readonly property var valueInObject: !object || (validCheck && !object.valid) ? undefined : object[propertyName]

    function showValue() {
        if (valueInObject === undefined) {
            currentIndex = defaultIndex
            return
        }
        currentIndex = indexOfValue(valueInObject)
    }

    enabled: !!object && (!validCheck || !!object.valid)
    popup.modal: true

    onObjectChanged: showValue()
    onValueInObjectChanged: showValue()
    onModelChanged: showValue()
    Component.onCompleted: {
        showValue()
        if (currentIndex >= 0 || valueInObject === undefined || !model)
            return
        const count = Array.isArray(model) ? model.length : (model.count !== undefined ? model.count : 0)
        for (let i = 0; i < count; ++i) {
            const item = Array.isArray(model) ? model[i] : model.get(i)
            if (item && item[valueRole] === valueInObject)
                currentIndex = i
        }
    }

    onActivated: (index) => {
        if (!enabled || !object)
            return
        const value = valueAt(index)
        if (object[propertyName] !== value)
            object[propertyName] = value
    }

    ToolTip.visible: toolTipEnabled && hovered
    ToolTip.delay: Qt.styleHints.mousePressAndHoldInterval
    ToolTip.timeout: 1500
    ToolTip.text: displayText
}
