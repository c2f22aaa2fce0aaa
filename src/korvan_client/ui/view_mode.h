#pragma once
// The game-play screen's view modes, and the one the mode panel last selected. Panels below the
// game-play screen read the current mode from here, never from the screen or its mode panel.

// The view modes.
enum : int {
  kViewFirstPerson = 200,
  kViewCamp = 201,
  kViewWorldMap = 202,
  kViewInventory = 203,
  kViewMarket = 204,
  kViewHelp = 205,
  kViewFirstPersonHelp = 206,
};

// The current view mode, -1 until the first is set.
inline int current_view_mode = -1;
