#include "gui/key_map.h"

#include <algorithm>
#include <memory>

namespace {

std::map<std::string, std::unique_ptr<KEY_MAP>>& maps() {
  static std::map<std::string, std::unique_ptr<KEY_MAP>> m;
  return m;
}

std::vector<std::string>& polled() {
  static std::vector<std::string> p;
  return p;
}

KEY_HOOK g_hook = nullptr;

}  // namespace

void KEY_MAP::Bind(uint16_t code, const char* action, const char* text) {
  bindings_[code] = BINDING{action ? action : "", text ? text : ""};
}

void KEY_MAP::Unbind(uint16_t code) { bindings_.erase(code); }

const KEY_MAP::BINDING* KEY_MAP::Find(uint16_t code) const {
  // A chain of parents is walked at most as far as there are maps, so a loop cannot hang.
  const KEY_MAP* map = this;
  for (size_t steps = 0; map && steps <= maps().size(); ++steps, map = map->parent_) {
    auto it = map->bindings_.find(code);
    if (it != map->bindings_.end()) return &it->second;
  }
  return nullptr;
}

uint16_t KEY_MAP::FindCodeForAction(const char* action) const {
  if (!action) return 0;
  for (const auto& [code, binding] : bindings_)
    if (binding.action == action) return code;
  return 0;
}

KEY_MAP* FindKeyMap(const char* name) {
  if (!name) return nullptr;
  auto it = maps().find(name);
  return it == maps().end() ? nullptr : it->second.get();
}

KEY_MAP* CreateKeyMap(const char* name) {
  if (!name) return nullptr;
  auto& slot = maps()[name];
  if (!slot) slot = std::make_unique<KEY_MAP>(name);
  return slot.get();
}

void DeleteKeyMap(const char* name) {
  if (!name) return;
  auto it = maps().find(name);
  if (it == maps().end()) return;
  for (auto& [other_name, map] : maps())
    if (map->Parent() == it->second.get()) map->SetParent(nullptr);
  maps().erase(it);
}

void RegisterPolledKeyAction(const char* name) {
  if (!name) return;
  if (std::find(polled().begin(), polled().end(), name) == polled().end()) polled().push_back(name);
}

const std::vector<std::string>& PolledKeyActions() { return polled(); }

KEY_HOOK GetGlobalKeyHook() { return g_hook; }
void SetGlobalKeyHook(KEY_HOOK hook) { g_hook = hook; }
bool ClaimAllKeysHook(uint16_t) { return true; }
