import QtQml

// Passes on every change signal of one property of an object, also one that
// carries an unchanged value (a setter that refuses a value still signals,
// so that its views read the old value back; a binding on the property
// sees no change then). An object or property without a change signal
// passes nothing on.
QtObject {
    id: notifier

    property var object: null
    property string propertyName: ""

    signal notified()

    // The object and the signal name connected now.
    property var connectedObject: null
    property string connectedSignal: ""

    function relay() { notifier.notified() }

    function changeSignal(target, name) {
        const changed = target && name !== "" ? target[name] : undefined
        return changed && typeof changed.connect === "function" ? changed : null
    }

    function disconnectAll() {
        const changed = changeSignal(connectedObject, connectedSignal)
        if (changed)
            changed.disconnect(relay)
        connectedObject = null
        connectedSignal = ""
    }

    function reconnect() {
        disconnectAll()
        const name = propertyName !== "" ? propertyName + "Changed" : ""
        const changed = changeSignal(object, name)
        if (changed) {
            changed.connect(relay)
            connectedObject = object
            connectedSignal = name
        }
    }

    onObjectChanged: reconnect()
    onPropertyNameChanged: reconnect()
    Component.onCompleted: reconnect()
    Component.onDestruction: disconnectAll()
}
