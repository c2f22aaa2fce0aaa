// The scene reads Tcl lists from the prototypes that the game's scripts define: the "anims" list
// of {role file} pairs, the model list of level-of-detail files with distances, and the weapon
// model list. Any text loads what it names or is refused. The input's lines are, in order, the
// anims list, the model list and the weapon list. No display exists, so every file is looked for
// through the engine's file callbacks and found nowhere.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ge_engine.h"
#include "input_lines.h"
#include "korvan_scene/animation.h"
#include "korvan_scene/object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  geInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines = InputLines(data, size);
  lines.resize(3);
  ACTOR actor;
  ANIMATION animation(&actor, 1);
  animation.LoadAnims(lines[0].c_str());
  for (int32_t slot = -1; slot <= static_cast<int32_t>(animation.SlotCount()); ++slot) animation.Play(slot, 1, -1);
  actor.Load(lines[1].c_str(), nullptr);
  actor.SetWeaponModel(lines[2].c_str());
  KV_ConfinedAssetName(lines[1].c_str());
  return 0;
}
