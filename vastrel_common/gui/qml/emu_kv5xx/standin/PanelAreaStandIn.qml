import QtQuick
import QtQuick.Controls
import vastrel_common.gui

// What every panel view is until the panel fronts are drawn: an area of the
// model's size that names the model, shows the regions of screen 0 that the
// servers draw as lit pixels, and has a row of plain keys that press and
// release the screen joysticks (direction down) as the panel's keys do.
Rectangle {
    id: area

    property var deviceObj: null
    property var bridgeObj: null
    property int keyCount: 6

    readonly property string modelName: deviceObj ? Style.deviceTypeNames[deviceObj.deviceType] || "" : ""
    readonly property int screenWidth: 256
    readonly property int screenHeight: 64

    implicitWidth: Style.AreaWidth[modelName] || Style.AreaWidth.KV550
    implicitHeight: Style.AreaHeight[modelName] || Style.AreaHeight.KV514
    color: Style.palette.base
    border.color: Style.pageBorderColor
    radius: 2

    Label {
        objectName: "modelLabel"
        x: 12
        y: 8
        text: area.modelName
        color: Style.palette.text
        font.pixelSize: 18
        font.bold: true
    }

    Canvas {
        id: screen
        objectName: "screen0"
        x: 12
        y: 36
        width: area.screenWidth
        height: area.screenHeight

        // Regions received since the last paint, painted in arrival order.
        property var pending: []
        property bool clearPending: true

        onPaint: {
            const ctx = getContext("2d")
            if (clearPending) {
                ctx.fillStyle = "#101810"
                ctx.fillRect(0, 0, width, height)
                clearPending = false
            }
            for (const region of pending) {
                for (let row = 0; row < region.h; ++row) {
                    for (let col = 0; col < region.w; ++col) {
                        const value = region.data[row * region.w + col]
                        ctx.fillStyle = value ? "#9CFF6A" : "#101810"
                        ctx.fillRect(region.x + col, region.y + row, 1, 1)
                    }
                }
            }
            pending = []
        }

        Component.onCompleted: requestPaint()
    }

    Row {
        objectName: "keys"
        x: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        spacing: 6
        Repeater {
            model: area.keyCount
            Button {
                objectName: "key" + index
                text: index + 1
                width: 40
                onClicked: {
                    if (!area.bridgeObj)
                        return
                    area.bridgeObj.screenJoystickAction(area.deviceObj.deviceId, 0, index, 2, 1)
                    area.bridgeObj.screenJoystickAction(area.deviceObj.deviceId, 0, index, 2, 2)
                }
            }
        }
    }

    Connections {
        target: area.deviceObj
        ignoreUnknownSignals: true
        function onScreenRegionUpdated(device_id, screen_id, x, y, w, h, data) {
            if (screen_id !== 0 || w <= 0 || h <= 0 || !data || data.length < w * h)
                return
            screen.pending.push({ x: x, y: y, w: w, h: h, data: data })
            screen.requestPaint()
        }
        function onScreenCleared(device_id, screen_id) {
            if (screen_id !== 0)
                return
            screen.pending = []
            screen.clearPending = true
            screen.requestPaint()
        }
    }
}
