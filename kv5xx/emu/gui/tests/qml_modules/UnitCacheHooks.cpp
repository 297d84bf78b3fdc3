/*
 * Defines qmlregister ahead of the QML engine's own, so registrations land here first, have their
 * unit-cache lookups noted in one shared list and then go on to the engine's function.
 */
#include "UnitCacheHooks.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace EmuGuiTest {
namespace {

// Built on first use, because registrations arrive during static initialisation, when a
// namespace-scope vector might not be constructed yet.
std::vector<QQmlPrivate::QmlUnitCacheLookupFunction>& Lookups() {
  static std::vector<QQmlPrivate::QmlUnitCacheLookupFunction> lookups;
  return lookups;
}

}  // namespace

const std::vector<QQmlPrivate::QmlUnitCacheLookupFunction>& UnitCacheLookups() { return Lookups(); }

}  // namespace EmuGuiTest

namespace QQmlPrivate {

int qmlregister(RegistrationType type, void* data) {
  using Register = int (*)(RegistrationType, void*);
  // RTLD_NEXT skips this definition; a plain lookup could find it again and recurse.
  static const Register engineRegister =
      reinterpret_cast<Register>(dlsym(RTLD_NEXT, "_ZN11QQmlPrivate11qmlregisterENS_16RegistrationTypeEPv"));
  if (engineRegister == nullptr) {
    std::fprintf(stderr, "the QML engine's registration function was not found\n");
    std::abort();
  }
  if (type == QmlUnitCacheHookRegistration) {
    EmuGuiTest::Lookups().push_back(static_cast<RegisterQmlUnitCacheHook*>(data)->lookupCachedQmlUnit);
  }
  return engineRegister(type, data);
}

}  // namespace QQmlPrivate
