/*
 * Keeps text properties in linked lists, reached by set name through one registry. Set interns
 * both texts, so Get looks its key up once and then compares bare pointers along the list.
 * EmptyAll unhooks the lists and flags the sets, FindPropertySet hides flagged ones, and
 * FindOrCreatePropertySet clears the flag and returns the same object, so pointers held elsewhere
 * stay good. SetPropertiesFromList fills a set from a Tcl list.
 */
#include "korvan_shared/property_set.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared_kernel/string_set.h"
#include "shared_kernel/tcl_interp.h"

namespace {

// Together with std::equal_to<>, is_transparent lets find take a string_view without building a
// std::string.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
using SetRegistry = std::unordered_map<std::string, PROPERTY_SET*, NameHash, std::equal_to<>>;

// Built on first use and never destroyed: sets live until the process ends.
SetRegistry& NamedSets() {
  static SetRegistry* registry = new SetRegistry;
  return *registry;
}

}  // namespace

STRING_SET& PropertyStrings() {
  static STRING_SET* strings = new STRING_SET;
  return *strings;
}

void PROPERTY_SET::Set(const char* key, const char* value) {
  STRING_SET& strings = PropertyStrings();
  const char* k = strings.Add(key ? key : "");
  const char* v = strings.Add(value ? value : "");
  for (ENTRY* e = entries_; e; e = e->next) {
    if (e->key == k) {
      // Sets that share this list see the new value too.
      e->value = v;
      return;
    }
  }
  // A new key becomes the head of this set only; a set sharing the older list still starts at the
  // former head and does not see it.
  entries_ = new ENTRY{entries_, k, v};
}

void PROPERTY_SET::EmptyAll() {
  // The old lists, kept for the sets that share them.
  static std::vector<ENTRY*>* retired = new std::vector<ENTRY*>;
  for (auto& named : NamedSets()) {
    // The registry no longer reaches this list once the head is cleared, so it is noted here
    // first.
    if (named.second->entries_) retired->push_back(named.second->entries_);
    named.second->entries_ = nullptr;
    named.second->emptied_ = true;
  }
}

int PROPERTY_SET::GetInt(const char* key) {
  const char* value = Get(key);
  return value ? std::atoi(value) : 0;
}

int PROPERTY_SET::GetInt(PROPERTY_SET* set, const char* key) {
  const char* value = set ? set->Get(key) : nullptr;
  if (!value) return 0;
  errno = 0;
  const long number = std::strtol(value, nullptr, 10);
  // Numbers beyond int end at its limits: "99999999999" gives 2147483647.
  return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

bool PROPERTY_SET::GetBool(PROPERTY_SET* set, const char* key) {
  const char* value = set ? set->Get(key) : nullptr;
  return value && strcasecmp(value, "true") == 0;
}

int PROPERTY_SET::GetLevel(PROPERTY_SET* set) {
  const char* level = set ? set->Get("level") : nullptr;
  if (!level) return 403;
  if (strcasecmp(level, "low") == 0) return 400;
  if (strcasecmp(level, "med") == 0) return 401;
  if (strcasecmp(level, "high") == 0) return 402;
  return 403;
}

const char* PROPERTY_SET::Get(const char* key) {
  const char* k = PropertyStrings().Find(key);
  if (!k) return nullptr;  // never interned: in no set at all
  for (ENTRY* e = entries_; e; e = e->next)
    if (e->key == k) return e->value;
  return nullptr;
}

PROPERTY_SET* FindPropertySet(const char* name) {
  if (!name) return nullptr;
  SetRegistry& sets = NamedSets();
  auto found = sets.find(std::string_view(name));
  // A flagged set is still in the registry but counts as absent until it is defined again.
  return found == sets.end() || found->second->Emptied() ? nullptr : found->second;
}

PROPERTY_SET* FindOrCreatePropertySet(const char* name) {
  if (!name) return nullptr;
  SetRegistry& sets = NamedSets();
  if (auto found = sets.find(std::string_view(name)); found != sets.end()) {
    found->second->Restore();
    return found->second;
  }
  PROPERTY_SET* set = new PROPERTY_SET;
  NamedSets().emplace(name, set);
  return set;
}

int SetPropertiesFromList(Tcl_Interp* interp, PROPERTY_SET* set, const char* list, bool* list_valid) {
  tcl::ListWords elements(interp, list);
  *list_valid = elements.Ok();
  if (!elements.Ok()) return TCL_ERROR;
  int code = TCL_OK;
  std::string value;
  for (const char* element : elements) {
    tcl::ListWords words(interp, element);
    if (!words.Ok()) return TCL_ERROR;  // the elements after it are not applied
    if (words.Count() < 2) {
      // A short element is skipped and the rest still applied: {a 1} {b} {c 2 3} sets a to "1" and
      // c to "23", and the answer is TCL_ERROR.
      code = TCL_ERROR;
      continue;
    }
    value.clear();
    for (int w = 1; w < words.Count(); ++w) value += words[w];
    set->Set(words[0], value.c_str());
  }
  return code;
}

