/*
 * One function-local map, created on first use, serves all three calls; a null name finds nothing
 * and registers nothing.
 */
#include "shared_kernel/named_object_registry.h"

#include <map>
#include <string>

namespace {
std::map<std::string, REF_HANDLE<REF_COUNTED>>& entries() {
  // Entries are released at process exit, deleting what nothing else holds.
  static std::map<std::string, REF_HANDLE<REF_COUNTED>> map;
  return map;
}
}  // namespace

REF_HANDLE<REF_COUNTED> NAMED_OBJECT_REGISTRY::Find(const char* name) {
  if (!name) return {};
  auto it = entries().find(name);
  if (it == entries().end()) return {};
  return it->second;
}

void NAMED_OBJECT_REGISTRY::Register(const char* name, REF_HANDLE<REF_COUNTED> object) {
  if (!name) return;
  // Indexing creates the entry for a new name, so even an empty handle makes HasEntry true from
  // here on.
  entries()[name].Assign(object.Get());
}

bool NAMED_OBJECT_REGISTRY::HasEntry(const char* name) { return name && entries().count(name) != 0; }
