pragma Singleton
import QtQuick

// The look of the user interface: a light and a dark palette (each with its
// active, inactive and disabled groups), the colour group of lamps and
// status texts, and the size of each model's panel view. `colorScheme`
// (1 light, 2 dark, anything else light) chooses the palette and colour
// group; the application window is the only writer.
QtObject {
    id: style

    // Panel view sizes in pixels, by model name (Style.AreaHeight.KV522).
    enum AreaHeight {
        KV514 = 379,
        KV517 = 379,
        KV511 = 179,
        KV512 = 179,
        KV513 = 179,
        KV513QR = 179,
        KV515 = 179,
        KV518 = 334,
        KV520 = 179,
        KV522 = 179,
        KV526 = 334,
        KV526Z = 334,
        KV530 = 179,
        KV534 = 334,
        KV542 = 319,
        KV550 = 319,
        KV550W = 319
    }
    enum AreaWidth {
        KV514 = 1600,
        KV517 = 1152,
        KV511 = 852,
        KV512 = 568,
        KV513 = 870,
        KV513QR = 908,
        KV515 = 852,
        KV518 = 540,
        KV520 = 792,
        KV522 = 1408,
        KV526 = 810,
        KV526Z = 810,
        KV530 = 1592,
        KV534 = 1416,
        KV542 = 1560,
        KV550 = 1560,
        KV550W = 1582
    }

    // One group of palette colours.
    component ColorRoles: QtObject {
        property color text
        property color windowText
        property color window
        property color base
        property color alternateBase
        property color button
        property color buttonText
        property color light
        property color mid
        property color midlight
        property color highlight
        property color highlightedText
        property color placeholderText
    }

    // A palette: its colours are those of the active group.
    component StylePalette: ColorRoles {
        required property ColorRoles active
        required property ColorRoles inactive
        required property ColorRoles disabled
        text: active.text
        windowText: active.windowText
        window: active.window
        base: active.base
        alternateBase: active.alternateBase
        button: active.button
        buttonText: active.buttonText
        light: active.light
        mid: active.mid
        midlight: active.midlight
        highlight: active.highlight
        highlightedText: active.highlightedText
        placeholderText: active.placeholderText
    }

    component StatusColors: QtObject {
        property color redText
        property color highlightBaseGreen
        property color lampGreen
        property color lampRed
        property color lampYellow
    }

    // The enumerator names of Enums.DeviceType, by value: the keys of
    // AreaHeight and AreaWidth.
    readonly property var deviceTypeNames: [
        "None",
        "KV514",
        "Desktop",
        "KV511",
        "KV512",
        "KV513",
        "KV513QR",
        "KV515",
        "KV518",
        "KV520",
        "KV522",
        "KV526",
        "KV526Z",
        "KV530",
        "KV534",
        "KV542",
        "KV550",
        "KV550W",
        "SipProxy",
        "Trunk",
        "Ingest",
        "Virtual",
        "DECT",
        "KV517",
        "Zontra"
    ]

    property int colorScheme: 0
    property bool showGPIOblock: false
    property bool showSlotBorder: true

    readonly property bool dark: colorScheme === 2

    readonly property StylePalette lightPalette: StylePalette {
        active: ColorRoles {
            text: "#1E1E1E"; windowText: "#1E1E1E"; window: "#EFEFEF"; base: "#FFFFFF"
            alternateBase: "#F5F5F5"; button: "#E4E4E4"; buttonText: "#1E1E1E"; light: "#FFFFFF"
            mid: "#A0A0A0"; midlight: "#CACACA"; highlight: "#308CC6"; highlightedText: "#FFFFFF"
            placeholderText: "#808080"
        }
        inactive: ColorRoles {
            text: "#1E1E1E"; windowText: "#1E1E1E"; window: "#EFEFEF"; base: "#FFFFFF"
            alternateBase: "#F5F5F5"; button: "#E4E4E4"; buttonText: "#1E1E1E"; light: "#FFFFFF"
            mid: "#A0A0A0"; midlight: "#CACACA"; highlight: "#8CB6D6"; highlightedText: "#1E1E1E"
            placeholderText: "#808080"
        }
        disabled: ColorRoles {
            text: "#A0A0A0"; windowText: "#A0A0A0"; window: "#EFEFEF"; base: "#EFEFEF"
            alternateBase: "#F5F5F5"; button: "#E4E4E4"; buttonText: "#A0A0A0"; light: "#FFFFFF"
            mid: "#B8B8B8"; midlight: "#D8D8D8"; highlight: "#919191"; highlightedText: "#FFFFFF"
            placeholderText: "#B0B0B0"
        }
    }

    readonly property StylePalette darkPalette: StylePalette {
        active: ColorRoles {
            text: "#E6E6E6"; windowText: "#E6E6E6"; window: "#2B2B2B"; base: "#1E1E1E"
            alternateBase: "#333333"; button: "#3A3A3A"; buttonText: "#E6E6E6"; light: "#505050"
            mid: "#6A6A6A"; midlight: "#454545"; highlight: "#2F7BB3"; highlightedText: "#FFFFFF"
            placeholderText: "#8A8A8A"
        }
        inactive: ColorRoles {
            text: "#E6E6E6"; windowText: "#E6E6E6"; window: "#2B2B2B"; base: "#1E1E1E"
            alternateBase: "#333333"; button: "#3A3A3A"; buttonText: "#E6E6E6"; light: "#505050"
            mid: "#6A6A6A"; midlight: "#454545"; highlight: "#2A4D66"; highlightedText: "#E6E6E6"
            placeholderText: "#8A8A8A"
        }
        disabled: ColorRoles {
            text: "#7A7A7A"; windowText: "#7A7A7A"; window: "#2B2B2B"; base: "#2B2B2B"
            alternateBase: "#333333"; button: "#333333"; buttonText: "#7A7A7A"; light: "#505050"
            mid: "#555555"; midlight: "#3C3C3C"; highlight: "#555555"; highlightedText: "#9A9A9A"
            placeholderText: "#606060"
        }
    }

    readonly property StatusColors lightColorGroup: StatusColors {
        redText: "#D32F2F"; highlightBaseGreen: "#C8EDB5"; lampGreen: "#3AB500"
        lampRed: "#FF5D5D"; lampYellow: "#F4DC00"
    }
    readonly property StatusColors darkColorGroup: StatusColors {
        redText: "#FF6B6B"; highlightBaseGreen: "#3E5E2E"; lampGreen: "#60A141"
        lampRed: "#D14747"; lampYellow: "#C7B300"
    }

    readonly property StylePalette palette: dark ? darkPalette : lightPalette
    readonly property StatusColors colorGroup: dark ? darkColorGroup : lightColorGroup

    readonly property color backgroundColor: palette.window
    readonly property color pageBorderColor: palette.mid
    readonly property color commonCheckboxBackgroundColor: palette.mid
    readonly property color errorStatusColor: colorGroup.lampRed
    readonly property color okStatusColor: colorGroup.lampGreen
    readonly property color warningStatusColor: colorGroup.lampYellow
    readonly property int indicatorPixelSize: 10
    readonly property int abonentCellWidth: 350
}
