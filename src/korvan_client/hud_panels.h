#pragma once
// The head-up panels of the game-play screen as far as the game-play state needs them so far:
// the mode panel (which keeps the current view mode), the control panel, the button panel, the
// newbie-help button, the radar, the world map window and the playfield widget. Each is a widget
// of the HUD window in its rectangle; their buttons, lists and drawing are not here yet, so the
// operations the state calls on them change nothing but the values they keep.
#include <cstdint>

#include "gui/container_widget.h"

class DRAW_PORT;
class PIXEL_MAP;

// The row of view-mode buttons; it keeps the process-wide current view mode.
class ModePanel : public CONTAINER_WIDGET {
 public:
  using CONTAINER_WIDGET::CONTAINER_WIDGET;
  // Stores the mode as the current view mode.
  void SetMode(int mode) { view_mode = mode; }
  // The current view mode, -1 until the first is set.
  static inline int view_mode = -1;
};

class ControlPanel : public CONTAINER_WIDGET {
 public:
  using CONTAINER_WIDGET::CONTAINER_WIDGET;
  void OnViewModeChanged(int mode) { view_mode_ = mode; }
  // Closes the open item list; -99 selects none.
  void CloseList(int selection) { list_selection_ = selection; }
  void RepaintLists() {}
  void RefreshManagers() {}
  void ClearReadyItem() {}
  bool AnyCommandPopupOpen() const { return false; }
  void DrawOverlay(DRAW_PORT*) {}
  int GetViewMode() const { return view_mode_; }
  int GetListSelection() const { return list_selection_; }

 private:
  int view_mode_ = -1;
  int list_selection_ = -99;
};

class ButtonPanel : public CONTAINER_WIDGET {
 public:
  using CONTAINER_WIDGET::CONTAINER_WIDGET;
  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }

 private:
  bool active_ = false;
};

class NewbieHelpButton : public CONTAINER_WIDGET {
 public:
  using CONTAINER_WIDGET::CONTAINER_WIDGET;
};

namespace NEWBIE_HELP {
// Whether the newbie help is wanted; not until the help button's setting is read.
inline bool IsWanted() { return false; }
}  // namespace NEWBIE_HELP

// The world map window: a hidden widget of the HUD in its rectangle.
class WorldView : public CONTAINER_WIDGET {
 public:
  using CONTAINER_WIDGET::CONTAINER_WIDGET;
};
