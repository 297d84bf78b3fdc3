import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Small pieces the work area and the pages share, used as Common.IconButton,
// Common.InfoDialog and so on.
QtObject {
    // The mouse wheel for a view that scrolls sideways only: a plain wheel
    // tells up and down, which such a view does not take by itself, so a
    // notch either way (up, down, or sideways on a wheel that tilts) moves
    // the view `step` pixels along. A part inside the view that takes the
    // wheel itself (a slider with the wheel enabled) keeps it.
    component SidewaysWheel: WheelHandler {
        required property Flickable flickable
        property int step: 60

        target: null
        onWheel: (event) => {
            const delta = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
            const room = Math.max(0, flickable.contentWidth - flickable.width)
            flickable.contentX = Math.max(0, Math.min(room, flickable.contentX - delta / 120 * step))
        }
    }

    // A flickable for exactly one child, with a horizontal scroll bar that
    // is always shown while the child is wider than the flickable, and the
    // mouse wheel turning it sideways.
    component ScrollFlickableHorizontal: Flickable {
        id: flick

        readonly property Item child: flick.contentItem.children.length > 0 ? flick.contentItem.children[0] : null

        implicitHeight: (child ? child.implicitHeight : 0) + hbar.height + 3
        contentWidth: child ? child.width : 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.horizontal: ScrollBar {
            id: hbar
            policy: flick.contentWidth > flick.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        // On the flickable itself, so that the wheel turns it wherever it
        // stands over the view.
        SidewaysWheel {
            objectName: "sidewaysWheel"
            parent: flick
            flickable: flick
            enabled: flick.contentWidth > flick.width
        }

        Binding {
            when: flick.child !== null
            target: flick.child
            property: "height"
            value: flick.height - hbar.height - 3
        }
    }

    // A button that shows only its icon.
    component IconButton: Button {
        id: iconButton

        display: AbstractButton.IconOnly
        flat: true
        // As wide as its icon (the style's button panel would be 80).
        background.implicitWidth: implicitContentWidth + leftPadding + rightPadding
        icon.height: 17
        icon.color: checkable ? (checked ? palette.windowText : palette.mid) : palette.windowText
        ToolTip.visible: hovered && ToolTip.text !== ""
        ToolTip.delay: Qt.styleHints.mousePressAndHoldInterval
        ToolTip.timeout: 900
    }

    // A modal dialog that dims the window behind it, centred on the window.
    component DimDialog: Dialog {
        modal: true
        focus: true
        anchors.centerIn: Overlay.overlay
        Overlay.modal: Rectangle {
            color: palette.base
            opacity: 0.5
        }
    }

    // A dialog with an icon and a message. Return or Enter accepts it,
    // Escape closes it, wherever the focus is inside it.
    component IconDialog: DimDialog {
        id: iconDialog

        required property url iconSource
        property string message: ""

        implicitWidth: 460
        implicitHeight: 120
        closePolicy: Popup.CloseOnEscape
        onOpened: forceActiveFocus()

        contentItem: FocusScope {
            focus: true
            Keys.onReturnPressed: iconDialog.accept()
            Keys.onEnterPressed: iconDialog.accept()
            Keys.onEscapePressed: iconDialog.close()

            RowLayout {
                anchors.fill: parent
                Item {
                    Layout.preferredWidth: 20
                }
                Image {
                    source: iconDialog.iconSource
                }
                TextEdit {
                    Layout.fillWidth: true
                    readOnly: true
                    wrapMode: TextEdit.WordWrap
                    text: iconDialog.message
                    color: palette.windowText
                }
            }
        }
    }

    component InfoDialog: IconDialog {
        title: qsTr("Information")
        iconSource: "resources/images/dialogs/Info.png"
        standardButtons: Dialog.Ok
    }
}
