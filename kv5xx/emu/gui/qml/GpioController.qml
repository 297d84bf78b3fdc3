import QtQuick
import QtQuick.Controls
import emu.gui
import vastrel_common.gui as VtlCommonUi

// A row of GPI or GPO boxes, one per entry of `values` (0/1 or booleans),
// numbered from 1. The boxes never change themselves: a click on a box of a
// checkable controller, unless its line is blocked, flips that entry of
// `values` and emits gpioSwitched(); the boxes show the states when `values`
// is next assigned. Shown only while the bridge has a GPIO block and shows it.
Row {
    id: root

    property string title: "GPI"
    property var values
    property bool checkable: true
    property var blockedContacts: []
    // The title's width; controllers shown one above the other take the
    // widest one's, so that their boxes line up.
    property real titleWidth: implicitTitleWidth
    readonly property real implicitTitleWidth: titleLabel.implicitWidth

    readonly property var bridge: typeof QmlKv5xxBridge !== "undefined" ? QmlKv5xxBridge : null
    readonly property bool showGpio: !!bridge && bridge.showGpio

    signal gpioSwitched()

    function isBlocked(index) {
        return !!blockedContacts && blockedContacts[index] !== undefined
    }

    function click(index) {
        if (!checkable || isBlocked(index) || !values || index < 0 || index >= values.length)
            return
        const changed = []
        for (let i = 0; i < values.length; ++i)
            changed.push(values[i])
        changed[index] = (changed[index] === false || changed[index] === 0) ? 1 : 0
        values = changed
        gpioSwitched()
    }

    spacing: 1
    visible: !!bridge && bridge.enableShowGpio && bridge.showGpio

    Label {
        id: titleLabel
        objectName: "title"
        width: root.titleWidth
        anchors.verticalCenter: parent.verticalCenter
        rightPadding: 3
        horizontalAlignment: Text.AlignLeft
        text: root.showGpio ? root.title : " "
        color: VtlCommonUi.Style.palette.windowText
    }

    Repeater {
        objectName: "boxes"
        model: root.values ? root.values.length : 0
        EmuGpioCheckBox {
            objectName: "box" + index
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            indicatorText: index + 1
            checkable: false
            checked: !!root.values[index]
            onCheckedChanged: checkable = false
            onClicked: root.click(index)
        }
    }
}
