import QtQuick
import QtTest

// Helpers the component tests share: items found by object name through the
// whole tree, colours compared from grabs, and signals counted.
TestCase {
    when: windowShown

    // Every item under `item` (depth first) whose objectName is `name`.
    function findAll(item, name) {
        const found = []
        const visit = function(node) {
            if (!node)
                return
            if (node.objectName === name)
                found.push(node)
            const kids = node.children || []
            for (let i = 0; i < kids.length; ++i)
                visit(kids[i])
        }
        visit(item)
        return found
    }

    function colourText(c) {
        return "rgba(" + Math.round(c.r * 255) + "," + Math.round(c.g * 255) + "," + Math.round(c.b * 255)
                + "," + Math.round(c.a * 255) + ")"
    }

    function near(a, b, tolerance) {
        const t = tolerance === undefined ? 2 : tolerance
        return Math.abs(a.r - b.r) * 255 <= t && Math.abs(a.g - b.g) * 255 <= t && Math.abs(a.b - b.b) * 255 <= t
    }

    // Compares the pixel (x, y) of an image grabbed from an item.
    function compareImagePixel(image, x, y, expected, what) {
        const want = Qt.tint(expected, "transparent")
        const got = image.pixel(x, y)
        verify(near(got, want), (what || "") + " at " + x + "," + y + ": " + colourText(got) + " is not "
               + colourText(want))
    }

    // Counts the emissions of `signalName` of `target` in the returned object.
    function counter(target, signalName) {
        const count = { value: 0, args: [] }
        target[signalName].connect(function() {
            count.value += 1
            count.args.push(Array.prototype.slice.call(arguments))
        })
        return count
    }
}
