#include "korvan_client/objects/object_manager.h"

#include <algorithm>
#include <iterator>

#include "gui/buttons.h"
#include "gui/canvas_state.h"
#include "gui/gui_state.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/ui/panel_widgets.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/stow_targets.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/gear.h"
#include "korvan_shared/region.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr int kObjectManagerErrorPriority = 127;
constexpr int kSlideStep = 120;
constexpr RECT kMenuPlace{95, 44, 88, 129};
constexpr RECT kMenuHeader{115, 30, 53, 14};
constexpr uint32_t kEventEBLD = GuiFourCC("eBld");
constexpr uint32_t kEventEREL = GuiFourCC("eRel");

enum : uint16_t { kPlayerClass = 1, kBuildingClass = 2, kRoverClass = 3, kWeaponClass = 4, kModifierClass = 5,
                  kArmorClass = 6, kGearClass = 7, kRegionClass = 8, kHoverboardClass = 13 };

const char* Label(int32_t code) {
  static const char* const kLabels[] = {nullptr,          "Build...",         "Cease Fire",   "Cease Repair",
                                        "Center View",    "Defend/Flank...",  "Dismantle",    "Dismantle Selected",
                                        "Flank...",       "Hold Position",    "Jettison",     "Jettison Selected",
                                        "Patrol...",      "Regroup",          "Relocate...",  "Re-order List",
                                        "Repair",         "Retreat",          "Select All",   "Sentry",
                                        "Sortie...",      "Stow",             "Stow Selected", "Attack",
                                        "Deploy"};
  return code > 0 && code <= 24 ? kLabels[code] : "";
}

UI_ObjectManager::ENTRY Entry(int32_t code) { return UI_ObjectManager::ENTRY{code ? Label(code) : "", code}; }

KV_JITTER* Find(const KV_OBJECT_ID& id) {
  if (id.IsEmpty()) return nullptr;
  return AsJitter(FindMessageObject(id, false));
}

// An id as an event value: the address of the id, read by the listener during the call (the
// game-play state starts its placement with it, as for the button panel's).
intptr_t IdValue(const KV_OBJECT_ID& id) { return reinterpret_cast<intptr_t>(&id); }

bool NerveCenterMode() { return SIMULATION::command_mode == 1; }

// The holder of the object, one level up or two when the first is a weapon or armor, and its
// class.
KV_JITTER* Holder(KV_JITTER* object, uint16_t* holder_class) {
  KV_OBJECT_ID id = object->GetContainerId();
  *holder_class = id.GetType();
  KV_JITTER* holder = Find(id);
  if (holder && (*holder_class == kWeaponClass || *holder_class == kArmorClass)) {
    const KV_OBJECT_ID up = holder->GetContainerId();
    if (KV_JITTER* outer = Find(up)) {
      holder = outer;
      *holder_class = up.GetType();
    }
  }
  return holder;
}

// The entries of a list (a separator has code 0 and no label) in the interface font.
void SetListEntries(KorvanGuiList* list, const std::vector<UI_ObjectManager::ENTRY>& entries) {
  std::vector<const char*> labels;
  std::vector<int32_t> codes;
  for (const UI_ObjectManager::ENTRY& e : entries) {
    labels.push_back(e.code ? e.label.c_str() : nullptr);
    codes.push_back(e.code);
  }
  list->SetItems(labels.data(), codes.data(), static_cast<int32_t>(entries.size()), InterfaceFonts().arial9);
}

// ---- the command pop-up's entries ----

// What an object's commands depend on, and the entries gathered so far.
struct COMMANDS {
  KV_JITTER* x;
  uint16_t holder_class;
  bool several;  // more than one object is meant
  bool camp;     // an ordinary camp, not a special region
  bool nerve;    // the player commands from the nerve center
  std::vector<UI_ObjectManager::ENTRY> entries;

  void Add(int32_t code) { entries.push_back(Entry(code)); }
  void AddSeparator() { Add(0); }
  // "Stow" when a container would take the object; "Stow Selected" too for several.
  void AddStow() {
    if (!FindStowContainer(x, false)) return;
    Add(UI_ObjectManager::kStow);
    if (several) Add(UI_ObjectManager::kStowSelected);
  }
  // "Jettison" in an ordinary camp; "Jettison Selected" too for several.
  void AddJettison() {
    if (!camp) return;
    Add(UI_ObjectManager::kJettison);
    if (several) Add(UI_ObjectManager::kJettisonSelected);
  }
  // From the nerve center the player's own items are deployed, never jettisoned.
  bool CarriedInNerveCenter() const { return nerve && holder_class == kPlayerClass; }
};

// An object not built yet: built where it lies (not in a warehouse), stowed or jettisoned.
void UnbuiltCommands(COMMANDS& c) {
  auto* container = dynamic_cast<KV_BUILDING*>(Find(c.x->GetContainerId()));
  auto* self = dynamic_cast<KV_BUILDING*>(c.x);
  if (container && container->_building_type != BUILDING_WAREHOUSE)
    c.Add(UI_ObjectManager::kBuild);
  else if (self && self->_building_type == BUILDING_NERVE_CENTER && c.camp)
    c.Add(UI_ObjectManager::kBuild);
  c.AddStow();
  if (!c.CarriedInNerveCenter()) c.AddJettison();
}

// A finished building in an ordinary camp is relocated and repaired, an armed one also ordered
// to hold or open fire; from the nerve center the view centres on it.
void BuildingCommands(COMMANDS& c) {
  auto* building = dynamic_cast<KV_BUILDING*>(c.x);
  if (c.camp && building && building->buildTimer == 0.0f) {
    c.Add(UI_ObjectManager::kRelocate);
    c.Add(SIMULATION::repair_set.Contains(c.x->GetId()) ? UI_ObjectManager::kCeaseRepair
                                                        : UI_ObjectManager::kRepair);
    const bool armed = building->_building_type == BUILDING_CHAOS_TURRET ||
                       (building->_building_type == BUILDING_TURRET &&
                        building->_weapon.GetState() == KV_OBJECT_BASE::kResolved);
    if (armed) {
      c.AddSeparator();
      c.Add(UI_ObjectManager::kCeaseFire);
      c.Add(UI_ObjectManager::kSentry);
    }
  }
  if (c.nerve) {
    if (c.camp) c.AddSeparator();
    c.Add(UI_ObjectManager::kCenterView);
  }
}

// A rover takes the unit orders; from the nerve center the view centres on it.
void RoverCommands(COMMANDS& c) {
  c.AddSeparator();
  for (int32_t code : {UI_ObjectManager::kAttack, UI_ObjectManager::kPatrol, UI_ObjectManager::kDefendFlank,
                       UI_ObjectManager::kCeaseFire, UI_ObjectManager::kRetreat})
    c.Add(code);
  if (c.nerve) {
    c.AddSeparator();
    c.Add(UI_ObjectManager::kCenterView);
  }
}

// A weapon, modifier or armor is stowed, jettisoned, or deployed by the player carrying it.
void ItemCommands(COMMANDS& c) {
  c.AddStow();
  if (c.CarriedInNerveCenter()) {
    c.Add(UI_ObjectManager::kDeploy);
    return;
  }
  c.AddJettison();
  if (c.holder_class == kPlayerClass) c.Add(UI_ObjectManager::kDeploy);
}

// Gear is stowed or jettisoned; a siphon the player carries is also used ("Deploy").
void GearCommands(COMMANDS& c) {
  auto* gear = dynamic_cast<KV_GEAR*>(c.x);
  if (gear && gear->gearType == 2 && c.x->GetContainerId().GetType() == kPlayerClass)
    c.entries.push_back(UI_ObjectManager::ENTRY{"Siphon", UI_ObjectManager::kDeploy});
  c.AddStow();
  if (!c.CarriedInNerveCenter()) c.AddJettison();
}

// A built object's own commands by its class.
struct CLASS_COMMANDS {
  uint16_t object_class;
  void (*add)(COMMANDS&);
};
constexpr CLASS_COMMANDS kClassCommands[] = {
    {kBuildingClass, &BuildingCommands}, {kRoverClass, &RoverCommands}, {kWeaponClass, &ItemCommands},
    {kModifierClass, &ItemCommands},     {kArmorClass, &ItemCommands},  {kGearClass, &GearCommands},
};

// A built object's commands, then "Dismantle" for all but a building in a special region; false
// for a class without commands.
bool BuiltCommands(COMMANDS& c) {
  const uint16_t object_class = c.x->GetId().GetType();
  const auto* row = std::find_if(std::begin(kClassCommands), std::end(kClassCommands),
                                 [&](const CLASS_COMMANDS& r) { return r.object_class == object_class; });
  if (row == std::end(kClassCommands)) return false;
  row->add(c);
  if (object_class == kBuildingClass && !c.camp) return true;
  c.AddSeparator();
  c.Add(UI_ObjectManager::kDismantle);
  if (c.several) c.Add(UI_ObjectManager::kDismantleSelected);
  return true;
}

}  // namespace

int BuildingFilterGroup(uint8_t kind) {
  switch (kind) {
    case BUILDING_TRANSIUM_WELL:
    case BUILDING_TRANSIUM_SILO:
      return 1;
    case BUILDING_WALL:
      return 2;
    case BUILDING_TURRET:
    case BUILDING_MARKER_SENTRY:
    case BUILDING_TRIPMINE:
    case BUILDING_CHAOS_TURRET:
    case BUILDING_SPOTTER_TOWER:
      return 3;
    default:
      return 4;
  }
}

// ---- the base ----

UI_ObjectManager::UI_ObjectManager(MANAGER_OWNER* control_panel, CHILD_OWNER* owner, const RECT& frame,
                                   EVENT_HANDLER* listener, int list_count)
    : PanelWindow(owner, frame, false, 0, 0), control_panel_(control_panel), list_count_(list_count) {
  SetListener(listener);
  AcquirePdaArt();
  CRendererDrawPort* screen = USER_INTERFACE::GetScreenDrawPort();
  const bool archive_only = varnel_art_flag != 0;
  art_[0].reset(LoadAssetBitmap(screen, "art\\pda_rt.bmp", archive_only, false, 0));
  art_[1].reset(LoadAssetBitmap(screen, "art\\pda_command.bmp", archive_only, false, 0));
  art_[2].reset(LoadAssetBitmap(screen, "art\\pda_buttons.bmp", archive_only, true, 0));
  art_[3].reset(LoadAssetBitmap(screen, "art\\pda_title.bmp", archive_only, true, 0x030B09));
  // One "Close List" button for each control list, over the panel's toggle of that list.
  for (int n = 0; n < kMaxLists; ++n) {
    const RECT& place = *GetListButtonRect(n);
    const POINT art = *GetListButtonArtOffset(n);
    const POINT lit{art.x, art.y + 28};
    close_buttons_[n] = new BitmapButton(this, RECT{place.x + 10, 0, place.width, place.height}, art_[2].get(), art,
                                         lit, lit, lit, art, "Close List", this, n);
    close_buttons_[n]->SetVisible(false, false);
  }
  popup_ = new KorvanGuiList(this, RECT{562, 104, 88, 129}, this, kPopupCommand);
  // The command menu lies in the top-level window, above every list; the header over the
  // command art opens and closes it, pressed (the art's lower half) while the menu is open.
  menu_ = new KorvanGuiList(owner, kMenuPlace.Moved(frame.x, frame.y), this, kMenuCommand);
  menu_header_ = new MenuHeaderButton(this, kMenuHeader, art_[1].get(), POINT{0, 14}, menu_);
  rebuild_binding_.Bind(this, &UI_ObjectManager::Rebuild);
  mark_binding_.Bind(this, &UI_ObjectManager::RefreshMarks);
}

UI_ObjectManager::~UI_ObjectManager() {
  if (control_panel_) control_panel_->ForgetManager(this);
  ReleasePdaArt();
  rebuild_binding_.SetSubject(REF_HANDLE<OBSERVABLE>());
  mark_binding_.SetSubject(REF_HANDLE<OBSERVABLE>());
  // The menu lies in the owner and goes with the window, unless the owner, deleting its children,
  // took it first.
  if (CHILD_OWNER* owner = GetOwner(); owner && menu_)
    for (WIDGET* child = owner->FrontChild(); child; child = CHILD_OWNER::Behind(child))
      if (child == menu_) {
        delete menu_;
        break;
      }
  // The buttons draw from the art: they go first.
  while (WIDGET* child = FrontChild()) delete child;
}

UI_ObjectList* UI_ObjectManager::GetItem(int i) const { return i < 0 || i >= list_count_ ? nullptr : lists_[i]; }

void UI_ObjectManager::SetMenu(const std::vector<ENTRY>& entries) {
  menu_entries_ = entries;
  SetListEntries(menu_, menu_entries_);
  const RECT f = menu_->GetFrame();
  const int32_t x = std::clamp(frame_.x + kMenuPlace.x, 0, std::max(0, 640 - f.width));
  const int32_t y = std::clamp(frame_.y + kMenuPlace.y, 0, std::max(0, 480 - f.height));
  menu_->SetFrame(RECT{x, y, f.width, f.height});
}

void UI_ObjectManager::SetCommandsForObject(const KV_REFERENCE& reference, bool several) {
  KV_JITTER* x = AsJitter(reference);
  if (!x) return;
  uint16_t holder_class = 0;
  Holder(x, &holder_class);
  COMMANDS commands{x, holder_class, several, !IsSpecialRegion(), NerveCenterMode(), {}};
  if (!x->IsBuilt()) UnbuiltCommands(commands);
  else if (!BuiltCommands(commands)) return;
  popup_entries_ = commands.entries;
  if (popup_entries_.empty()) return;
  SetListEntries(popup_, popup_entries_);
  current_object_ = x->GetId();
  OpenPopupAtPointer();
}

void UI_ObjectManager::OpenPopupAtPointer() {
  // At the pointer, kept inside the screen.
  const POINT mouse = GetMousePosition();
  const RECT f = popup_->GetFrame();
  const POINT origin = OwnerOrigin();
  const int32_t x0 = std::clamp(mouse.x, 0, std::max(0, 640 - f.width)) - origin.x - frame_.x;
  const int32_t y0 = std::clamp(mouse.y, 0, std::max(0, 480 - f.height)) - origin.y - frame_.y;
  popup_->SetFrame(RECT{x0, y0, f.width, f.height});
  // In front of the lists, which it may cover: the presses on its entries are its own.
  popup_->BringToFront();
  popup_->Open();
}

void UI_ObjectManager::ExecuteCommand(int32_t code) {
  if (code < 1 || code > 24) return;
  // A killed player gives no orders until the next arrival: the entry ends having done nothing
  // (the list's own layout still follows its rows).
  if (SIMULATION::IsLocalPlayerDown() && code != kReorder) {
    current_object_ = KV_OBJECT_ID();
    right_clicked_ = nullptr;
    return;
  }
  KV_JITTER* current = Find(current_object_);
  switch (code) {
    case kBuild: {
      if (!current) break;
      KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
      const uint8_t result = player ? player->BuildStructure(KV_REFERENCE(current), 0) : 27;
      SimulationHooks().shell->PlayErrorCode(result, kObjectManagerErrorPriority);
      // A refused build keeps the object current for the next command.
      if (result != 0) return;
      if (current->GetId().GetType() == kBuildingClass) {
        const KV_OBJECT_ID id = current->GetId();
        SendEvent(kEventEBLD, IdValue(id), kEventNotification);
      }
      else
        SIMULATION::AttemptBuild(KV_REFERENCE(current));
      break;
    }
    case kCeaseFire: SIMULATION::OrderCeaseFire(); break;
    // The selected buildings under repair stop being repaired.
    case kCeaseRepair: SIMULATION::StopRepair(); break;
    case kCenterView:
      if (NerveCenterMode() && current && current->GetState() == KV_OBJECT_BASE::kResolved)
        SIMULATION::CenterViewOn(KV_REFERENCE(current));
      break;
    case kDefendFlank: SIMULATION::OrderDefend(); break;
    // The player's own lists are brought up to date before the objects go.
    case kDismantle:
      RefreshPlayer();
      HandleDismantle();
      break;
    case kDismantleSelected:
      RefreshPlayer();
      DismantleSelected();
      break;
    case kFlank: SIMULATION::OrderFlank(); break;
    case kHoldPosition: SIMULATION::OrderHoldPosition(); break;
    case kJettison:
      Jettison();
      RefreshPlayer();
      break;
    case kJettisonSelected:
      RefreshPlayer();
      JettisonSelected();
      break;
    case kPatrol: SIMULATION::OrderPatrol(); break;
    case kRegroup: SIMULATION::OrderRegroup(); break;
    case kRelocate:
      if (!current_object_.IsEmpty()) {
        const KV_OBJECT_ID id = current_object_;
        SendEvent(kEventEREL, IdValue(id), kEventNotification);
      }
      break;
    case kReorder:
      for (int i = 0; i < list_count_; ++i)
        if (lists_[i] && lists_[i]->IsVisible()) lists_[i]->UpdateLayout();
      break;
    // The selected finished buildings start being repaired.
    case kRepair: SIMULATION::StartRepair(); break;
    case kRetreat: SIMULATION::OrderRetreat(); break;
    case kSelectAll:
      SendEvent(kEventDSEL, 0, kEventNotification);
      for (int i = 0; i < list_count_; ++i)
        if (lists_[i] && lists_[i]->IsVisible()) lists_[i]->SelectAll();
      break;
    case kSentry: SIMULATION::OrderSentry(); break;
    case kSortie: SIMULATION::OrderSortie(); break;
    case kStow: Stow(); break;
    case kStowSelected:
      RefreshPlayer();
      StowSelected();
      break;
    case kAttack: SIMULATION::BeginAttackOrder(); break;
    // "Deploy" and "Siphon": the object becomes the ready item, announced, and the player's next
    // click on a target mounts or fires it.
    case kDeploy:
      if (control_panel_) control_panel_->SetCurrentObject(current ? KV_REFERENCE(current) : KV_REFERENCE(), true);
      break;
  }
  current_object_ = KV_OBJECT_ID();
  right_clicked_ = nullptr;
}

void UI_ObjectManager::RefreshPlayer() {
  if (control_panel_) control_panel_->RefreshPlayer();
}

void UI_ObjectManager::HandleDismantle() {
  KV_JITTER* object = Find(current_object_);
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!object || !player) return;
  if (player->DismantleObject(KV_REFERENCE(object)) != 0) return;
  KERNEL_LOG("DISMANTLE: " << ToString(object->GetId()) << " from UI_ObjectManager::HandleDismantle");
  SIMULATION::Dismantle(KV_REFERENCE(object));
}

void UI_ObjectManager::Stow() {
  KV_JITTER* object = Find(current_object_);
  if (!object) return;
  if (KV_JITTER* container = FindStowContainer(object, true))
    SIMULATION::SendObjectCommand(1, container->GetId(), object->GetId(), VECTOR4D(0, 0, 0, 1));
}

void UI_ObjectManager::Jettison() {
  KV_JITTER* object = Find(current_object_);
  if (!object || KV_REFERENCE(object).GetState() != KV_OBJECT_BASE::kResolved) return;
  SIMULATION::SendObjectCommand(0, object->GetContainerId(), object->GetId(), VECTOR4D(0, 0, 0, 1));
}

void UI_ObjectManager::StowSelected() {
  UI_ObjectList* list = right_clicked_ ? right_clicked_ : GetItem(current_list_);
  if (!list || list->IsEmpty()) return;
  list->StowSelected(nullptr);
  list->ClearSelection();
}

void UI_ObjectManager::JettisonSelected() {
  UI_ObjectList* list = right_clicked_ ? right_clicked_ : GetItem(current_list_);
  if (!list || list->IsEmpty()) return;
  list->JettisonSelected();
  list->ClearSelection();
}

void UI_ObjectManager::DismantleSelected() {
  UI_ObjectList* list = GetItem(current_list_);
  if (list && !list->IsEmpty()) list->DismantleSelected();
}

void UI_ObjectManager::ForgetList() {
  current_list_ = -1;
  // The menu and the pop-up of a list that closed go with it.
  CloseMenus();
}

void UI_ObjectManager::CloseMenus() {
  if (menu_->IsOpen()) menu_->Close();
  ClosePopup();
}

void UI_ObjectManager::ClosePopup() {
  if (popup_->IsOpen()) popup_->Close();
  current_object_ = KV_OBJECT_ID();
  right_clicked_ = nullptr;
}

void UI_ObjectManager::ShowCommandBar(bool enable) {
  if (!enable && menu_->IsOpen()) menu_->Close();
  menu_header_->SetEnabled(enable, true);
}

void UI_ObjectManager::SetListArea(const RECT& target, bool select_on_arrival) {
  target_ = target;
  if (target_.height <= 0) target_.height = 2;
  select_on_arrival_ = select_on_arrival;
  sliding_ = true;
  SetCapture(0);
}

void UI_ObjectManager::StopSlide() {
  select_on_arrival_ = false;
  if (!sliding_) return;
  sliding_ = false;
  if (GuiGetCaptureWidget() == this) ReleaseCapture();
}

void UI_ObjectManager::EndSlide() {
  const bool close = select_on_arrival_;
  StopSlide();
  if (!control_panel_) return;
  control_panel_->SelectPendingObject();
  // A window sliding shut (the list keys' close) closes its list when it arrives.
  if (close) control_panel_->CloseList(ControlListOf(current_list_), false);
}

void UI_ObjectManager::OnTICK(WIDGET_EVENT*) {
  if (!sliding_) return;
  RECT f = frame_;
  const int32_t bottom = f.y + f.height;
  if (f.y > target_.y) {
    f.height = std::min(f.height + kSlideStep, target_.height);
  } else if (f.y < target_.y) {
    f.height = std::max(f.height - kSlideStep, target_.height);
  } else {
    EndSlide();
    return;
  }
  f.y = bottom - f.height;
  SetFrame(f);
}

void UI_ObjectManager::OnCaptureLost() {
  if (!sliding_) return;
  SetFrame(target_);
  EndSlide();
}

void UI_ObjectManager::SetFrame(const RECT& rect) {
  PanelWindow::SetFrame(rect);
  for (int i = 0; i < list_count_; ++i)
    if (lists_[i] && lists_[i]->IsVisible()) {
      lists_[i]->SetFrame(RECT{12, 43, rect.width - 27, rect.height - 64});
      UpdateMenu(i);
    }
  InvalidateSelf();
}

int32_t UI_ObjectManager::HandleEvent(WIDGET_EVENT* event) {
  if (!event) return 0;
  if (event->code == kEventVAL0 && event->source) {
    const intptr_t command = event->source->GetValue();
    if (event->source == popup_) {
      ExecuteCommand(static_cast<int32_t>(event->value));
      current_object_ = KV_OBJECT_ID();
      return 0;
    }
    if (event->source == menu_) {
      current_object_ = KV_OBJECT_ID();
      ExecuteCommand(static_cast<int32_t>(event->value));
      return 0;
    }
    if (command >= 0 && command < kMaxLists && event->source == close_buttons_[command]) {
      if (control_panel_) control_panel_->CloseList(static_cast<int>(command), false);
      close_buttons_[command]->SetVisible(false, true);
      return 0;
    }
    return 0;
  }
  // A list whose rows changed height: the open list's window takes the new height.
  if (event->code == kEventNEXT && event->source && control_panel_) {
    const intptr_t own = event->source->GetValue();
    if (own == current_list_ && own >= 0 && own < list_count_ && event->source == lists_[own])
      control_panel_->OpenList(ControlListOf(static_cast<int>(own)), false, false);
    return 0;
  }
  if (event->code == kEventRRRR) {
    auto* panel = dynamic_cast<UI_ObjectPanel*>(event->source);
    auto* list = reinterpret_cast<UI_ObjectList*>(event->value);
    if (!panel) return 0;
    right_clicked_ = list;
    const bool several = panel->IsStacked() || (list && list->SelectedPanels().size() > 1);
    SetCommandsForObject(panel->GetMainObject(), several);
    return 0;
  }
  return PanelWindow::HandleEvent(event);
}

void UI_ObjectManager::Draw(DRAW_PORT* port, RECT rect) {
  CANVAS_STATE saved(port);
  // The art is placed from the frame's edges: a window sliding shut is shorter than its art, and
  // what lies past its frame (the title and command pictures below a shut window) would land on
  // the panels under it, where nothing paints it over once the window is gone.
  port->IntersectClip(frame_);
  port->SetTransferMode(kTransferKeyed);
  if (PIXEL_MAP* back = art_[0].get()) {
    port->CopyBits(back, 0, 0, frame_.x, frame_.y, frame_.width, frame_.height - 35);
    port->CopyBits(back, 0, 305, frame_.x, frame_.y + frame_.height - 35, frame_.width, 35);
  }
  if (PIXEL_MAP* command = art_[1].get()) port->CopyBits(command, 0, 0, frame_.x + 115, frame_.y + 30, 53, 14);
  if (PIXEL_MAP* title = art_[3].get()) port->CopyBits(title, 0, title_row_, frame_.x + 26, frame_.y + 32, 56, 12);
  DrawChildren(port, rect);
}

void UI_ObjectManager::DrawTitle(DRAW_PORT* port) {
  if (!port || !IsVisible()) return;
  CANVAS_STATE saved(port);
  const POINT origin = OwnerOrigin();
  port->SetOrigin(origin.x, origin.y);
  port->SetClip(frame_.Moved(origin.x, origin.y));
  Draw(port, frame_);
}

void UI_ObjectManager::ShowCloseButton(int control_list) {
  for (int n = 0; n < kMaxLists; ++n) {
    close_buttons_[n]->SetVisible(n == control_list, true);
    close_buttons_[n]->SetSelected(n == control_list, true);
  }
}

void UI_ObjectManager::ReportContents(int own_list) {
  UI_ObjectList* list = GetItem(own_list);
  if (control_panel_ && list) control_panel_->ShowToggle(ControlListOf(own_list), list->IsEmpty());
}

// ---- the jitter manager ----

UI_JitterManager::UI_JitterManager(MANAGER_OWNER* control_panel, CHILD_OWNER* owner, const RECT& frame,
                                   EVENT_HANDLER* listener)
    : UI_ObjectManager(control_panel, owner, frame, listener, 5) {
  for (int i = 0; i < list_count_; ++i) {
    lists_[i] = new UI_JitterList(this, RECT{12, 43, frame.width - 27, frame.height - 64}, this, i);
    lists_[i]->SetVisible(false, false);
  }
  AttachSources();
  InvalidateSelf();
}

int UI_JitterManager::ControlListOf(int own_list) const {
  static const int kControlLists[] = {6, 2, 3, 5, 4};
  return own_list >= 0 && own_list < 5 ? kControlLists[own_list] : -1;
}

void UI_JitterManager::ShowList(int n) {
  if (n == -1) {
    ForgetList();
    return;
  }
  title_row_ = 12 * n;
  ShowCloseButton(n);
  const int before = current_list_;
  switch (n) {
    case 2: current_list_ = 1; break;
    case 3: current_list_ = 2; break;
    case 4: current_list_ = 4; break;
    case 5: current_list_ = 3; break;
    case 6: current_list_ = 0; break;
    default: current_list_ = -1; break;
  }
  // A row's pop-up goes with its list.
  if (current_list_ != before) ClosePopup();
  for (int i = 0; i < list_count_; ++i) lists_[i]->SetVisible(i == current_list_, true);
  if (current_list_ >= 0) UpdateMenu(current_list_);
}

void UI_JitterManager::UpdateMenu(int) { SetMenu({Entry(kSelectAll)}); }

int UI_JitterManager::ListOf(KV_JITTER* object) {
  if (!object->IsBuilt()) return 0;
  switch (object->GetId().GetType()) {
    case kWeaponClass: return 1;
    case kModifierClass: return 3;
    case kArmorClass: return 2;
    case kGearClass:
    case kHoverboardClass: return 4;
    default: return 0;
  }
}

void UI_JitterManager::AddObject(KV_JITTER* object, bool ready) {
  if (object) lists_[ListOf(object)]->AddObject(object->GetId(), false, ready, false);
}

void UI_JitterManager::RemoveObject(KV_JITTER* object) {
  if (object) lists_[ListOf(object)]->RemoveObject(object->GetId());
}

void UI_JitterManager::AttachSources() {
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!player) return;
  rebuild_binding_.SetSubject(player->_backpack.changes);
  mark_binding_.SetSubject(player->_ready_items.changes);
  Rebuild();
  RefreshMarks();
  for (int i = 0; i < list_count_; ++i)
    if (lists_[i]->IsVisible()) lists_[i]->UpdateLayout();
}

void UI_JitterManager::Rebuild() {
  KV_AVATAR* player = SIMULATION::ResolvedLocalAvatar();
  if (!player) return;
  for (const KV_REFERENCE& member : player->_backpack) AddObject(AsJitter(member), false);
  for (const KV_REFERENCE& member : player->_ready_items) AddObject(AsJitter(member), true);
  for (int i = 0; i < list_count_; ++i) {
    lists_[i]->PruneToSets(player->_backpack, player->_ready_items);
    lists_[i]->Relayout();
    lists_[i]->InvalidateSelf();
    ReportContents(i);
  }
}

// The weapon and armor lists highlight the ready weapon and armor. A list whose ready item went
// drops its highlighted row only when the item left the player (it was dropped or given away);
// the row of an item put back into the backpack stays, unhighlighted.
void UI_JitterManager::RefreshMarks() {
  auto* player = dynamic_cast<KV_AVATAR*>(SIMULATION::ResolvedLocalAvatar());
  if (!player) return;
  const struct {
    int own_list;
    KV_REFERENCE ready;
  } marks[] = {{1, player->GetWeapon()}, {2, player->GetArmor()}};
  for (const auto& mark : marks) {
    UI_ObjectList* list = lists_[mark.own_list];
    if (mark.ready && !mark.ready.GetId().IsEmpty()) {
      list->HighlightObject(mark.ready.GetId());
    } else if (auto* current = dynamic_cast<UI_ObjectPanel*>(list->GetCurrentRow())) {
      KV_JITTER* object = current->GetObject();
      if (object && player->_backpack.Contains(object->GetId())) {
        current->SetHighlighted(false);
        current->GetIconSlot()->InvalidateSelf();
        list->SetCurrentRow(nullptr);
      } else {
        list->RemoveCurrent();
      }
    }
    list->InvalidateSelf();
    ReportContents(mark.own_list);
  }
}

// ---- the building manager ----

namespace {
struct FILTER_PLACE {
  RECT frame;
  const char* hint;
  int32_t column;
};
constexpr FILTER_PLACE kFilters[] = {
    {{139, 3, 24, 16}, "all buildings", 90},       {{49, 3, 19, 16}, "wells and silos", 0},
    {{113, 3, 26, 16}, "walls", 64},               {{89, 3, 24, 16}, "defensive buildings", 40},
    {{68, 3, 21, 16}, "production facilities", 19},
};
}  // namespace

UI_BuildingManager::UI_BuildingManager(MANAGER_OWNER* control_panel, CHILD_OWNER* owner, const RECT& frame,
                                       EVENT_HANDLER* listener)
    : UI_ObjectManager(control_panel, owner, frame, listener, 2) {
  filter_art_.reset(
      LoadAssetBitmap(USER_INTERFACE::GetScreenDrawPort(), "art\\pda_filter.bmp", varnel_art_flag != 0, true, 0));
  for (int i = 0; i < 5; ++i) {
    const FILTER_PLACE& f = kFilters[i];
    filters_[i] = new BitmapButton(this, f.frame, filter_art_.get(), POINT{f.column, 32}, POINT{f.column, 16},
                                   POINT{f.column, 0}, POINT{f.column, 0}, POINT{f.column, 48}, f.hint, this,
                                   kFilterCommand + i);
    filters_[i]->SetVisible(false, false);
  }
  for (int i = 0; i < list_count_; ++i) {
    lists_[i] = new UI_BuildingList(this, RECT{12, 43, frame.width - 27, frame.height - 64}, this, i);
    lists_[i]->SetVisible(false, false);
  }
  AttachSources();
  InvalidateSelf();
}

int UI_BuildingManager::ControlListOf(int own_list) const { return own_list == 0 || own_list == 1 ? own_list : -1; }

void UI_BuildingManager::ShowList(int n) {
  if (n == -1) {
    ForgetList();
    return;
  }
  title_row_ = 12 * n;
  ShowCloseButton(n);
  const int before = current_list_;
  current_list_ = n == 0 || n == 1 ? n : -1;
  if (current_list_ != before) ClosePopup();
  if (n == 0) UpdateFilterButtons();
  if (n == 1)
    for (BitmapButton* filter : filters_) filter->SetVisible(false, true);
  for (int i = 0; i < list_count_; ++i) lists_[i]->SetVisible(i == current_list_, true);
  if (current_list_ >= 0) UpdateMenu(current_list_);
}

void UI_BuildingManager::UpdateMenu(int own_list) {
  std::vector<ENTRY> entries;
  if (own_list == 1 || !IsSpecialRegion()) {
    entries.push_back(Entry(0));
    if (own_list == 1)
      for (int32_t code : {int32_t{kAttack}, int32_t{kPatrol}, int32_t{kDefendFlank}, int32_t{kCeaseFire},
                           int32_t{kRetreat}})
        entries.push_back(Entry(code));
    else
      for (int32_t code : {int32_t{kCeaseRepair}, int32_t{kRepair}}) entries.push_back(Entry(code));
    entries.push_back(Entry(0));
  }
  entries.push_back(Entry(kSelectAll));
  entries.push_back(Entry(0));
  entries.push_back(Entry(kDismantleSelected));
  SetMenu(entries);
}

void UI_BuildingManager::AttachSources() {
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region || SIMULATION::current_region.GetState() != KV_OBJECT_BASE::kResolved ||
      !SIMULATION::ResolvedLocalAvatar())
    return;
  rebuild_binding_.SetSubject(region->objects.changes);
  mark_binding_.SetSubject(SIMULATION::selection.changes);
  Rebuild();
  RefreshMarks();
  for (int i = 0; i < list_count_; ++i)
    if (lists_[i]->IsVisible()) lists_[i]->UpdateLayout();
}

// The rows follow the selection, however it was made: in the 3D view, by key or in a list.
void UI_BuildingManager::RefreshMarks() {
  for (int i = 0; i < list_count_; ++i) {
    lists_[i]->SyncRowStates();
    lists_[i]->InvalidateSelf();
  }
}

void UI_BuildingManager::Rebuild() {
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region) return;
  const KV_OBJECT_ID me = SIMULATION::local_player.GetId();
  for (const KV_REFERENCE& member : region->objects) {
    KV_JITTER* object = AsJitter(member);
    if (!object || !object->IsBuilt()) continue;
    const KV_OBJECT_ID owner = object->GetOwnerId();
    if (!(owner.number == me.number && owner.GetTag() == me.GetTag())) continue;
    const uint16_t cls = object->GetId().GetType();
    if (cls == kBuildingClass) lists_[0]->AddObject(object->GetId(), false, false, false);
    if (cls == kRoverClass) lists_[1]->AddObject(object->GetId(), false, false, false);
  }
  for (int i = 0; i < list_count_; ++i) {
    lists_[i]->PruneToSet(region->objects);
    if (i == 0 && lists_[0]->IsVisible()) UpdateFilterButtons();
    lists_[i]->Relayout();
    lists_[i]->InvalidateSelf();
    ReportContents(i);
  }
}

void UI_BuildingManager::UpdateFilterButtons() {
  UI_ObjectList* list = lists_[0];
  bool any[5] = {};
  for (UI_ObjectPanel* panel : list->Panels()) {
    if (!panel->IsEnabled()) continue;
    any[0] = true;
    if (auto* building = dynamic_cast<KV_BUILDING*>(panel->GetObject()))
      any[BuildingFilterGroup(building->_building_type)] = true;
  }
  int32_t filter = list->GetBuildingFilter();
  if (filter < 0 || filter > 4 || !any[filter]) filter = 0;
  list->SetFilter(filter);
  for (int i = 0; i < 5; ++i) {
    filters_[i]->SetEnabled(any[i], true);
    filters_[i]->SetSelected(i == filter, true);
    filters_[i]->SetVisible(current_list_ == 0, true);
  }
}

int32_t UI_BuildingManager::HandleEvent(WIDGET_EVENT* event) {
  if (event && event->code == kEventVAL0 && event->source) {
    const intptr_t command = event->source->GetValue();
    if (command >= kFilterCommand && command < kFilterCommand + 5 && event->source == filters_[command - kFilterCommand]) {
      SimulationHooks().shell->PlayEffect(69);
      const int32_t filter = static_cast<int32_t>(command - kFilterCommand);
      if (lists_[0]->GetBuildingFilter() == filter) return 0;
      for (int i = 0; i < 5; ++i) filters_[i]->SetSelected(i == filter, true);
      lists_[0]->SetFilter(filter);
      return 0;
    }
  }
  return UI_ObjectManager::HandleEvent(event);
}

void UI_BuildingManager::SelectFilterFor(const KV_REFERENCE& object) {
  auto* building = dynamic_cast<KV_BUILDING*>(AsJitter(object));
  if (!building || object.GetId().GetType() != kBuildingClass) return;
  const int32_t filter = BuildingFilterGroup(building->_building_type);
  if (lists_[0]->GetBuildingFilter() == filter) return;
  for (int i = 0; i < 5; ++i) filters_[i]->SetSelected(i == filter, true);
  lists_[0]->SetBuildingFilter(filter);
}

void UI_BuildingManager::DismantleSelected() {
  const int saved = current_list_;
  for (int i = 0; i < list_count_; ++i) {
    current_list_ = i;
    UI_ObjectManager::DismantleSelected();
  }
  current_list_ = saved;
  if (current_list_ == 0) UpdateFilterButtons();
}
