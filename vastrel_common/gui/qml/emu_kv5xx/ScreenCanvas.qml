import QtQuick

// One emulated monochrome screen; for now an empty item of the screen's
// size that draws nothing and never reports its surface ready.
Item {
    required property var bridgeObj
    required property var deviceObj
    property int screenId: 0
    property double screenScale: 1
    property int channels: 2

    signal canvasAvailable(int screen_id, bool available)

    width: 128
    height: 64
}
