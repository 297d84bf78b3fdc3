import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi

// The style singleton: every named colour under both schemes, the choice of
// scheme by the platform's and the style's own colour scheme, the groups and
// palettes, the fixed sizes and the area sizes.
Item {
    width: 100
    height: 100

    PanelTestCase {
        name: "Style"

        readonly property var named: [
            ["backgroundColor", "#EEEEEE", "#3C3C3C"],
            ["separatorLineColor", "#B6B6B6", "#646464"],
            ["commonRectColor", "#EEEEEE", "#3C3C3C"],
            ["commonButtonColor", "#EEEEEE", "#2D2D2D"],
            ["commonButtonReleaseColor", "#B6B6B6", "#646464"],
            ["commonButtonHoverColor", "#0078D7", "#51BBEA"],
            ["commonButtonPressColor", "#CDCDCD", "#5A5A5A"],
            ["commonButtonFontColor", "#000000", "#FFFFFF"],
            ["commonButtonFontPressColor", "#FFFFFF", "#000000"],
            ["commonLabelColor", "#2A2A2A", "#FFFFFF"],
            ["commonDisabledLabelColor", "#787878", "#9D9D9D"],
            ["commonCheckboxColor", "#CDCDCD", "#5A5A5A"],
            ["commonCheckboxBackgroundColor", "#B6B6B6", "#646464"],
            ["commonCheckboxFontColor", "#2A2A2A", "#D5D5D5"],
            ["gainColor", "#B6B6B6", "#646464"],
            ["screenEraseColor", "black", "black"],
            ["screenDrawColor", "lightgray", "lightgray"],
            ["commonCheckboxClickColor", "#FF5D5D", "#D14747"],
            ["okStatusColor", "#3AB500", "#60A141"],
            ["warningStatusColor", "#F4DC00", "#C7B300"],
            ["errorStatusColor", "#FF5D5D", "#D14747"],
            ["commonButtonHeldColor", "#E4FFD7", "#1B5500"],
            ["joystickMenuColor", "#FFDEDC", "#5E2E2E"],
            ["joystickControlColor", "#C9E7FF", "#3D464D"],
            ["joystickFreeChannelColor", "#FFFFFF", "#212121"],
            ["commonButtonHeldBorderColor", "#3AB500", "#60A141"],
            ["joystickMenuBorderColor", "#FF5D5D", "#D14747"],
            ["joystickControlBorderColor", "#0078D7", "#51BBEA"],
            ["joystickFreeChannelBorderColor", "#B6B6B6", "#646464"],
            ["settingTextColor", "#2A2A2A", "#FFFFFF"],
            ["settingTextBorderColor", "#CDCDCD", "#5A5A5A"],
            ["settingDisabledTextColor", "#787878", "#9D9D9D"],
            ["settingDisabledTextBorderColor", "#DADADA", "#5A5A5A"],
            ["pageBackgroundColor", "#EEEEEE", "#3C3C3C"],
            ["pageBorderColor", "#B6B6B6", "#646464"]
        ]

        function cleanup() {
            restoreScheme()
        }

        function compareNamed(column, what) {
            const style = VtlCommonUi.Style
            for (const row of named)
                compareColour(style[row[0]], row[column], what + " " + row[0])
        }

        function test_everyNamedColour_data() {
            // [platform scheme, style scheme assigned, column of the table]
            return [
                { tag: "unknown platform, nothing assigned", platform: 0, assigned: undefined, column: 1 },
                { tag: "unknown platform, dark assigned", platform: 0, assigned: 2, column: 2 },
                { tag: "unknown platform, light assigned", platform: 0, assigned: 1, column: 1 },
                { tag: "light platform", platform: 1, assigned: undefined, column: 1 },
                { tag: "dark platform", platform: 2, assigned: undefined, column: 2 },
                { tag: "dark platform, light assigned", platform: 2, assigned: 1, column: 2 },
                { tag: "light platform, dark assigned", platform: 1, assigned: 2, column: 1 },
                { tag: "unknown platform, another value assigned", platform: 0, assigned: 7, column: 2 }
            ]
        }
        function test_everyNamedColour(data) {
            forceScheme(data.platform, data.assigned)
            compareNamed(data.column, data.tag)
            compare(VtlCommonUi.Style.palette === VtlCommonUi.Style.lightPalette, data.column === 1)
            compare(VtlCommonUi.Style.colorGroup === VtlCommonUi.Style.lightActiveColorGroup, data.column === 1)
        }

        function test_colorSchemeStartsFromThePlatform() {
            forceScheme(0)
            compare(VtlCommonUi.Style.colorScheme, 1)
            forceScheme(2)
            compare(VtlCommonUi.Style.colorScheme, 2)
        }

        function test_assignedSchemeSwitchesBothWaysWhileThePlatformIsUnknown() {
            const style = VtlCommonUi.Style
            forceScheme(0)
            compareColour(style.backgroundColor, "#EEEEEE", "unknown")
            compareColour(style.errorStatusColor, "#FF5D5D", "unknown")
            style.colorScheme = 2
            compareColour(style.backgroundColor, "#3C3C3C", "dark")
            compareColour(style.errorStatusColor, "#D14747", "dark")
            style.colorScheme = 1
            compareColour(style.backgroundColor, "#EEEEEE", "light again")
            compareColour(style.errorStatusColor, "#FF5D5D", "light again")
        }

        function test_platformDarkWinsOverTheAssignedScheme() {
            const style = VtlCommonUi.Style
            forceScheme(0, 1)
            style.platformColorScheme = 2
            compareColour(style.backgroundColor, "#3C3C3C", "background")
            compareColour(style.commonButtonColor, "#2D2D2D", "button")
            compareColour(style.errorStatusColor, "#D14747", "error")
            style.colorScheme = 1
            compareColour(style.backgroundColor, "#3C3C3C", "still dark")
        }

        // The platform scheme is the ColorScheme singleton's: a requested
        // dark scheme there turns the style dark.
        function test_platformSchemeIsTheColorSchemeSingletons() {
            const style = VtlCommonUi.Style
            const scheme = VtlCommonUi.ColorScheme
            scheme.colorScheme = 2
            compare(style.platformColorScheme, 2)
            compareColour(style.backgroundColor, "#3C3C3C", "dark requested")
            scheme.colorScheme = 1
            compare(style.platformColorScheme, 1)
            compareColour(style.backgroundColor, "#EEEEEE", "light requested")
            scheme.colorScheme = 0
            compare(style.platformColorScheme, scheme.colorScheme)
        }

        function test_colourGroups() {
            const light = VtlCommonUi.Style.lightActiveColorGroup
            const dark = VtlCommonUi.Style.darkActiveColorGroup
            compareColour(light.lampRed, "#FF5D5D", "light lampRed")
            compareColour(light.redText, "#FB1D32", "light redText")
            compareColour(light.greenText, "#108512", "light greenText")
            compareColour(light.lampGrey, "#B6B6B6", "light lampGrey")
            compareColour(dark.redText, "#FF6948", "dark redText")
            compareColour(dark.greenText, "#48DF00", "dark greenText")
            compareColour(dark.lampGrey, "#828282", "dark lampGrey")
            compareColour(dark.highlightBaseGreen, "#1B5500", "dark highlightBaseGreen")
        }

        function test_lampRedIsSharedByItsThreeColours_data() {
            return [{ tag: "light", platform: 1 }, { tag: "dark", platform: 2 }]
        }
        function test_lampRedIsSharedByItsThreeColours(data) {
            forceScheme(data.platform)
            const style = VtlCommonUi.Style
            compareColour(style.commonCheckboxClickColor, style.colorGroup.lampRed, "check box")
            compareColour(style.errorStatusColor, style.colorGroup.lampRed, "error")
            compareColour(style.joystickMenuBorderColor, style.colorGroup.lampRed, "menu border")
        }

        function test_paletteGroups_data() {
            return [
                { tag: "light inactive text", palette: "lightPalette", group: "inactive", role: "text", value: "#000000" },
                { tag: "light inactive highlight", palette: "lightPalette", group: "inactive", role: "highlight", value: "#8B8B8B" },
                { tag: "light disabled midlight", palette: "lightPalette", group: "disabled", role: "midlight", value: "#DADADA" },
                { tag: "light disabled windowText", palette: "lightPalette", group: "disabled", role: "windowText", value: "#ABABAB" },
                { tag: "light active toolTipBase", palette: "lightPalette", group: "active", role: "toolTipBase", value: "#FFFCDF" },
                { tag: "dark disabled mid", palette: "darkPalette", group: "disabled", role: "mid", value: "#282828" },
                { tag: "dark inactive highlight", palette: "darkPalette", group: "inactive", role: "highlight", value: "#838383" },
                { tag: "dark active shadow", palette: "darkPalette", group: "active", role: "shadow", value: "#C6C6C6" },
                { tag: "dark disabled linkVisited", palette: "darkPalette", group: "disabled", role: "linkVisited", value: "#6E558D" }
            ]
        }
        function test_paletteGroups(data) {
            compareColour(VtlCommonUi.Style[data.palette][data.group][data.role], data.value, data.tag)
        }

        function test_fixedValues() {
            const style = VtlCommonUi.Style
            compare(style.commonLabelPixelSize, 14)
            compare(style.pageLabelPixelSize, 12)
            compare(style.indicatorPixelSize, 10)
            compare(style.settingTextPixelSize, 20)
            compare(style.pageTitleFontFamaly, "Segoe UI")
            compare(style.pageTitlePixelSize, 14)
            compare(style.tableTextPixelSize, 12)
            compare(style.settingPageTitlePixelSize, 16)
            compare(style.abonentCellWidth, 350)
            compare(style.itemMinHeight, 150)
            compare(style.itemMaxHeight, 150)
            compare(style.showSlotBorder, true)
        }

        function test_areaSizes() {
            compare(VtlCommonUi.Style.AreaWidth.KV514, 1600)
            compare(VtlCommonUi.Style.AreaHeight.KV514, 379)
            compare(VtlCommonUi.Style.AreaWidth.KV550W, 1582)
            compare(VtlCommonUi.Style.AreaHeight.KV550W, 319)
            compare(VtlCommonUi.Style.AreaWidth.KV518, 540)
            compare(VtlCommonUi.Style.AreaHeight.KV534, 334)
            compare(VtlCommonUi.Style.AreaWidth.KV516, undefined)
        }
    }
}
