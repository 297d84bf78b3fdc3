import QtQuick
import QtQuick.Shapes

// The outline of a joystick's down segment: a key with rounded outer corners
// whose inner end narrows to a blunt tip at the top, pointing at the
// joystick's centre. Drawn from 0.5 so that the 1-unit stroke stays inside
// its 14 by 18 box. The joystick control replaces both colours with its
// segment button's.
ShapePath {
    strokeColor: "#ff8b8b8b"
    strokeWidth: 1
    capStyle: ShapePath.FlatCap
    joinStyle: ShapePath.MiterJoin
    miterLimit: 4
    fillColor: "#ffeeeeee"
    fillRule: ShapePath.WindingFill

    PathSvg {
        path: "M 0.5 15 L 0.5 7.12423 Q 0.5 6.1356 1.17616 5.41438 L 5.04262 1.29015 Q 5.78338 0.5 6.86646 0.5 L 7.13354 0.5 Q 8.21662 0.5 8.95738 1.29015 L 12.8238 5.41438 Q 13.5 6.13566 13.5 7.12423 L 13.5 15 Q 13.5 16.0355 12.7678 16.7678 Q 12.0355 17.5 11 17.5 L 3 17.5 Q 1.96447 17.5 1.23223 16.7678 Q 0.5 16.0355 0.5 15 "
    }
}
