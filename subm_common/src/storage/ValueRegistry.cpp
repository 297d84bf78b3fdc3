// The process-wide registry of value types. It is made by the first
// registration and never destroyed, so registrations and removals from static
// initialisers and exit handlers of any translation unit find it alive.

#include <map>

#include "storage/StorageValue.h"

namespace Storage {
namespace {

using Registry = std::map<std::wstring, ValueFactory>;

// Constant-initialised (null) before any static initialiser runs.
Registry* g_registry = nullptr;

}  // namespace

void RegisterValueType(const wchar_t* typeId, ValueFactory factory) {
  if (!typeId) return;
  if (!g_registry) g_registry = new Registry();
  (*g_registry)[typeId] = std::move(factory);
}

void UnregisterValueType(const wchar_t* typeId) {
  if (!typeId || !g_registry) return;
  g_registry->erase(typeId);
}

std::unique_ptr<ValueBase> CreateValue(const wchar_t* typeId) {
  if (!typeId || !g_registry) return nullptr;
  auto it = g_registry->find(typeId);
  if (it == g_registry->end() || !it->second) return nullptr;
  return std::unique_ptr<ValueBase>(it->second());
}

}  // namespace Storage
