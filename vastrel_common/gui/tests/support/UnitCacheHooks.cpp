/*
 * Puts a function of the same name in front of the QML engine's qmlregister, notes the lookup of
 * each unit-cache hook in one shared list for the tests to query, and hands the call on to the
 * engine.
 */
#include "UnitCacheHooks.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace QmlTestSupport {
namespace {

// A static inside the function is built at its first use, so registrations made before main find
// the list ready whatever order the program's globals are initialised in.
std::vector<QQmlPrivate::QmlUnitCacheLookupFunction>& Lookups() {
  static std::vector<QQmlPrivate::QmlUnitCacheLookupFunction> lookups;
  return lookups;
}

}  // namespace

const std::vector<QQmlPrivate::QmlUnitCacheLookupFunction>& UnitCacheLookups() { return Lookups(); }

std::vector<const QQmlPrivate::CachedQmlUnit*> UnitsFor(const QUrl& url) {
  std::vector<const QQmlPrivate::CachedQmlUnit*> units;
  for (auto lookup : Lookups()) {
    if (const QQmlPrivate::CachedQmlUnit* unit = lookup(url)) units.push_back(unit);
  }
  return units;
}

}  // namespace QmlTestSupport

namespace QQmlPrivate {

int qmlregister(RegistrationType type, void* data) {
  using Register = int (*)(RegistrationType, void*);
  // RTLD_NEXT searches the libraries after this one; an ordinary call would come back to this
  // function without end.
  static const Register engineRegister =
      reinterpret_cast<Register>(dlsym(RTLD_NEXT, "_ZN11QQmlPrivate11qmlregisterENS_16RegistrationTypeEPv"));
  if (engineRegister == nullptr) {
    std::fprintf(stderr, "the QML engine's registration function was not found\n");
    std::abort();
  }
  if (type == QmlUnitCacheHookRegistration) {
    QmlTestSupport::Lookups().push_back(static_cast<RegisterQmlUnitCacheHook*>(data)->lookupCachedQmlUnit);
  }
  return engineRegister(type, data);
}

}  // namespace QQmlPrivate
