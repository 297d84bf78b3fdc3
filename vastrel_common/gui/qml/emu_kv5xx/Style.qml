pragma Singleton
import QtQuick
import vastrel_common.gui as VtlCommonUi

// The look of the panel views, the common components and the emulator
// window: a light and a dark palette (active, inactive and disabled groups),
// a light and a dark group of lamp and highlight colours, the named colours
// bound to whichever pair is in force, font sizes, fixed sizes, the slot
// border flag and the front-area size of each panel model.
//
// The scheme in force is the platform's (`platformColorScheme`, read from
// the ColorScheme singleton: 0 unknown, 1 light, 2 dark) unless that is
// unknown; then it is `colorScheme`, which the window assigns. Anything but
// light selects the dark set. Every colour is a binding, so a switch
// recolours the views in place.
QtObject {
    id: style

    // Front-area sizes in pixels, by model (Style.AreaWidth.KV514).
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

    // A colour group with the lamp, highlight and status-text colours the
    // views read; the inherited palette roles stay unset.
    component VastrelColorGroup: ColorGroup {
        property color highlightBaseRed: "#FFDEDC"
        property color highlightBaseGreen: "#E4FFD7"
        property color highlightBaseBlue: "#C9E7FF"
        property color greenText: "#108512"
        property color redText: "#FB1D32"
        property color lampRed: "#FB1D32"
        property color lampGreen: "#3AB500"
        property color lampYellow: "#F4DC00"
        property color lampGrey: "#B6B6B6"
    }

    readonly property VastrelColorGroup lightActiveColorGroup: VastrelColorGroup {
        lampRed: "#FF5D5D"
    }
    readonly property VastrelColorGroup darkActiveColorGroup: VastrelColorGroup {
        highlightBaseRed: "#5E2E2E"
        highlightBaseGreen: "#1B5500"
        highlightBaseBlue: "#3D464D"
        greenText: "#48DF00"
        redText: "#FF6948"
        lampRed: "#D14747"
        lampGreen: "#60A141"
        lampYellow: "#C7B300"
        lampGrey: "#828282"
    }

    readonly property Palette lightPalette: Palette {
        active {
            alternateBase: "#F7F7F7"; base: "#FFFFFF"; brightText: "#F6F6F6"; button: "#EEEEEE"
            buttonText: "#000000"; dark: "#8B8B8B"; highlight: "#0078D7"; highlightedText: "#FFFFFF"
            light: "#FEFEFE"; link: "#37A0FF"; linkVisited: "#847DD0"; mid: "#B6B6B6"
            midlight: "#CDCDCD"; placeholderText: "#777777"; shadow: "#000000"; text: "#2A2A2A"
            toolTipBase: "#FFFCDF"; toolTipText: "#414034"; window: "#EEEEEE"; windowText: "#2A2A2A"
        }
        inactive {
            alternateBase: "#F0F0F0"; base: "#FFFFFF"; brightText: "#F6F6F6"; button: "#EEEEEE"
            buttonText: "#000000"; dark: "#A0A0A0"; highlight: "#8B8B8B"; highlightedText: "#FFFFFF"
            light: "#FFFFFF"; link: "#37A0FF"; linkVisited: "#847DD0"; mid: "#B6B6B6"
            midlight: "#CDCDCD"; placeholderText: "#777777"; shadow: "#000000"; text: "#000000"
            toolTipBase: "#FFFCDF"; toolTipText: "#414034"; window: "#EEEEEE"; windowText: "#2A2A2A"
        }
        disabled {
            alternateBase: "#E7E7E7"; base: "#F0F0F0"; brightText: "#FFFFFF"; button: "#F0F0F0"
            buttonText: "#787878"; dark: "#BBBBBB"; highlight: "#BED2E5"; highlightedText: "#FFFFFF"
            light: "#F2F2F2"; link: "#9BC1E3"; linkVisited: "#C0BEDA"; mid: "#C5C5C5"
            midlight: "#DADADA"; placeholderText: "#BFBFBF"; shadow: "#9C9C9C"; text: "#787878"
            toolTipBase: "#FBFBE6"; toolTipText: "#B4B2A1"; window: "#EEEEEE"; windowText: "#ABABAB"
        }
    }

    readonly property Palette darkPalette: Palette {
        active {
            alternateBase: "#2A2A2A"; base: "#212121"; brightText: "#090909"; button: "#2D2D2D"
            buttonText: "#FFFFFF"; dark: "#838383"; highlight: "#51BBEA"; highlightedText: "#000000"
            light: "#303030"; link: "#419FEA"; linkVisited: "#7C48BE"; mid: "#646464"
            midlight: "#5A5A5A"; placeholderText: "#777777"; shadow: "#C6C6C6"; text: "#FFFFFF"
            toolTipBase: "#3C310A"; toolTipText: "#D9C783"; window: "#3C3C3C"; windowText: "#D5D5D5"
        }
        inactive {
            alternateBase: "#2A2A2A"; base: "#212121"; brightText: "#090909"; button: "#2D2D2D"
            buttonText: "#FFFFFF"; dark: "#838383"; highlight: "#838383"; highlightedText: "#000000"
            light: "#303030"; link: "#419FEA"; linkVisited: "#7C48BE"; mid: "#646464"
            midlight: "#5A5A5A"; placeholderText: "#777777"; shadow: "#C6C6C6"; text: "#FFFFFF"
            toolTipBase: "#3C310A"; toolTipText: "#D9C783"; window: "#3C3C3C"; windowText: "#D5D5D5"
        }
        disabled {
            alternateBase: "#343434"; base: "#3C3C3C"; brightText: "#DFDFDF"; button: "#3C3C3C"
            buttonText: "#9D9D9D"; dark: "#5F5F5F"; highlight: "#3A748D"; highlightedText: "#000000"
            light: "#393939"; link: "#5784A8"; linkVisited: "#6E558D"; mid: "#282828"
            midlight: "#5A5A5A"; placeholderText: "#777777"; shadow: "#ADADAD"; text: "#9D9D9D"
            toolTipBase: "#594F2A"; toolTipText: "#A79D79"; window: "#3C3C3C"; windowText: "#9D9D9D"
        }
    }

    // The platform's colour scheme (0 unknown, 1 light, 2 dark).
    property int platformColorScheme: VtlCommonUi.ColorScheme.colorScheme

    // Scheme selection. Assigning colorScheme replaces its starting binding.
    property int colorScheme: platformColorScheme !== 0 ? platformColorScheme : 1
    readonly property int effectiveColorScheme: platformColorScheme !== 0 ? platformColorScheme : colorScheme
    property VastrelColorGroup colorGroup: effectiveColorScheme === 1 ? lightActiveColorGroup : darkActiveColorGroup
    property Palette palette: effectiveColorScheme === 1 ? lightPalette : darkPalette

    // Named colours.
    property color backgroundColor: palette.window
    property color separatorLineColor: palette.mid
    property color commonRectColor: palette.window
    property color commonButtonColor: palette.button
    property color commonButtonReleaseColor: palette.mid
    property color commonButtonHoverColor: palette.highlight
    property color commonButtonPressColor: palette.midlight
    property color commonButtonFontColor: palette.buttonText
    property color commonButtonFontPressColor: palette.highlightedText
    // The frame of a key: its face may have the panel's own colour.
    property color commonButtonBorderColor: palette.dark
    property color commonLabelColor: palette.text
    property color commonDisabledLabelColor: palette.disabled.text
    property color commonCheckboxColor: palette.midlight
    property color commonCheckboxBackgroundColor: palette.mid
    property color commonCheckboxFontColor: palette.windowText
    property color gainColor: commonButtonReleaseColor
    readonly property color screenEraseColor: "black"
    readonly property color screenDrawColor: "lightgray"
    property color commonCheckboxClickColor: colorGroup.lampRed
    property color okStatusColor: colorGroup.lampGreen
    property color warningStatusColor: colorGroup.lampYellow
    property color errorStatusColor: colorGroup.lampRed
    property color commonButtonHeldColor: colorGroup.highlightBaseGreen
    property color joystickMenuColor: colorGroup.highlightBaseRed
    property color joystickControlColor: colorGroup.highlightBaseBlue
    property color joystickFreeChannelColor: palette.base
    property color commonButtonHeldBorderColor: colorGroup.lampGreen
    property color joystickMenuBorderColor: colorGroup.lampRed
    property color joystickControlBorderColor: palette.highlight
    property color joystickFreeChannelBorderColor: palette.mid
    property color settingTextColor: palette.text
    property color settingTextBorderColor: palette.midlight
    property color settingDisabledTextColor: palette.disabled.text
    property color settingDisabledTextBorderColor: palette.disabled.midlight
    property color pageBackgroundColor: palette.window
    property color pageBorderColor: palette.mid

    // Fixed sizes.
    readonly property int commonLabelPixelSize: 14
    readonly property int pageLabelPixelSize: 12
    readonly property int indicatorPixelSize: 10
    readonly property int settingTextPixelSize: 20
    readonly property string pageTitleFontFamaly: "Segoe UI"
    readonly property int pageTitlePixelSize: 14
    readonly property int tableTextPixelSize: 12
    readonly property int settingPageTitlePixelSize: 16
    readonly property int abonentCellWidth: 350
    readonly property int itemMinHeight: 150
    readonly property int itemMaxHeight: 150

    property bool showSlotBorder: true
    // Whether the window shows its GPIO row (the window sets it).
    property bool showGPIOblock: false

    // The enumerator names of Enums.DeviceType by value: the keys of
    // AreaWidth and AreaHeight for the window's sizing.
    readonly property var deviceTypeNames: [
        "None", "KV514", "Desktop", "KV511", "KV512", "KV513", "KV513QR", "KV515", "KV518",
        "KV520", "KV522", "KV526", "KV526Z", "KV530", "KV534", "KV542", "KV550", "KV550W",
        "SipProxy", "Trunk", "Ingest", "Virtual", "DECT", "KV517", "Zontra"
    ]
}
