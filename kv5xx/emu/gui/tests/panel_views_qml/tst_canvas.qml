import QtQuick
import QtTest
import vastrel_common.gui as VtlCommonUi
import "../../../../../vastrel_common/gui/tests/panel_qml"

// The screen canvas fed by the panel bridge's screen signals, read back
// from grabs: bits to pixels, the scale, device and screen filters, clears,
// clipping; and its slots under real mouse events and drops.
Item {
    id: root
    width: 800
    height: 400

    Component {
        id: canvasMaker
        VtlCommonUi.ScreenCanvas {
            x: 10
            y: 10
            bridgeObj: panelBridge
            deviceObj: panelBridge
        }
    }

    // What a drag brings to a slot: the list of objects it carries.
    Component {
        id: dragSourceMaker
        Item {
            width: 2
            height: 2
            property var draggedObjects: []
        }
    }

    SignalSpy {
        id: contextSpy
        signalName: "contextMenuCall"
    }
    SignalSpy {
        id: dropSpy
        signalName: "dropObjAction"
    }

    PanelTestCase {
        id: test
        name: "ScreenCanvas"

        readonly property color lit: "lightgray"
        readonly property color dark: "black"

        function init() {
            forceScheme(0)
            VtlCommonUi.Style.showSlotBorder = true
            mouseMove(root, 790, 390)
            contextSpy.clear()
            dropSpy.clear()
        }
        function cleanup() {
            mouseMove(root, 790, 390)
            VtlCommonUi.Style.showSlotBorder = true
            restoreScheme()
        }

        // A canvas that has made its first (dark) image and painted it.
        function make(props) {
            const canvas = createTemporaryObject(canvasMaker, root, props || {})
            verify(canvas !== null)
            tryVerify(() => canvas.pixelsData !== null, 5000, "the canvas makes its image")
            waitForPixel(canvas, 0, 0, dark, "first paint")
            return canvas
        }

        // Every column of a band lit: `w` × ceil(h / 8) bytes 0xFF.
        function allLit(w, h) {
            return new Array(w * Math.ceil(h / 8)).fill(255)
        }

        function litPixels(canvas) {
            const image = grabImage(canvas)
            const found = []
            for (let y = 0; y < canvas.height; ++y) {
                for (let x = 0; x < canvas.width; ++x) {
                    if (near(image.pixel(x, y), Qt.tint(lit, "transparent")))
                        found.push(x + "," + y)
                }
            }
            return found
        }

        function test_region_bits_to_pixels() {
            const canvas = make()
            panelBridge.sendRegion("", 0, 0, 0, 2, 8, [1, 128])
            waitForPixel(canvas, 0, 0, lit, "bit 0 of column 0")
            comparePixel(canvas, 1, 7, lit, "bit 7 of column 1")
            compare(litPixels(canvas), ["0,0", "1,7"])
            // A second band: position w × 1 + column holds rows 8 to 15.
            panelBridge.sendRegion("", 0, 0, 0, 3, 16, [0, 0, 0, 1, 0, 0x80])
            waitForPixel(canvas, 0, 8, lit, "bit 0 of band 1")
            compare(litPixels(canvas), ["0,8", "2,15"])
        }

        function test_scale_two_fills_the_surface() {
            const canvas = make({ width: 256, height: 64, screenScale: 2 })
            panelBridge.sendRegion("", 0, 0, 0, 128, 32, allLit(128, 32))
            waitForPixel(canvas, 255, 63, lit, "bottom right")
            compare(litPixels(canvas).length, 256 * 64)
        }

        function test_device_ids_data() {
            return [
                { tag: "empty id", deviceId: "", taken: true },
                { tag: "own id", deviceId: "Test ID", taken: true },
                { tag: "another id", deviceId: "Other ID", taken: false },
            ]
        }
        function test_device_ids(data) {
            const canvas = make()
            compare(canvas.deviceId, "Test ID")
            panelBridge.sendRegion(data.deviceId, 0, 4, 4, 1, 8, [255])
            // A marker region from the empty id, so the earlier one has
            // been painted when it shows.
            panelBridge.sendRegion("", 0, 20, 0, 1, 8, [1])
            waitForPixel(canvas, 20, 0, lit, "marker")
            comparePixel(canvas, 4, 4, data.taken ? lit : dark, "region")
        }

        function test_other_screen_ignored() {
            const canvas = make({ screenId: 2 })
            panelBridge.sendRegion("", 1, 4, 4, 1, 8, [255])
            panelBridge.sendRegion("", 2, 20, 0, 1, 8, [1])
            waitForPixel(canvas, 20, 0, lit, "marker")
            comparePixel(canvas, 4, 4, dark, "other screen's region")
        }

        function test_clear_by_screen() {
            const canvases = [make({ screenId: 0 }), make({ screenId: 3, x: 150 }), make({ screenId: 5, x: 290 })]
            for (const canvas of canvases)
                panelBridge.sendRegion("", canvas.screenId, 0, 0, 8, 8, allLit(8, 8))
            for (const canvas of canvases)
                waitForPixel(canvas, 7, 7, lit, "screen " + canvas.screenId)
            panelBridge.sendClear("Test ID", 3)
            waitForPixel(canvases[1], 7, 7, dark, "screen 3 cleared")
            comparePixel(canvases[0], 7, 7, lit, "screen 0 kept")
            comparePixel(canvases[2], 7, 7, lit, "screen 5 kept")
            panelBridge.sendClear("Other ID", -1)
            wait(50)
            comparePixel(canvases[0], 7, 7, lit, "another device's clear")
            panelBridge.sendClear("Test ID", -1)
            for (const canvas of canvases)
                waitForPixel(canvas, 7, 7, dark, "screen " + canvas.screenId + " cleared by -1")
        }

        function test_region_after_clear_before_paint_is_kept() {
            const canvas = make()
            panelBridge.sendRegion("", 0, 0, 0, 8, 8, allLit(8, 8))
            waitForPixel(canvas, 3, 3, lit, "before the clear")
            // No event is processed between the two: the paint comes later.
            panelBridge.sendClear("", 0)
            panelBridge.sendRegion("", 0, 0, 0, 2, 8, [1, 0])
            waitForPixel(canvas, 3, 3, dark, "cleared")
            comparePixel(canvas, 0, 0, lit, "region after the clear")
            compare(litPixels(canvas), ["0,0"])
        }

        function test_beyond_the_image_is_clipped_data() {
            return [
                { tag: "x 250", x: 250, y: 0, w: 8, h: 8, bytes: new Array(8).fill(1), lit: [] },
                { tag: "across the right edge", x: 124, y: 0, w: 8, h: 8, bytes: new Array(8).fill(1),
                  lit: ["124,0", "125,0", "126,0", "127,0"] },
                { tag: "left of the image", x: -2, y: 1, w: 4, h: 8, bytes: new Array(4).fill(1),
                  lit: ["0,1", "1,1"] },
                { tag: "below the image", x: 0, y: 62, w: 1, h: 16, bytes: [3, 255], lit: ["0,62", "0,63"] },
            ]
        }
        function test_beyond_the_image_is_clipped(data) {
            const canvas = make()
            panelBridge.sendRegion("", 0, data.x, data.y, data.w, data.h, data.bytes)
            // The whole image is shown, so that a pixel written anywhere
            // in it is seen.
            canvas.repaintWhole()
            panelBridge.sendRegion("", 0, 40, 40, 1, 8, [1])
            waitForPixel(canvas, 40, 40, lit, "marker")
            compare(litPixels(canvas).filter(p => p !== "40,40"), data.lit)
        }

        function slot(canvas, index) {
            const item = findChild(canvas, "slot" + index)
            verify(item !== null, "slot " + index)
            return item
        }

        function test_slot_hover_border() {
            const canvas = make()
            const first = slot(canvas, 0)
            // The middle of the slot's left border, and of the other's.
            const edge = first.mapToItem(canvas, 0, first.height / 2)
            const second = slot(canvas, 1)
            const otherEdge = second.mapToItem(canvas, 0, second.height / 2)
            comparePixel(canvas, edge.x, edge.y, dark, "border before the hover")
            mouseMove(first, first.width / 2, first.height / 2)
            waitForPixel(canvas, edge.x, edge.y, "white", "border under the pointer")
            comparePixel(canvas, otherEdge.x, otherEdge.y, dark, "the other slot's border")
            mouseMove(root, 790, 390)
            waitForPixel(canvas, edge.x, edge.y, dark, "border after the pointer left")
        }

        function test_slot_ids_data() {
            return [
                { tag: "screen 3", screenId: 3, screenRow: 0, ids: [6, 7] },
                { tag: "screen 3, row 1", screenId: 3, screenRow: 1, ids: [4, 5] },
                { tag: "screen 0", screenId: 0, screenRow: 0, ids: [0, 1] },
            ]
        }
        function test_slot_ids(data) {
            const canvas = make({ screenId: data.screenId, screenRow: data.screenRow })
            contextSpy.target = canvas
            for (let i = 0; i < 2; ++i) {
                const item = slot(canvas, i)
                mouseClick(item, item.width / 2, item.height / 2, Qt.RightButton)
            }
            compare(contextSpy.count, 2)
            compare(contextSpy.signalArguments[0][0], data.ids[0])
            compare(contextSpy.signalArguments[1][0], data.ids[1])
            // The point is global: the slot's centre on the screen.
            const centre = slot(canvas, 1).mapToGlobal(slot(canvas, 1).width / 2, slot(canvas, 1).height / 2)
            compare(Math.round(contextSpy.signalArguments[1][1].x), Math.round(centre.x))
            compare(Math.round(contextSpy.signalArguments[1][1].y), Math.round(centre.y))
            mouseClick(slot(canvas, 0), 5, 5, Qt.LeftButton)
            compare(contextSpy.count, 2, "a left click is no context call")
        }

        // A device object with the abonent interface the bridge lacks: a
        // KV530 whose control screen 4 has its free-channel slot on
        // joystick 18.
        function abonentDevice() {
            const slotObject = (id, title) => ({
                id: id,
                valid: true,
                getTitle: () => title,
                getTitleOrId: () => title,
                getSelfIcomAbonentObject: () => null
            })
            return {
                id: "Test ID",
                deviceType: VtlCommonUi.Enums.DeviceType.KV530,
                currentFreeChannelAbonentId: 42,
                getAbonentObject: () => ({
                    getChannelSlot: joystick => slotObject(joystick, "channel " + joystick),
                    getFreeChannelSlot: abonent => slotObject(abonent, "free channel " + abonent)
                })
            }
        }

        function test_slot_objects_data() {
            return [
                { tag: "control screen", screenId: 4, titles: ["channel 16", "channel 17", "free channel 42",
                                                                "channel 19"] },
                { tag: "other screen", screenId: 3, titles: ["channel 12", "channel 13", "channel 14",
                                                              "channel 15"] },
            ]
        }
        function test_slot_objects(data) {
            const canvas = make({ deviceObj: abonentDevice(), screenId: data.screenId, channels: 4 })
            const titles = []
            for (let i = 0; i < 4; ++i)
                titles.push(slot(canvas, i).objId)
            compare(titles, data.titles)
            compare(slot(canvas, 2).getObject().id, data.screenId === 4 ? 42 : 14)
        }

        // The panel bridge has no abonent interface: no slot objects.
        function test_slot_objects_without_abonent_interface() {
            const canvas = make({ screenId: 4, channels: 4 })
            compare(slot(canvas, 2).objId, "")
            compare(slot(canvas, 2).getObject(), undefined)
        }

        // Drags a source carrying `objects` onto the slot and drops it.
        function dropOn(target, objects) {
            const source = createTemporaryObject(dragSourceMaker, root, { draggedObjects: objects })
            const at = target.mapToItem(root, target.width / 2, target.height / 2)
            source.x = at.x
            source.y = at.y
            source.Drag.active = true
            source.Drag.drop()
            source.Drag.active = false
        }

        function test_slot_drops_data() {
            const one = { title: "one" }
            return [
                { tag: "one object", objects: [one], raised: true },
                { tag: "one empty slot object", objects: [undefined], raised: true },
                { tag: "two objects", objects: [one, { title: "two" }], raised: false },
                { tag: "no objects", objects: [], raised: false },
            ]
        }
        function test_slot_drops(data) {
            const canvas = make({ screenId: 3 })
            dropSpy.target = canvas
            dropOn(slot(canvas, 1), data.objects)
            compare(dropSpy.count, data.raised ? 1 : 0)
            if (data.raised) {
                compare(dropSpy.signalArguments[0][0], 7)
                compare(dropSpy.signalArguments[0][1].length, 1)
                compare(dropSpy.signalArguments[0][1][0], data.objects[0])
            }
        }

        function test_hidden_slots_do_nothing() {
            const canvas = make({ screenId: 3 })
            VtlCommonUi.Style.showSlotBorder = false
            contextSpy.target = canvas
            dropSpy.target = canvas
            const first = slot(canvas, 0)
            verify(!first.visible)
            mouseMove(canvas, first.width / 2, first.height / 2)
            wait(50)
            compare(litPixels(canvas), [])
            comparePixel(canvas, 0, canvas.height / 2, dark, "no hover border")
            mouseClick(canvas, first.width / 2, first.height / 2, Qt.RightButton)
            dropOn(first, [{ title: "one" }])
            compare(contextSpy.count, 0)
            compare(dropSpy.count, 0)
        }
    }
}
