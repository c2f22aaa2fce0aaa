#pragma once
// The head-up panels of the game-play screen that the game-play state reaches through this
// header: the control panel (below), the button panel and the mode panel (the world map window is
// world_view.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/container_widget.h"
#include "gui/framed_dialog.h"
#include "korvan_client/gameplay/hud/button_panel.h"
#include "korvan_client/gameplay/hud/mode_panel.h"
#include "korvan_client/objects/object_manager.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_id.h"

class BitmapButton;
class DRAW_PORT;
class PIXEL_MAP;
class UI_BuildingManager;
class UI_JitterManager;
class UI_ObjectList;
class UI_ObjectManager;

// The control panel: the strip of the PDA above the comm panel on the right, with seven toggles
// that open the player's object lists (0 buildings, 1 rovers, 2 weapons, 3 armor, 4 gear,
// 5 modifiers, 6 jitters) in the two object manager windows. It keeps the toggles in step with the
// view mode and the lists' contents, answers the list keys, draws the ready item and the labels
// of the selected rovers every frame, and owns the ready-item slot.
class ControlPanel : public FramedDialog, public MANAGER_OWNER {
 public:
  static constexpr int kLists = 7;
  // The list keys' "previous list" and "next list".
  static constexpr int kPreviousList = -99;
  static constexpr int kNextList = -98;

  ControlPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  ~ControlPanel() override;

  // Opens list n (0 to 6), or the previous (-99) or next (-98) list whose toggle is enabled;
  // the open list itself is closed only with closeIfOpen. Other numbers, and disabled toggles,
  // change nothing.
  void ToggleList(int n, bool closeIfOpen);
  // Closes list n when it is the current one (relayoutOnly: only slides its window shut, the
  // window closes the list when it arrives); -99 does that for whichever list is open.
  void CloseList(int n, bool relayoutOnly = false) override;
  // Places the manager of list n, in front of every window (a list the player opens takes his
  // clicks, over a dialog opened before it too): at once in its open rectangle, growing from the
  // closed one (grow), or sliding shut (collapse).
  void OpenList(int n, bool grow, bool collapse) override;
  // The toggle of list n is enabled (hide false) or disabled (hide true); a disabled toggle's
  // open list closes.
  void ShowToggle(int n, bool hide) override;
  void OnViewModeChanged(int mode);
  // The list windows' menus and pop-ups close: a teleport covers the lists.
  void CloseMenus();
  // Opens the list of a rover or a building and selects the object's row, at once or once the
  // list's window has settled.
  void ShowObject(const KV_REFERENCE& object);
  void SelectPendingObject() override;
  void RepaintLists();
  // The selection was cleared: every list's rows lose their marks (a row stays marked only for
  // an object still selected) and the lists are repainted.
  void RefreshLists();
  // The unit groups changed: the building and rover lists re-order their rows by group and are
  // repainted.
  void RefreshItemPanel();
  void RefreshManagers();
  // Puts the panel in front of every other window of its owner, and its shown lists' windows (the
  // open one last) in front of it: the frame draws them over the views and the dialogs.
  void StackInFront();
  // The object becomes the ready item (ReadyItemSlot::SetItem by its id).
  void SetCurrentObject(const KV_REFERENCE& object, bool announce) override;
  // The jitter manager's lists, the player's own objects, are read again from his backpack and
  // ready items.
  void RefreshPlayer() override;
  void ClearReadyItem();
  // The open list's first selected weapon, modifier, armor or gear becomes the ready item.
  void ReadySelectedItem();
  KV_REFERENCE GetSelectedObject() const;
  // A showing command pop-up runs its highlighted entry; otherwise the open list's selected object
  // gets its command pop-up.
  void ExecuteCommand();
  // The row keys: the selection of the open list (or, with openIfNone and no list open, of the
  // rover list) moves one row; a showing command pop-up moves its highlight instead.
  void SelectRowAbove(bool openIfNone);
  void SelectRowBelow(bool openIfNone);
  // The unit key: the building or rover list's selection applied, stepping back a row when no
  // rover ends up selected.
  void CycleUnits();
  // 1 a page up, 0 a page down.
  void ScrollPage(int step);
  // The selected rows of the open list show their expanded record (on) or their short one.
  void SetRowsAlternate(bool on);
  void RefreshRoverList();
  bool AnyCommandPopupOpen() const;
  // Every frame: the panel's picture, the open list's window, the ready item, the local player's
  // "ready:" panel and the labels of the selected rovers.
  void DrawOverlay(DRAW_PORT* port);
  void Draw(DRAW_PORT* port, RECT rect) override;
  int32_t HandleEvent(WIDGET_EVENT* event) override;

  // The current list (0 to 6), -1 when none.
  int GetOpenList() const { return current_list_; }
  int GetViewMode() const { return view_mode_; }
  BitmapButton* GetToggle(int n) const { return n >= 0 && n < kLists ? toggles_[n] : nullptr; }
  UI_JitterManager* GetJitterManager() const { return jitter_manager_; }
  UI_BuildingManager* GetBuildingManager() const { return building_manager_; }
  UI_ObjectManager* GetOpenManager() const { return open_manager_; }
  UI_ObjectList* GetOpenListPanel() const { return open_list_; }
  // The manager and its own list that serve list n (none outside 0..6).
  UI_ObjectManager* ManagerOf(int n) const;
  UI_ObjectList* ListOf(int n) const;
  const KV_OBJECT_ID& GetPendingObject() const { return pending_; }
  // A manager window going before the panel (the HUD window takes its children down in its own
  // order) is forgotten, so that the panel neither uses nor deletes it again.
  void ForgetManager(UI_ObjectManager* manager) override;

  // The rectangles of the open list's window for a content height: open and shut.
  static RECT OpenRect(int32_t panel_y, int32_t content_height);
  static RECT ClosedRect(int32_t panel_y);
  // The label of a selected rover: "(3)name :" in group 3, "name:" without a group.
  static std::string RoverLabel(uint8_t group, const std::string& name);
  // Where the i-th label stands: six a column, upward from y 232, columns 43 apart.
  static POINT RoverLabelPlace(int index);

 private:
  // The cursor after a list key: the list's own cursor over its window, else the playfield's.
  void RefreshCursor();
  void StepRow(bool up, bool openIfNone);
  // The manager windows still there, the open one first.
  std::vector<UI_ObjectManager*> Managers() const;

  BitmapButton* toggles_[kLists] = {};
  UI_JitterManager* jitter_manager_ = nullptr;
  UI_BuildingManager* building_manager_ = nullptr;
  UI_ObjectManager* open_manager_ = nullptr;
  std::unique_ptr<PIXEL_MAP> strip_;
  std::unique_ptr<PIXEL_MAP> toggle_art_;
  UI_ObjectList* open_list_ = nullptr;
  int current_list_ = -1;
  KV_OBJECT_ID pending_;
  int view_mode_ = -1;
};

