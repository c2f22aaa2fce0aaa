#pragma once
// The shell's polled key actions and the key-binding sets: "default", which the scripts bind,
// and "custom", the user's set, made from "default" when the user has none.
#include <cstdint>
#include <string>

// The 21 polled actions, in registration order.
extern const char* const kPolledActions[21];

void KV_RegisterPolledActions();
// When there is no map "custom", makes it a copy of "default".
void KV_EnsureCustomBindings();
// The key hook of text entry: claims the keys that "custom" binds to a polled action.
bool MovementKeyHook(uint16_t key_code);

namespace KEY_BINDINGS {
// Copies the binding set "from" into "to", creating "to" when absent.
void CopySet(const char* from, const char* to);
// The name the key-binding page shows for an action: "Chat Script" for "SendBoundMessage", else
// the description the scripts gave the action (empty text while none is given).
std::string GetDisplayName(const char* action);
// The key-column label of a reserved row (empty while the scripts gave none).
std::string GetReservedLabel(const char* action);
}  // namespace KEY_BINDINGS
