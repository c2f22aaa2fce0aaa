#pragma once
// The object manager windows: the two tall PDA windows beside the control panel that list the
// player's objects. UI_JitterManager lists what the player carries (unbuilt jitters, weapons,
// armor, modifiers, gear and hoverboards), UI_BuildingManager his buildings and rovers in the
// current region. The base owns the object lists, the drop-down command menu for the shown list,
// the pop-up command list for a right-clicked object, and runs the commands through the
// simulation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "korvan_client/ui/panel_window.h"
#include "korvan_datatype/kv_reference.h"
#include "korvan_datatype/object_id.h"
#include "korvan_datatype/observable.h"

class BitmapButton;
class KorvanGuiList;
class KV_JITTER;
class MenuHeaderButton;
class PIXEL_MAP;
class UI_ObjectList;
class UI_ObjectManager;

// The panel that holds the manager windows, as they see it (the control panel implements it):
// the numbers are its control lists (0 buildings .. 6 jitters).
class MANAGER_OWNER {
 public:
  // A manager window going first is forgotten, so that the panel neither uses nor deletes it again.
  virtual void ForgetManager(UI_ObjectManager* manager) = 0;
  // Selects the row of the object waiting for its list's window to settle.
  virtual void SelectPendingObject() = 0;
  virtual void CloseList(int n, bool relayoutOnly) = 0;
  virtual void OpenList(int n, bool grow, bool collapse) = 0;
  // The toggle of list n is enabled (hide false) or disabled (hide true).
  virtual void ShowToggle(int n, bool hide) = 0;
  // The object becomes the ready item; with announce the player hears and reads that it is.
  virtual void SetCurrentObject(const KV_REFERENCE& object, bool announce) = 0;
  // The lists of the player's own objects are read again from what he carries.
  virtual void RefreshPlayer() = 0;

 protected:
  ~MANAGER_OWNER() = default;
};

// The filter group of a building kind: 1 wells and silos, 2 walls, 3 defensive buildings, 4 the
// rest.
int BuildingFilterGroup(uint8_t building_kind);

class UI_ObjectManager : public PanelWindow {
 public:
  static constexpr int kMaxLists = 7;
  static constexpr int kMaxEntries = 20;
  static constexpr intptr_t kPopupCommand = 20;
  static constexpr intptr_t kMenuCommand = 21;

  // The command codes of the pop-up and the menu (0 is a separator).
  enum : int32_t {
    kBuild = 1,
    kCeaseFire = 2,
    kCeaseRepair = 3,
    kCenterView = 4,
    kDefendFlank = 5,
    kDismantle = 6,
    kDismantleSelected = 7,
    kFlank = 8,
    kHoldPosition = 9,
    kJettison = 10,
    kJettisonSelected = 11,
    kPatrol = 12,
    kRegroup = 13,
    kRelocate = 14,
    kReorder = 15,
    kRepair = 16,
    kRetreat = 17,
    kSelectAll = 18,
    kSentry = 19,
    kSortie = 20,
    kStow = 21,
    kStowSelected = 22,
    kAttack = 23,
    kDeploy = 24,
  };
  // A pop-up entry: the label and its command code; "Siphon" carries the code of "Deploy".
  struct ENTRY {
    std::string label;
    int32_t code;
  };

  UI_ObjectManager(MANAGER_OWNER* control_panel, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener,
                   int list_count);
  ~UI_ObjectManager() override;

  // The list of that index, or none outside 0 .. list count - 1.
  UI_ObjectList* GetItem(int i) const;
  int ListCount() const { return list_count_; }
  // Fills the pop-up for the object (several: more than one object is meant) and opens it at the
  // pointer; a class without commands leaves it closed and the current object as it was.
  void SetCommandsForObject(const KV_REFERENCE& object, bool several);
  // Runs a command of the pop-up or the menu on the current object.
  void ExecuteCommand(int32_t code);
  // The command menu and the row's pop-up close (the list goes, or the screen is covered).
  void CloseMenus();
  // When disabling, the open menu closes; the menu header follows.
  void ShowCommandBar(bool enable);
  // Slides the window to the rectangle (a height of 0 or less becomes 2).
  void SetListArea(const RECT& target, bool select_on_arrival);
  // Every frame, on the screen: the window and its shown list, above the 3D view.
  void DrawTitle(DRAW_PORT* port);

  // The control list (0 buildings, 1 rovers, 2 weapons, 3 armor, 4 gear, 5 modifiers, 6 jitters)
  // whose items the window shows; -1 none.
  virtual void ShowList(int control_list) = 0;
  virtual int ControlListOf(int own_list) const { return own_list < 0 ? -1 : -1; }
  virtual void UpdateMenu(int own_list) = 0;
  virtual void AttachSources() = 0;
  virtual void Rebuild() {}
  virtual void RefreshMarks() {}

  int32_t HandleEvent(WIDGET_EVENT* event) override;
  void OnTICK(WIDGET_EVENT* event) override;
  void OnCaptureLost() override;
  void SetFrame(const RECT& rect) override;
  void Draw(DRAW_PORT* port, RECT rect) override;

  const std::vector<ENTRY>& PopupEntries() const { return popup_entries_; }
  const std::vector<ENTRY>& MenuEntries() const { return menu_entries_; }
  const KV_OBJECT_ID& CurrentObject() const { return current_object_; }
  int CurrentList() const { return current_list_; }
  KorvanGuiList* Popup() const { return popup_; }
  KorvanGuiList* Menu() const { return menu_; }
  MenuHeaderButton* MenuHeader() const { return menu_header_; }
  bool IsSliding() const { return sliding_; }
  // Sliding shut: its list closes when the window arrives.
  bool IsClosing() const { return sliding_ && select_on_arrival_; }
  // The slide ends where the window stands, closing nothing.
  void StopSlide();
  BitmapButton* CloseButton(int n) const { return n >= 0 && n < kMaxLists ? close_buttons_[n] : nullptr; }

 protected:
  // The menu takes the entries and its place at (95, 44) of the window, kept inside the top-level
  // window.
  void SetMenu(const std::vector<ENTRY>& entries);
  void OpenPopupAtPointer();
  void HandleDismantle();
  // The control panel reads the player's own lists again.
  void RefreshPlayer();
  void Stow();
  void Jettison();
  void StowSelected();
  void JettisonSelected();
  virtual void DismantleSelected();
  void EndSlide();
  // No list is shown; CloseMenus.
  void ForgetList();
  // The row's pop-up closes, its object no longer current.
  void ClosePopup();
  // The control panel's toggle of an own list follows whether the list has rows.
  void ReportContents(int own_list);
  // Only the "Close List" button of the shown control list is visible, and selected.
  void ShowCloseButton(int control_list);

  MANAGER_OWNER* control_panel_;
  UI_ObjectList* lists_[kMaxLists] = {};
  int list_count_;
  UI_ObjectList* right_clicked_ = nullptr;
  int current_list_ = -1;
  int title_row_ = 0;
  RECT target_{};
  bool select_on_arrival_ = false;
  bool sliding_ = false;
  std::vector<ENTRY> popup_entries_;
  std::vector<ENTRY> menu_entries_;
  std::unique_ptr<PIXEL_MAP> art_[4];
  KorvanGuiList* popup_ = nullptr;
  KorvanGuiList* menu_ = nullptr;
  MenuHeaderButton* menu_header_ = nullptr;
  BitmapButton* close_buttons_[kMaxLists] = {};
  KV_OBJECT_ID current_object_;
  CommandBinding rebuild_binding_;
  CommandBinding mark_binding_;
};

class UI_JitterManager : public UI_ObjectManager {
 public:
  UI_JitterManager(MANAGER_OWNER* control_panel, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener);

  void ShowList(int control_list) override;
  int ControlListOf(int own_list) const override;
  void UpdateMenu(int own_list) override;
  void AttachSources() override;
  void Rebuild() override;
  void RefreshMarks() override;
  void AddObject(KV_JITTER* object, bool ready);
  void RemoveObject(KV_JITTER* object);
  // The own list of an object: by class when built, list 0 when not.
  static int ListOf(KV_JITTER* object);
};

class UI_BuildingManager : public UI_ObjectManager {
 public:
  static constexpr intptr_t kFilterCommand = 40;

  UI_BuildingManager(MANAGER_OWNER* control_panel, CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener);

  void ShowList(int control_list) override;
  int ControlListOf(int own_list) const override;
  void UpdateMenu(int own_list) override;
  void AttachSources() override;
  void Rebuild() override;
  void RefreshMarks() override;
  void UpdateFilterButtons();
  // The filter of a building's group is chosen (the others deselected) unless it is already.
  void SelectFilterFor(const KV_REFERENCE& object);
  int32_t HandleEvent(WIDGET_EVENT* event) override;
  BitmapButton* FilterButton(int i) const { return i >= 0 && i < 5 ? filters_[i] : nullptr; }

 protected:
  void DismantleSelected() override;

 private:
  std::unique_ptr<PIXEL_MAP> filter_art_;
  BitmapButton* filters_[5] = {};
};
