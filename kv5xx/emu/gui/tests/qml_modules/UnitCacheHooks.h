#pragma once
// The compiled-unit lookups that the program's QML modules hand to the QML
// engine at start-up, captured for the tests.
//
// The engine keeps the lookups to itself, so this test program defines the
// engine's registration entry point itself: every registration passes on to
// the engine's own function unchanged, and the unit-cache hooks are noted on
// the way. The modules' registries register before main.

#include <QtQml/qqmlprivate.h>

#include <vector>

namespace EmuGuiTest {

const std::vector<QQmlPrivate::QmlUnitCacheLookupFunction>& UnitCacheLookups();

}  // namespace EmuGuiTest
