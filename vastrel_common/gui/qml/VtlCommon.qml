import QtQuick
import QtQuick.Controls

// Carries the module's small shared controls as inline components, used as
// VtlCommon.IconButton inside the module and through the module's import
// alias elsewhere. The object itself is an empty item.
Item {
    // A button that shows only its icon, tinted with the window text colour,
    // no wider than the icon and its padding. Its user sets the icon, the
    // tool-tip text and, where needed, checkable, flat and padding.
    component IconButton: Button {
        id: iconButton

        display: AbstractButton.IconOnly
        icon.color: palette.windowText
        icon.height: 17
        hoverEnabled: true

        ToolTip.visible: hovered && ToolTip.text !== ""
        ToolTip.delay: Qt.styleHints.mousePressAndHoldInterval
        ToolTip.timeout: 900

        // The style's background keeps its look; only its width follows the
        // icon. (Replacing the background of an inline button crashes Qt 6.4.)
        Binding {
            target: iconButton.background
            property: "implicitWidth"
            value: iconButton.contentItem ? iconButton.contentItem.implicitWidth : 0
        }
    }
}
