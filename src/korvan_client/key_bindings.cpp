/*
 * Registers the polled key actions, gives the user a key map of their own, and answers whether a
 * key belongs to a polled action. The hook reads only the map "custom", so until that map exists
 * it claims no key.
 */
#include "korvan_client/key_bindings.h"

#include <cstring>

#include "gui/key_map.h"

const char* const kPolledActions[21] = {
    "AltMoveForward", "AltMoveBackward", "AltTurnRight", "AltTurnLeft", "AltStrafeRight", "AltStrafeLeft",
    "MoveForward",    "MoveBackward",    "TurnRight",    "TurnLeft",    "StrafeRight",    "StrafeLeft",
    "LookUp",         "LookDown",        "ZoomIn",       "ZoomOut",     "Jump",           "NCDown",
    "MouseLook",      "AttackModeToggle", "Zoom",
};

void KV_RegisterPolledActions() {
  for (const char* action : kPolledActions) RegisterPolledKeyAction(action);
}

void KV_EnsureCustomBindings() {
  // An existing "custom" is left as it is, so the user's own bindings are not overwritten.
  if (!FindKeyMap("custom")) KEY_BINDINGS::CopySet("default", "custom");
}

bool MovementKeyHook(uint16_t key_code) {
  KEY_MAP* custom = FindKeyMap("custom");
  if (!custom) return false;
  // Every key bound to the action counts, not only its first: movement is often on two keys.
  for (const char* action : kPolledActions) {
    const KEY_MAP::SLOTS* slots = custom->FindBindingForAction(action);
    if (!slots) continue;
    // Code 0 marks an unused slot, so a key code of 0 never matches one.
    for (uint16_t code : *slots)
      if (code != 0 && code == key_code) return true;
  }
  return false;
}

void KEY_BINDINGS::CopySet(const char* from, const char* to) {
  KEY_MAP* source = FindKeyMap(from);
  KEY_MAP* target = FindKeyMap(to);
  if (!target) target = CreateKeyMap(to);
  // When the source map is missing, the target has still been created above, but nothing is copied
  // into it.
  if (source && target) target->CopyFrom(*source);
}

std::string KEY_BINDINGS::GetDisplayName(const char* action) {
  if (action && std::strcmp(action, "SendBoundMessage") == 0) return "Chat Script";
  return std::string();
}

std::string KEY_BINDINGS::GetReservedLabel(const char*) { return std::string(); }
