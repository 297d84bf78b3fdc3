#pragma once
// The compiled-unit lookups that the program's QML modules hand to the QML
// engine at start-up, captured for the tests.
//
// The engine keeps the lookups to itself, so the library
// qml_unit_cache_hooks defines the engine's registration entry point in the
// test program that links it: every registration passes on to the engine's
// own function unchanged, and the unit-cache hooks are noted on the way. The
// modules' registries register before main.

#include <QtCore/QUrl>
#include <QtQml/qqmlprivate.h>

#include <vector>

namespace QmlTestSupport {

const std::vector<QQmlPrivate::QmlUnitCacheLookupFunction>& UnitCacheLookups();

// The units that the lookups give for `url`, one for each lookup that
// claims it (so more than one means two modules claim the same file).
std::vector<const QQmlPrivate::CachedQmlUnit*> UnitsFor(const QUrl& url);

}  // namespace QmlTestSupport
