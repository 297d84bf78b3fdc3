// Turns of a panel knob (VolumeControl) with real mouse drags, for Qt
// Quick Test cases: `test` is the TestCase whose mouse the drags use.
.pragma library

// The pixel at `degrees` (counter-clockwise from 3 o'clock) on a circle of
// 20 pixels round the knob's centre.
function at(knob, degrees) {
    const r = degrees * Math.PI / 180
    return Qt.point(Math.round(knob.width / 2 + 20 * Math.cos(r)), Math.round(knob.height / 2 - 20 * Math.sin(r)))
}

// The knob's value with its handle towards `point`: 0 at 240 degrees
// (bottom left), 1 at -60 (bottom right), growing clockwise.
function valueAt(knob, point) {
    let a = Math.atan2(knob.height / 2 - point.y, point.x - knob.width / 2)
    if (a < -Math.PI / 2)
        a += 2 * Math.PI
    return Math.min(1, Math.max(0, (4 * Math.PI / 3 - a) / (5 * Math.PI / 3)))
}

// A left-button drag through the points at `angles`, one move each. The
// knob is put at the start first, so that the press moves nothing.
function turn(test, knob, start, angles) {
    const p = at(knob, start)
    knob.value = valueAt(knob, p)
    test.mousePress(knob, p.x, p.y, Qt.LeftButton)
    for (const a of angles) {
        const q = at(knob, a)
        test.mouseMove(knob, q.x, q.y, -1, Qt.LeftButton)
    }
    const last = at(knob, angles[angles.length - 1])
    test.mouseRelease(knob, last.x, last.y, Qt.LeftButton)
}

// The angles of `steps` moves of 10 degrees from `from`, clockwise (the
// value rising) or not.
function moves(from, steps, clockwise) {
    return Array.from({ length: steps }, (_, i) => from + (clockwise ? -10 : 10) * (i + 1))
}
