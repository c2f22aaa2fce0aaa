#pragma once
// The game's named key actions (the game's own 63, then any the client adds): every key or mouse
// button the player binds in the game-play screens leads through the "custom" key map to one of
// them. The game-play state dispatches each key it does not keep for itself with itself as the
// context; the key-binding editor and the user files bind keys to these names.
#include <cstdint>

// The size of the handler table: one more for each action added at its end.
constexpr int kKeyActionCount = 63;
// The name registered at the index (registration order), or null outside 0 to kKeyActionCount - 1.
const char* KeyActionName(int index);
// Whether the keyboard's auto-repeat of a held key acts again for the named action: true for the
// list steppers (rows and pages), false for every other action and for a name that is none.
bool KeyActionRepeats(const char* name);

// Creates the actions and registers each as an event action, in the order of the names. Runs
// once at start-up, before the polled actions and the binding sets are set up.
void RegisterKeyActions();
