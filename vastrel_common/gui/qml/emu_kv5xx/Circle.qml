import QtQuick

// A filled disc in `color`, as wide as the item and centred in it; an item
// wider than high cuts the disc at the top and bottom.
Item {
    id: root

    width: 40
    height: 40
    property var color: Qt.rgba(0.5, 0.5, 0.5, 1.0)

    onColorChanged: canvas.requestPaint()

    Canvas {
        id: canvas
        anchors.fill: parent

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const centreX = width / 2
            const centreY = height / 2
            ctx.beginPath()
            ctx.fillStyle = root.color
            ctx.moveTo(centreX, centreY)
            ctx.arc(centreX, centreY, width / 2, 0, 2 * Math.PI, false)
            ctx.lineTo(centreX, centreY)
            ctx.fill()
        }
    }
}
