#pragma once
// The screens registered by name: start-up creates one object of each screen and registers it in
// the named-object registry, where every part of the client looks it up.

// Creates and registers the eleven screens, "GamePlayState" first and "LoadingSplash" last.
void RegisterGameStates();
// Empties the eleven screens' entries (each screen released once nothing else holds it; the names
// stay): the next RegisterGameStates makes every screen anew, as at start-up.
void UnregisterGameStates();

namespace STATES {
// The shutdown step of that name: the screens stay registered until the process ends; the
// splash lets its window and picture go.
void Release();
}  // namespace STATES
