#pragma once
// The meta-types of the interface enumerations (Enums.h), registered by
// name, so that a value of any of them passes between QML, QVariant and the
// native classes as its own type, whether or not a method of a singleton
// names it. Qt's generated module registration leaves them out; the
// library's start-up tables call this before main (EnumValueMaps.cpp).
//
// Thread affinity: any thread; registering again changes nothing.

namespace VastrelCommon {
namespace Ui {

void RegisterEnumMetaTypes();

}  // namespace Ui
}  // namespace VastrelCommon
