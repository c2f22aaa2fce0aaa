#pragma once
// The head-up panels of the game-play screen as far as the game-play state needs them so far:
// the mode panel (which keeps the current view mode), the control panel, the button panel, the
// newbie-help button, the radar and the playfield widget (the world map window is world_view.h). Each is a widget
// of the HUD window in its rectangle; their buttons, lists and drawing are not here yet, so the
// operations the state calls on them change nothing but the values they keep.
#include <cstdint>

#include "gui/container_widget.h"
#include "korvan_client/button_panel.h"
#include "korvan_client/mode_panel.h"
#include "korvan_datatype/kv_reference.h"

class DRAW_PORT;
class PIXEL_MAP;

// The control panel: so far the owner of the ready-item slot (made with the panel, hidden) and
// the keeper of the open item list's number; its toggles and the object managers' lists are not
// here yet.
class ControlPanel : public CONTAINER_WIDGET {
 public:
  ControlPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~ControlPanel() override;
  void OnViewModeChanged(int mode) { view_mode_ = mode; }
  // Closes the list n (0 to 6) when it is open; -99 closes whichever is open. Other numbers are
  // ignored.
  void CloseList(int n) {
    list_selection_ = n;
    if (n == -99 || (n >= 0 && n < kLists && n == open_list_)) open_list_ = -1;
  }
  // Opens the list n (0 to 6: buildings, rovers, weapons, armor, gear, modifiers, jitters), closing
  // another open one; the open list itself is closed only with closeIfOpen. -99 and -98 step to
  // the previous and next list that holds rows: none does until the object lists exist, so they
  // change nothing. Other numbers are ignored.
  void ToggleList(int n, bool closeIfOpen) {
    if (n < 0 || n >= kLists) return;
    if (n == open_list_) {
      if (closeIfOpen) open_list_ = -1;
      return;
    }
    open_list_ = n;
  }
  static constexpr int kLists = 7;
  int GetOpenList() const { return open_list_; }
  void RepaintLists() {}
  void RefreshManagers() {}
  // The object becomes the ready item (ReadyItemSlot::SetItem by its id).
  void SetCurrentObject(const KV_REFERENCE& object, bool announce);
  void ClearReadyItem();
  bool AnyCommandPopupOpen() const { return false; }
  // Every frame: the ready item's icon in its slot.
  void DrawOverlay(DRAW_PORT* port);
  // 'acti' from an item slot of a list readies its object; 'dact' clears the ready item.
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  int GetViewMode() const { return view_mode_; }
  int GetListSelection() const { return list_selection_; }

 private:
  int view_mode_ = -1;
  int list_selection_ = -99;
  int open_list_ = -1;
};

