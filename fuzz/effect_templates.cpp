// Effect templates are property sets that the game's scripts define: any set of templates makes
// effects or is refused, and no set can exhaust memory or stall a frame, whatever its spawn lists
// and emitters name. The input's lines define the templates "f0" to "f7" in order (each line a
// Tcl list of {key value} pairs); effects of "f0" and "f1" are asked for an owner actor and of
// "f2" for none, then the effects are updated for a few frames 100 ms apart, those of the owner
// killed with it and the owner deleted, the rest left to end (a ribbon's tail runs on after its
// owner is gone), then all killed and purged. No display exists: textures and meshes are looked
// for through the engine's file callbacks and found nowhere.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ge_engine.h"
#include "input_lines.h"
#include "korvan_scene/fx.h"
#include "korvan_scene/object.h"
#include "korvan_scene/tick.h"
#include "korvan_shared/property_set.h"

namespace {
uint32_t now_ms = 1000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  geInitialize(nullptr);
  SetSceneTickSource([] { return now_ms; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = InputLines(data, size);
  PROPERTY_SET::EmptyAll();
  for (size_t i = 0; i < lines.size() && i < 8; ++i) {
    const std::string name = "f" + std::to_string(i);
    bool valid = false;
    SetPropertiesFromList(nullptr, FindOrCreatePropertySet(name.c_str()), lines[i].c_str(), &valid);
  }
  now_ms = 1000;
  FX_MANAGER manager;
  const float at[3] = {10, 20, 30};
  auto* owner = new ACTOR();
  for (const char* name : {"f0", "f1"}) manager.CreateFx(name, at, nullptr, owner);
  manager.CreateFx("f2", at, nullptr, nullptr);
  auto frames = [&manager](int count) {
    for (int frame = 0; frame < count; ++frame) {
      now_ms += 100;
      manager.UpdateAndRender(nullptr);
    }
  };
  frames(8);
  manager.KillFxOfOwner(owner);
  delete owner;
  frames(8);
  for (CFx* fx = manager.First(); fx; fx = fx->mNext) fx->Kill();
  now_ms += 100;
  manager.UpdateAndRender(nullptr);
  manager.Purge();
  return 0;
}
