/*
 * Puts seven list toggles on a strip of the HUD and shows one object list at a time in a sliding
 * window above it. Two manager windows hold the lists; the current list number, the open list and
 * the open manager are kept in step by the open and close methods. A released toggle sends an
 * event to the panel, which closes the old list, then picks and frames the new one. Selecting an
 * object in a list waits until its window has stopped sliding. The overlay pass adds manager
 * titles, the ready item and labels for the selected rovers.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/frame_ticker.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_manager.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/objects/ready_item.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/jitter.h"

namespace {

// The ready-item slot: at the left of the HUD, above the comm panel.
constexpr RECT kReadyItemSlot{4, 280, 45, 34};
// The object manager windows start shut at the top of the PDA's column.
constexpr int32_t kManagerX = 450;
constexpr int32_t kManagerY = 28;
constexpr int32_t kManagerWidth = 190;

constexpr const char* kTooltips[ControlPanel::kLists] = {
    "Toggle Building List Display", "Toggle Rover List Display",    "Toggle Weapon List Display",
    "Toggle Armor List Display",    "Toggle Gear List Display",     "Toggle Modifier List Display",
    "Toggle Jitter List Display"};
// The own list of each manager that serves a control list: the building manager's 0 and 1, the
// jitter manager's weapons 1, armor 2, gear 4, modifiers 3 and jitters 0.
constexpr int kOwnList[ControlPanel::kLists] = {0, 1, 1, 2, 4, 3, 0};

// These two are compared with the type part of an object id, to tell rovers and buildings from
// other objects.
constexpr uint16_t kRoverClass = 3;
constexpr uint16_t kBuildingClass = 2;
constexpr uint32_t kLabelColour = 0x30C596;

// A toggle of the panel: a press takes the pointer, a release over it flips the toggle and reports
// the new state (1 on, 0 off); an "on" toggle shows its pressed picture.
class PdaToggle : public BitmapButton {
 public:
  // The toggle number picks the column of the shared art, and rows 0, 56 and 84 within it give the
  // pictures. The panel is both parent and listener, and it recognises the sender by pointer.
  PdaToggle(ControlPanel* panel, int n, PIXEL_MAP* art)
      : BitmapButton(panel, *GetListButtonRect(n), art, Column(n, 0), Column(n, 0), Column(n, 84), Column(n, 84),
                     Column(n, 56), kTooltips[n], panel, n) {}

  void OnLBTD(WIDGET_EVENT* event) override { SetCapture(static_cast<intptr_t>(event->code)); }
  void OnDRAG(WIDGET_EVENT*) override {}
  void OnLBTU(WIDGET_EVENT* event) override {
    ReleaseCapture();
    // Letting go off the button cancels the press: the state stays and no event goes out.
    if (!(event->flags & kEventInside)) return;
    // The flip comes before the event, so the value sent is the new state.
    SetSelected(!IsSelected(), true);
    SendEvent(kEventVAL0, IsSelected() ? 1 : 0, kEventNotification);
  }

 private:
  static POINT Column(int n, int32_t row) { return POINT{GetListButtonArtOffset(n)->x, row}; }
};

void Click() { SimulationHooks().shell->PlayEffect(1); }

// The height of a list's laid-out rows.
int32_t ContentHeight(UI_ObjectList* list) {
  // With no list the height is 0, which still gives OpenRect a window of its 48 fixed pixels plus
  // 14.
  if (!list) return 0;
  const CONTAINER_WIDGET* content = list->GetContent();
  // The content's own top is subtracted, so the result is a height and not a position.
  return list->GetContentBottom() - (content ? content->GetFrame().y : 0);
}

// Rows without a main object are passed over. The answer is null when the id has no row, so
// callers must test it.
UI_ObjectPanel* RowOf(UI_ObjectList* list, const KV_OBJECT_ID& id) {
  if (!list) return nullptr;
  for (UI_ObjectPanel* panel : list->Panels())
    if (panel->GetMainObject() && panel->GetMainObject().GetId() == id) return panel;
  return nullptr;
}

// The avatar's "ready:" panel drawn on a draw port.
class PortReadyCanvas : public KV_AVATAR::READY_PANEL_CANVAS {
 public:
  // The port is borrowed, so this object must not outlive it.
  explicit PortReadyCanvas(DRAW_PORT* port) : port_(port) {}
  void WriteText(int32_t x, int32_t y, uint32_t colour, const char* text) override {
    port_->SetForeColor(colour);
    port_->MoveTo(x, y);
    port_->DrawString(text, static_cast<int32_t>(std::char_traits<char>::length(text)));
  }
  void DrawPicture(void* picture, int32_t x, int32_t y) override {
    // The cast from a void pointer is unchecked: the picture handed in must really be a
    // CRendererPixelMap.
    CANVAS::DrawImageAt(port_, static_cast<CRendererPixelMap*>(picture), POINT{x, y});
  }

 private:
  DRAW_PORT* port_;
};

}  // namespace

ControlPanel::ControlPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : FramedDialog(owner, nullptr, frame, listener, value, nullptr) {
  // These four acquisitions are paired with the four releases in the destructor; a new one here
  // needs its release there.
  LoadCategoryIcons();
  LoadStatIcons();
  LoadSmallItemIcons();
  AcquirePdaArt();
  // Art is loaded for the panel's own canvas when that is a renderer port, otherwise for the
  // screen's port.
  auto* port = dynamic_cast<CRendererDrawPort*>(GetCanvas());
  CRendererDrawPort* screen = port ? port : USER_INTERFACE::GetScreenDrawPort();
  strip_.reset(LoadAssetBitmap(screen, "art\\pda_top.bmp", varnel_art_flag != 0, true, 0));
  toggle_art_.reset(LoadAssetBitmap(screen, "art\\pda_buttons.bmp", varnel_art_flag != 0, true, 0));
  // The toggles keep a raw pointer to the shared art, so it is loaded first and must live longer
  // than they do. The destructor deletes the children in its body, before the member that owns the
  // art goes.
  for (int n = 0; n < kLists; ++n) toggles_[n] = new PdaToggle(this, n, toggle_art_.get());
  // Both managers share one column and are children of the panel's owner, not of the panel, so
  // they can reach above its frame.
  const RECT manager{kManagerX, kManagerY, kManagerWidth, frame.height};
  jitter_manager_ = new UI_JitterManager(this, owner, manager, this);
  building_manager_ = new UI_BuildingManager(this, owner, manager, this);
  for (UI_ObjectManager* m : {static_cast<UI_ObjectManager*>(jitter_manager_),
                              static_cast<UI_ObjectManager*>(building_manager_)}) {
    m->MoveAbove(this);
    m->SetVisible(false, false);
  }
  // No pointer is kept here. Later code asks GetReadyItemSlot each time and tests the answer for
  // null.
  new ReadyItemSlot(owner, kReadyItemSlot, this);
  InvalidateSelf();
}

ControlPanel::~ControlPanel() {
  // The windows and the slot are the HUD window's children; when the window has not taken them
  // down yet, they go now, before the art they draw with.
  delete GetReadyItemSlot();
  // A manager that was destroyed earlier must have been reported to ForgetManager, which nulls the
  // pointer and makes this delete do nothing.
  delete jitter_manager_;
  delete building_manager_;
  while (WIDGET* child = FrontChild()) delete child;
  ReleaseCategoryIcons();
  ReleaseStatIcons();
  ReleaseSmallItemIcons();
  ReleasePdaArt();
  SetVisible(false, false);
}

// Drops the panel's pointers to a manager without calling into it, so it can be used while the
// manager is being destroyed. The open list belongs to the open manager and is therefore dropped
// with it.
void ControlPanel::ForgetManager(UI_ObjectManager* manager) {
  if (!manager) return;
  if (open_manager_ == manager) {
    open_manager_ = nullptr;
    open_list_ = nullptr;
  }
  if (manager == jitter_manager_) jitter_manager_ = nullptr;
  if (manager == building_manager_) building_manager_ = nullptr;
}

std::vector<UI_ObjectManager*> ControlPanel::Managers() const {
  // The open one first: its pop-up is the one a key means when two are showing.
  std::vector<UI_ObjectManager*> managers;
  // With the jitter manager open the candidates are jitter, building, jitter; the test below
  // leaves jitter, building. Null pointers are skipped, so callers need no null check on the
  // entries.
  for (UI_ObjectManager* manager : {open_manager_, static_cast<UI_ObjectManager*>(building_manager_),
                                    static_cast<UI_ObjectManager*>(jitter_manager_)})
    if (manager && std::find(managers.begin(), managers.end(), manager) == managers.end()) managers.push_back(manager);
  return managers;
}

// Lists 0 and 1 live in the building manager, 2 to 6 in the jitter manager. The result is null for
// a number out of range and also after ForgetManager has dropped the manager.
UI_ObjectManager* ControlPanel::ManagerOf(int n) const {
  if (n < 0 || n >= kLists) return nullptr;
  if (n <= 1) return building_manager_;
  return jitter_manager_;
}

UI_ObjectList* ControlPanel::ListOf(int n) const {
  UI_ObjectManager* manager = ManagerOf(n);
  // The table is read only when ManagerOf gave a manager, which also proves that n is in range.
  return manager ? manager->GetItem(kOwnList[n]) : nullptr;
}

// The bottom edge stays at panel_y + 14 whatever the content. With panel_y 400 and content 200, t
// is 248 and the window runs from y 152 to 414.
RECT ControlPanel::OpenRect(int32_t panel_y, int32_t content_height) {
  int32_t t = content_height + 48;
  // Keeps the top edge from rising above y 96: with panel_y 400 and content 500, t drops from 548
  // to 304. A longer list has to scroll.
  if (t > panel_y - 96) t = panel_y - 96;
  // Keeps the height at 1 or more when the panel itself is near the top of the screen, that is,
  // with panel_y below 83.
  if (t < -13) t = -13;
  return RECT{kManagerX, panel_y - t, kManagerWidth, t + 14};
}

// Two pixels high, with the same bottom edge as OpenRect, so between shut and open just the top
// edge moves.
RECT ControlPanel::ClosedRect(int32_t panel_y) { return RECT{kManagerX, panel_y + 12, kManagerWidth, 2}; }

// Group 2 and name Ada give "(2)Ada :", group 0 gives "Ada:". The group is promoted to int, so it
// is printed as a number and not as a character.
std::string ControlPanel::RoverLabel(uint8_t group, const std::string& name) {
  if (group != 0) return "(" + std::to_string(group) + ")" + name + " :";
  return name + ":";
}

// Six labels to a column, filled from the bottom up, then one column to the right. Index 0 is at
// (4, 232), 5 at (4, 17) and 6 at (47, 232).
POINT ControlPanel::RoverLabelPlace(int index) {
  const int column = index / 6;
  const int row = index % 6;
  return POINT{4 + 43 * column, 232 - 43 * row};
}

void ControlPanel::RefreshCursor() {
  if (open_manager_ && HitTestWindow(open_manager_))
    SetCursorMode(4);
  else
    RefreshPointerCursor();
}

void ControlPanel::ToggleList(int n, bool closeIfOpen) {
  if (n == kPreviousList || n == kNextList) {
    // The nearest enabled toggle before or after the current list, round the strip.
    int i = current_list_;
    int found = -1;
    // Eight steps are enough to go round all seven lists, and may come back to the current one if
    // no other is enabled. With no current list (-1), next starts at 0 and previous at 6.
    for (int step = 0; step < 8 && found < 0; ++step) {
      if (n == kPreviousList)
        i = (i <= 0) ? kLists - 1 : i - 1;
      else
        i = (i >= kLists - 1 || i < 0) ? 0 : i + 1;
      if (toggles_[i] && toggles_[i]->IsEnabled()) found = i;
    }
    if (found < 0) return;
    n = found;
  }
  // List numbers come from key bindings and other screens: anything else is refused.
  if (n < 0 || n >= kLists || !toggles_[n] || !toggles_[n]->IsEnabled()) return;
  // A list sliding shut (the list keys' close, the market's, the end of a market session) is as
  // good as closed: its key, or a screen asking for it, opens it again rather than closing it
  // unseen.
  const bool closing = open_manager_ && open_manager_->IsClosing();
  // The list is already showing, so either close it or leave it as it is. This is what lets
  // ShowObject ask for a list without shutting it.
  if (n == current_list_ && open_list_ && !closing) {
    if (closeIfOpen) CloseList(n, false);
    RefreshCursor();
    return;
  }
  UI_ObjectManager* manager = ManagerOf(n);
  if (!manager) return;
  // Must run before current_list_ changes, because CloseList ignores a number that is not the
  // current list. It also clears open_list_, which is set again below.
  if (open_list_) CloseList(current_list_, false);
  Click();
  current_list_ = n;
  open_list_ = ListOf(n);
  manager->ShowList(n);
  if (open_list_) open_list_->SetVisible(true, true);
  toggles_[n]->SetSelected(true, true);
  // Neither flag is set, so the window takes its open frame at once and does not slide.
  OpenList(n, false, false);
  if (open_list_) open_list_->CollapseAll();
  RefreshCursor();
}

// With relayoutOnly the window merely starts to slide shut, and the open list and current number
// stay set; ToggleList checks IsClosing for that reason. Without it the list is hidden and the
// state reset at once.
void ControlPanel::CloseList(int n, bool relayoutOnly) {
  if (n == kPreviousList) {
    if (!open_list_) return;
    // Numbers other than the current list return early, so at most one of these calls does
    // anything.
    for (int i = 0; i < kLists; ++i) CloseList(i, true);
    return;
  }
  if (n < 0 || n >= kLists || n != current_list_) return;
  Click();
  HideTooltip();
  if (relayoutOnly) {
    OpenList(n, false, true);
    return;
  }
  toggles_[n]->SetSelected(false, true);
  if (open_list_) open_list_->SetVisible(false, true);
  for (UI_ObjectManager* manager : Managers()) manager->SetVisible(false, true);
  open_list_ = nullptr;
  current_list_ = -1;
  // The manager is told that no list is shown before the pointer to it is dropped.
  if (open_manager_) open_manager_->ShowList(-1);
  open_manager_ = nullptr;
}

// Frames the window in one of three ways: grow starts from the shut frame and heads for the open
// one, collapse heads for the shut frame, and with neither it jumps to the open frame. If both are
// set, grow wins.
void ControlPanel::OpenList(int n, bool grow, bool collapse) {
  UI_ObjectManager* manager = ManagerOf(n);
  if (!manager) return;
  const RECT open = OpenRect(frame_.y, ContentHeight(ListOf(n)));
  const RECT closed = ClosedRect(frame_.y);
  // Hides the other manager, since both occupy the same column.
  for (UI_ObjectManager* each : Managers()) each->SetVisible(each == manager, true);
  open_manager_ = manager;
  // In front of every window, not only of the panel: a dialog opened earlier (the trade window
  // fills the screen) would otherwise take the clicks meant for the list drawn over it.
  manager->BringToFront();
  if (grow) {
    manager->SetFrame(closed);
    manager->SetListArea(open, false);
  } else if (collapse) {
    manager->SetListArea(closed, collapse);
  } else {
    // A slide still under way would otherwise go on moving the window away from the frame set
    // next.
    manager->StopSlide();
    manager->SetFrame(open);
  }
}

void ControlPanel::ShowToggle(int n, bool hide) {
  if (n < 0 || n >= kLists || !toggles_[n]) return;
  // The list is closed before its toggle is disabled; otherwise it would stay open with no working
  // toggle to shut it.
  if (hide && n == current_list_) CloseList(n, false);
  toggles_[n]->SetEnabled(!hide, true);
}

void ControlPanel::CloseMenus() {
  for (UI_ObjectManager* manager : Managers()) manager->CloseMenus();
}

// First-person and camp views get toggles and command bars, the world map gets neither and has its
// list closed, and other views get toggles without command bars.
void ControlPanel::OnViewModeChanged(int mode) {
  view_mode_ = mode;
  auto enable_by_contents = [this] {
    for (int n = 0; n < kLists; ++n) {
      UI_ObjectList* list = ListOf(n);
      // An empty list has its toggle disabled, so ToggleList refuses it and the previous and next
      // search passes over it.
      if (toggles_[n]) toggles_[n]->SetEnabled(list && !list->IsEmpty(), true);
    }
  };
  if (mode == kViewFirstPerson || mode == kViewCamp) {
    enable_by_contents();
    for (UI_ObjectManager* manager : Managers()) manager->ShowCommandBar(true);
    SetEnabled(true, true);
    RefreshPointerCursor();
    return;
  }
  if (mode == kViewWorldMap) {
    CloseList(current_list_, false);
    for (BitmapButton* toggle : toggles_) toggle->SetEnabled(false, true);
    for (UI_ObjectManager* manager : Managers()) manager->ShowCommandBar(false);
    SetEnabled(false, true);
    SetCursorMode(4);
    return;
  }
  enable_by_contents();
  for (UI_ObjectManager* manager : Managers()) manager->ShowCommandBar(false);
  SetEnabled(true, true);
  SetCursorMode(4);
}

// Opens the rover list for a rover and the building list for a building. For other types no list
// is opened, and the object is looked for in the list that is open already.
void ControlPanel::ShowObject(const KV_REFERENCE& object) {
  if (!object) return;
  const KV_OBJECT_ID id = object.GetId();
  const uint16_t type = id.GetType();
  if (type == kRoverClass) {
    ToggleList(1, false);
  } else if (type == kBuildingClass) {
    if (current_list_ != 0) ToggleList(0, false);
    // Switches the building manager to a filter that suits this object before its row is selected.
    if (building_manager_) building_manager_->SelectFilterFor(object);
  }
  // With no open manager, or one still sliding, the id is parked for SelectPendingObject. A second
  // request before then replaces the first.
  if (!open_manager_ || open_manager_->IsSliding())
    pending_ = id;
  else if (open_list_)
    open_list_->SelectObject(id);
}

void ControlPanel::SelectPendingObject() {
  if (pending_.IsEmpty()) return;
  if (open_list_) open_list_->SelectObject(pending_);
  // Cleared even when no list was open to take it, so an old request can't select a row later.
  pending_ = KV_OBJECT_ID();
}

void ControlPanel::RepaintLists() {
  for (int n = 0; n < kLists; ++n)
    if (UI_ObjectList* list = ListOf(n)) list->InvalidateSelf();
}

void ControlPanel::RefreshLists() {
  for (int n = 0; n < kLists; ++n)
    if (UI_ObjectList* list = ListOf(n)) list->DropStaleMarks();
}

void ControlPanel::RefreshItemPanel() {
  for (int n : {0, 1})
    if (UI_ObjectList* list = ListOf(n)) {
      list->UpdateLayout();
      list->InvalidateSelf();
    }
}

void ControlPanel::RefreshManagers() {
  for (UI_ObjectManager* manager : Managers()) manager->AttachSources();
}

void ControlPanel::StackInFront() {
  WIDGET::BringToFront();
  for (UI_ObjectManager* manager : Managers())
    if (manager->IsVisible()) manager->BringToFront();
  // Managers lists the open manager first, so the loop above would leave another visible one on
  // top of it. Raising it last corrects that.
  if (open_manager_) open_manager_->BringToFront();
}

void ControlPanel::SetCurrentObject(const KV_REFERENCE& object, bool announce) {
  if (ReadyItemSlot* slot = GetReadyItemSlot()) slot->SetItem(object.GetId(), announce);
}

void ControlPanel::RefreshPlayer() {
  if (jitter_manager_) jitter_manager_->Rebuild();
}

void ControlPanel::ClearReadyItem() {
  if (ReadyItemSlot* slot = GetReadyItemSlot()) slot->Clear();
}

void ControlPanel::ReadySelectedItem() {
  if (!open_list_) return;
  const KV_REFERENCE unit = open_list_->GetSelectedUnit();
  if (Resolved(unit)) SetCurrentObject(unit, true);
}

KV_REFERENCE ControlPanel::GetSelectedObject() const {
  return open_list_ ? open_list_->GetFirstSelected() : KV_REFERENCE();
}

// An open pop-up takes the key and its highlighted entry is chosen. Otherwise the open manager is
// given the first selected object, provided that it still resolves.
void ControlPanel::ExecuteCommand() {
  for (UI_ObjectManager* manager : Managers()) {
    if (manager->Popup() && manager->Popup()->IsOpen()) {
      manager->Popup()->Choose();
      return;
    }
  }
  if (!open_manager_) return;
  const KV_REFERENCE object = GetSelectedObject();
  if (Resolved(object)) open_manager_->SetCommandsForObject(object, false);
}

bool ControlPanel::AnyCommandPopupOpen() const {
  for (const UI_ObjectManager* manager : Managers())
    if (manager->Popup() && manager->Popup()->IsOpen()) return true;
  return false;
}

// An open command pop-up takes the step, and the lists stay as they are. Otherwise the selection
// moves one row in the open list, or in the rover list when none is open and the caller allows it.
void ControlPanel::StepRow(bool up, bool openIfNone) {
  if (AnyCommandPopupOpen()) {
    for (UI_ObjectManager* manager : Managers()) {
      if (!manager->Popup() || !manager->Popup()->IsOpen()) continue;
      if (up)
        manager->Popup()->SelectPrevious();
      else
        manager->Popup()->SelectNext();
      return;
    }
  }
  for (int n = 0; n < kLists; ++n)
    if (n != current_list_)
      if (UI_ObjectList* list = ListOf(n)) list->InvalidateSelf();
  UI_ObjectList* list = open_list_;
  if (!list) {
    if (!openIfNone) return;
    // Rovers become the current list but open_list_ stays null and no window appears. ToggleList
    // tests open_list_ too, so a later request for list 1 still opens it.
    current_list_ = 1;
    list = ListOf(1);
    if (!list) return;
  }
  if (up)
    list->SelectPrevious();
  else
    list->SelectNext();
  // Just buildings and rovers move the view; the other lists hold items.
  if (current_list_ == 0 || current_list_ == 1) list->CenterViewOnSelected();
  if (!open_list_ && !up) (void)list->GetFirstSelected();
}

void ControlPanel::SelectRowAbove(bool openIfNone) { StepRow(true, openIfNone); }

void ControlPanel::SelectRowBelow(bool openIfNone) { StepRow(false, openIfNone); }

// Works with the building or rover list open, or with none, in which case the rover list is used
// unseen. If the simulation's selection already holds a rover the view is merely centred; if not,
// the selection steps back one row first.
void ControlPanel::CycleUnits() {
  if (open_list_ && current_list_ != 0 && current_list_ != 1) return;
  UI_ObjectList* list = open_list_;
  if (!list) {
    current_list_ = 1;
    list = ListOf(1);
    if (!list) return;
  }
  list->CenterViewOnSelected();
  bool rover_selected = false;
  for (const KV_REFERENCE& member : SIMULATION::selection)
    if (member.GetId().GetType() == kRoverClass) rover_selected = true;
  if (!rover_selected) {
    list->SelectPrevious();
    list->CenterViewOnSelected();
  }
  if (!open_list_) (void)list->GetFirstSelected();
}

void ControlPanel::ScrollPage(int step) {
  if (open_list_) open_list_->ScrollPage(step != 0);
}

void ControlPanel::SetRowsAlternate(bool on) {
  if (open_list_) open_list_->ExpandSelected(on);
}

void ControlPanel::RefreshRoverList() {
  if (UI_ObjectList* rovers = ListOf(1)) rovers->UpdateLayout();
}

void ControlPanel::Draw(DRAW_PORT* port, RECT rect) {
  // Painting to a port other than the panel's own canvas is refused, as is a rectangle that misses
  // the panel.
  if (!port || port != GetCanvas() || IntersectRect(rect, frame_).IsEmpty()) return;
  CANVAS_STATE saved(port);
  // Keyed transfer with key 0 leaves out the strip's pixels of that colour, so what lies behind
  // shows through.
  port->SetTransferMode(kTransferKeyed);
  port->SetKeyColor(0);
  // The strip is as wide as the screen: the panel shows the part under itself.
  if (strip_) port->CopyBits(strip_.get(), frame_.x, 0, 0, 0, frame_.width, frame_.height);
  const POINT origin = port->GetOrigin();
  // Shifts the origin to the panel's corner, so the children draw in panel coordinates. It comes
  // after the strip is copied, which uses the unshifted frame position.
  port->SetOrigin(origin.x - frame_.x, origin.y - frame_.y);
  DrawChildren(port, rect);
}

// Paints from back to front: the panel, manager titles, the ready item's slot, the avatar's ready
// text, then the rover labels with icons.
void ControlPanel::DrawOverlay(DRAW_PORT* port) {
  if (!port) return;
  if (IsVisible()) {
    Repaint();
    PaintTo(port);
  }
  for (UI_ObjectManager* manager : Managers())
    if (manager->IsVisible()) manager->DrawTitle(port);
  ReadyItemSlot* slot = GetReadyItemSlot();
  if (slot && slot->IsVisible() && Resolved(GetReadyItem())) slot->Draw(port, slot->GetFrame());
  // The cast gives null when the local player is gone or is not an avatar, and the ready text is
  // then left out.
  if (auto* player = dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player))) {
    CANVAS_STATE saved(port);
    PortReadyCanvas canvas(port);
    player->DrawReadyItem(canvas);
  }
  // In these two command modes the rover labels are not drawn.
  if (SIMULATION::command_mode == 6 || SIMULATION::command_mode == 7) return;
  UI_ObjectList* rovers = ListOf(1);
  CANVAS_STATE saved(port);
  port->SetForeColor(kLabelColour);
  int index = 0;
  for (const KV_REFERENCE& member : SIMULATION::selection) {
    if (member.GetId().GetType() != kRoverClass) continue;
    UI_ObjectPanel* row = RowOf(rovers, member.GetId());
    KV_JITTER* rover = AsJitter(member);
    // A rover without a row or object is skipped before the index advances, so the labels close up
    // without a gap.
    if (!row || !rover) continue;
    std::string name;
    rover->GetName(name);
    const std::string label = RoverLabel(rover->GetGroup(), name);
    const POINT at = RoverLabelPlace(index++);
    port->MoveTo(at.x, at.y);
    port->DrawString(label.c_str(), static_cast<int32_t>(label.size()));
    if (PIXEL_MAP* icon = row->GetIcon()) CANVAS::DrawImageAt(port, icon, POINT{at.x, at.y + 4});
  }
}

int32_t ControlPanel::HandleEvent(WIDGET_EVENT* event) {
  if (!event) return 0;
  if (event->code == kEventVAL0 && event->source) {
    // The sender is matched by address. A VAL0 event from another widget falls through to the base
    // class at the end.
    for (int n = 0; n < kLists; ++n)
      if (event->source == toggles_[n]) {
        ToggleList(n, true);
        return 0;
      }
  }
  if (event->code == kEventACTI) {
    // The event value carries the address of a UI_ItemSlot. The cast is unchecked, so a sender of
    // this code must put exactly that pointer there.
    auto* item_slot = reinterpret_cast<UI_ItemSlot*>(event->value);
    const KV_JITTER* object = item_slot ? item_slot->GetObject() : nullptr;
    // The slot hands out a const object while the reference needs a mutable one, hence the
    // const_cast. An empty slot leaves the ready item unchanged.
    if (object) SetCurrentObject(KV_REFERENCE(const_cast<KV_JITTER*>(object)), true);
    return 0;
  }
  if (event->code == kEventDACT) {
    ClearReadyItem();
    return 0;
  }
  if (event->code == kEventDSEL) {
    RepaintLists();
    return 0;
  }
  return FramedDialog::HandleEvent(event);
}
