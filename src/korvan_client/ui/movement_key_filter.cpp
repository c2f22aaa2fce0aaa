/*
 * Compares a key code with the codes of eleven listed actions, looking the key map up anew on each
 * call; when there is no such map, no key is claimed.
 */
#include "korvan_client/ui/movement_key_filter.h"

#include "gui/key_map.h"

bool MovementKeyFilter(uint16_t key_code) {
  const KEY_MAP* custom = FindKeyMap("custom");
  if (!custom) return false;
  static const char* const kActions[] = {"MoveForward", "MoveBackward", "AltMoveForward", "AltMoveBackward",
                                         "StrafeRight", "StrafeLeft",   "AltStrafeRight", "AltStrafeLeft",
                                         "ZoomIn",      "ZoomOut",      "Jump"};
  for (const char* action : kActions)
    if (custom->FindCodeForAction(action) == key_code) return true;
  return false;
}
