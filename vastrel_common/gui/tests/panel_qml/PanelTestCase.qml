import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi

// The shared helpers of the panel tests: the platform scheme forced and
// restored, colours compared by value (also from grabs, within a small
// tolerance for the renderer's rounding) and the key signals logged.
TestCase {
    when: windowShown

    readonly property int longPressWait: 800

    // Forces the platform's colour scheme (0 unknown, 1 light, 2 dark) and
    // leaves the style's own scheme to its starting binding.
    function forceScheme(platform, assigned) {
        VtlCommonUi.Style.platformColorScheme = platform
        if (assigned !== undefined)
            VtlCommonUi.Style.colorScheme = assigned
    }

    // Gives the platform scheme and the style's scheme their bindings back.
    function restoreScheme() {
        VtlCommonUi.Style.platformColorScheme = Qt.binding(() => VtlCommonUi.ColorScheme.colorScheme)
        const style = VtlCommonUi.Style
        VtlCommonUi.Style.colorScheme = Qt.binding(() => style.platformColorScheme !== 0 ? style.platformColorScheme : 1)
    }

    function colourText(c) {
        return "rgba(" + Math.round(c.r * 255) + "," + Math.round(c.g * 255) + "," + Math.round(c.b * 255)
                + "," + Math.round(c.a * 255) + ")"
    }

    function compareColour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected),
               (what || "") + ": " + colourText(actual) + " is not " + colourText(Qt.tint(expected, "transparent")))
    }

    function near(a, b, tolerance) {
        const t = tolerance === undefined ? 2 : tolerance
        return Math.abs(a.r - b.r) * 255 <= t && Math.abs(a.g - b.g) * 255 <= t && Math.abs(a.b - b.b) * 255 <= t
    }

    // The colour at (x, y) of `item` as drawn.
    function pixel(item, x, y) {
        return grabImage(item).pixel(x, y)
    }

    function comparePixel(item, x, y, expected, what, tolerance) {
        const want = Qt.tint(expected, "transparent")
        const got = pixel(item, x, y)
        verify(near(got, want, tolerance), (what || "") + " at " + x + "," + y + ": " + colourText(got)
               + " is not " + colourText(want))
    }

    // Waits until the pixel shows `expected` (a repaint may follow later).
    function waitForPixel(item, x, y, expected, what) {
        const want = Qt.tint(expected, "transparent")
        tryVerify(() => near(pixel(item, x, y), want), 5000,
                  (what || "") + " at " + x + "," + y + ": " + colourText(pixel(item, x, y)) + " is not "
                  + colourText(want))
    }

    // Logs the _pressed, _released and _clicked signals of `key` as
    // "pressed", "released" and "clicked" into the returned array.
    function logKey(key) {
        const log = []
        key._pressed.connect(() => log.push("pressed"))
        key._released.connect(() => log.push("released"))
        key._clicked.connect(() => log.push("clicked"))
        return log
    }

    // Presses and waits past the long-press threshold; longRelease ends the
    // press with a time stamp that far after it.
    function longPress(item, x, y, button) {
        mouseMove(item, x, y)
        mouseClock.press(item, x, y, button)
        wait(longPressWait)
    }
    function longRelease(item, x, y, button) {
        mouseClock.release(item, x, y, button, longPressWait)
    }
    function doubleTap(item, x, y, button) {
        mouseMove(item, x, y)
        mouseClock.doubleTap(item, x, y, button)
    }
}
