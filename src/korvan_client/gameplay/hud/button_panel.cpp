/*
 * Offers the commands that fit the selected object as a small panel of bitmap buttons and carries
 * out the one clicked. SetSelection takes the object, observes it and its holder, and has
 * UpdateButtons work out what is shown and enabled; a later change of the object comes back
 * through OnObjectChanged to the same method. A click travels through HandleEvent to RunCommand,
 * which calls the simulation, the control panel or the listener. The store searches serve twice,
 * silently to enable a button and again when the command runs. selected_, holder_ and multiple_
 * are the shared state, and Reset empties them.
 */
#include "korvan_client/gameplay/hud/button_panel.h"

#include <vector>

#include "gui/buttons.h"
#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"

namespace {

// One row per button. The command is both the index into buttons_ and the value the button sends
// back on a click. The block is the top of the button's pictures in the strip and need not follow
// the command number: command 3 has 240 (3 x 80), but command 14 has 480. Several rows share a
// place, such as 3 and 15 at (126, 2), so the Show calls must leave one button visible there.
struct ButtonPlace {
  int command;
  const char* tooltip;
  int block;
  int x;
  int y;
};
// In the order the buttons are made.
constexpr ButtonPlace kButtons[] = {
    {0, "Store a object in building", 0, 2, 2},
    {1, "Jettison item", 80, 64, 2},
    {3, "Start object dismantle", 240, 126, 2},
    {10, "Build selected jitter", 800, 2, 24},
    {11, "Store object in player or rover", 880, 64, 24},
    {2, "Deploy object", 160, 126, 24},
    {4, "Set rover patrol path", 320, 2, 24},
    {5, "Set an object or point for rover to defend", 400, 64, 24},
    {8, "Retreat to safety", 640, 64, 46},
    {13, "Cease firing", 1040, 2, 46},
    {17, "Allow firing", 1200, 2, 46},
    {9, "Relocate building", 720, 2, 24},
    {12, "Repair building", 960, 64, 24},
    {14, "Center view on object", 480, 126, 24},
    {15, "Confirm object dismantle", 560, 126, 2},
    {16, "Trade with selected player", 1120, 2, 24},
};

constexpr uint16_t kTypePlayer = 1;
constexpr uint16_t kTypeBuilding = 2;
constexpr uint16_t kTypeRover = 3;
constexpr uint16_t kTypeWeapon = 4;
constexpr uint16_t kTypeGear = 7;
constexpr uint16_t kTypeRegion = 8;
constexpr uint16_t kTypeGhost = 12;
constexpr uint16_t kTypeHoverboard = 13;

// A reference that tests false gives 0xfff, which equals none of the constants above, so callers
// can compare types without a null check first.
uint16_t TypeOf(const KV_REFERENCE& object) { return object ? object.GetId().GetType() : uint16_t{0xfff}; }

// A null object fails the cast and counts as no turret, so an unresolved holder may be passed in.
bool IsTurret(const KV_JITTER* object) {
  const auto* building = dynamic_cast<const KV_BUILDING*>(object);
  return building && building->_building_type == 10;
}

}  // namespace

ButtonPanel::ButtonPanel(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : FramedDialog(owner, nullptr, frame, listener, value, nullptr) {
  AcquirePdaArt();
  strip_.reset(LoadAssetBitmap(dynamic_cast<CRendererDrawPort*>(port_.get()), "art\\bp_buttons.bmp",
                               varnel_art_flag != 0, true, 0));
  // The pictures are stacked 20 pixels apart within a block, and the third one serves two states.
  // Command 3 with block 240 therefore uses the offsets 240, 260, 280, 280 and 300. The strip is
  // passed as a plain pointer that the panel keeps owning.
  for (const ButtonPlace& b : kButtons) {
    BitmapButton* button =
        new BitmapButton(this, RECT{b.x, b.y, 60, 20}, strip_.get(), POINT{0, b.block}, POINT{0, b.block + 20},
                         POINT{0, b.block + 40}, POINT{0, b.block + 40}, POINT{0, b.block + 60}, b.tooltip, this,
                         b.command);
    button->SetEnabled(false, false);
    // The index is not range-checked here, so a command added to the table must stay below
    // kCommandCount.
    buttons_[static_cast<size_t>(b.command)] = button;
  }
  // This replaces the frame given to the base class. The height passed is ignored, because
  // SetFrame works it out from the visible buttons.
  SetFrame(RECT{450, 6, 188, frame.height});
  active_ = true;
  SetVisible(false, false);
  SetEnabled(false, false);
}

// The buttons hold a plain pointer to strip_, so they are deleted in the body, before the members
// are destroyed. The loop relies on a deleted child leaving the panel's child list.
ButtonPanel::~ButtonPanel() {
  while (WIDGET* child = FrontChild()) delete child;
  buttons_.fill(nullptr);
  selected_link_.SetSubject(nullptr);
  holder_link_.SetSubject(nullptr);
  ReleasePdaArt();
}

// Gives null for a number out of range. Show, Enable and Visible all test for null, so they ignore
// such a command.
BitmapButton* ButtonPanel::Button(int command) const {
  return command >= 0 && command < kCommandCount ? buttons_[static_cast<size_t>(command)] : nullptr;
}

void ButtonPanel::Show(int command, bool show) {
  if (BitmapButton* button = Button(command)) button->SetVisible(show, true);
}

void ButtonPanel::Enable(int command, bool enable) {
  if (BitmapButton* button = Button(command)) button->SetEnabled(enable, true);
}

void ButtonPanel::ShowEach(std::initializer_list<int> commands, bool show) {
  for (int command : commands) Show(command, show);
}

void ButtonPanel::EnableEach(std::initializer_list<int> commands, bool enable) {
  for (int command : commands) Enable(command, enable);
}

bool ButtonPanel::Visible(int command) const {
  const BitmapButton* button = Button(command);
  return button && button->IsVisible();
}

// Runs SetFrame again on the current frame so that the height follows a change in which buttons
// are visible.
void ButtonPanel::Layout() { SetFrame(frame_); }

// The caller chooses position and width, never the height: 24 for the top row alone, 48 when a
// second-row button is visible, 72 when a third-row one is. The third row is tested last so that
// it wins: a rover shows Patrol, giving 48, then Retreat, giving 72. A new button that can stand
// alone in its row must be added to these lists.
void ButtonPanel::SetFrame(const RECT& rect) {
  int height = 24;
  for (int command : {kBuild, kPatrol, kRelocate, kDeploy, kTrade})
    if (Visible(command)) height = 48;
  for (int command : {kRetreat, kCeaseFire, kAllowFiring})
    if (Visible(command)) height = 72;
  FramedDialog::SetFrame(RECT{rect.x, rect.y, rect.width, height});
  InvalidateSelf();
}

// While inactive the panel ignores SetSelection. Activating it again does not bring back the old
// selection, which was cleared here.
void ButtonPanel::SetActive(bool active) {
  active_ = active;
  if (!active) {
    SIMULATION::ClearSelection();
    Reset();
  }
}

// The object already selected is ignored, so the buttons are not rebuilt for it. An empty or
// unsuitable object returns before selected_ is touched; emptying the panel is the work of Reset.
void ButtonPanel::SetSelection(const KV_REFERENCE& object, bool multiple) {
  if (!active_ || object.GetId() == selected_.GetId()) return;
  // A dismantle waiting for its confirmation belongs to the former object, so the pair goes back
  // to its first step before the new object is even judged.
  Show(kConfirmDismantle, false);
  Show(kStartDismantle, true);
  const int mode = SIMULATION::command_mode;
  if (!object || !Resolved(object) || mode == 6 || mode == 7 || TypeOf(object) == kTypeHoverboard ||
      SimulationHooks().gameplay->IsTradeSessionOpen() || IsMarketSessionOpen())
    return;
  SetEnabled(true, false);
  SetVisible(true, true);
  selected_ = object;
  selected_link_.SetSubject(REF_HANDLE<OBSERVABLE>(dynamic_cast<OBSERVABLE*>(object.Get())));
  // The holder and multiple_ must be set before UpdateButtons, which reads both.
  FollowHolder(*Resolved(object));
  multiple_ = multiple;
  UpdateButtons();
}

// A holder of region type is remembered but not observed. Keeping it in holder_ still matters,
// since OnObjectChanged compares ids with it to notice that the object has moved.
void ButtonPanel::FollowHolder(KV_JITTER& object) {
  holder_ = object.FindObject(object.GetContainerId());
  const bool watched = Resolved(holder_) && TypeOf(holder_) != kTypeRegion;
  holder_link_.SetSubject(REF_HANDLE<OBSERVABLE>(watched ? dynamic_cast<OBSERVABLE*>(holder_.Get()) : nullptr));
}

// Clears the panel alone and leaves the simulation's selection as it is; SetActive(false) clears
// both.
void ButtonPanel::Reset() {
  Show(kConfirmDismantle, false);
  Show(kStartDismantle, true);
  selected_link_.SetSubject(nullptr);
  holder_link_.SetSubject(nullptr);
  selected_ = KV_REFERENCE();
  holder_ = KV_REFERENCE();
  multiple_ = false;
  SetEnabled(false, false);
  SetVisible(false, true);
}

// An object that no longer resolves leaves the buttons untouched. The holder is looked up again
// just when the container id differs; a mere loss of hit points goes straight to UpdateButtons,
// where it can enable Repair.
void ButtonPanel::OnObjectChanged() {
  KV_JITTER* selected = Resolved(selected_);
  if (!selected) return;
  // The selected object moved (stowed in a building, taken out, put on): the buttons follow what
  // its new holder allows.
  if (selected->GetContainerId() != holder_.GetId()) FollowHolder(*selected);
  UpdateButtons();
  InvalidateSelf();
}

// Worked out once for each UpdateButtons pass and handed to the helpers. It is filled by position
// there, so the order of the fields must match that initializer. The pointers are plain ones and
// must not be kept after the pass.
struct ButtonPanel::TERMS {
  KV_JITTER* s;           // the selected object
  KV_JITTER* h;           // its holder, when resolved
  const KV_JITTER* player;
  uint16_t type;          // the selected object's type
  bool own;               // the local player owns it
  bool special;           // the region is special
  bool nerve_mode;        // the player commands from the nerve center
  bool refused;           // it is embedded and its placement is refused
  bool held_by_turret;    // a weapon mounted on a turret
};

// Starts from disabled buttons, picks one branch for the kind of selection and lets it enable what
// applies. The helpers set visibility and enabling separately, so a button can be shown but
// greyed.
void ButtonPanel::UpdateButtons() {
  KV_JITTER* s = Resolved(selected_);
  if (!s) return;
  KV_JITTER* h = Resolved(holder_);
  const uint16_t type = TypeOf(selected_);
  const TERMS t{s,
                h,
                Resolved(SIMULATION::local_player),
                type,
                s->GetOwnerId() == SIMULATION::local_player.GetId(),
                IsSpecialRegion(),
                SIMULATION::command_mode == 1,
                s->embedded_in && s->CheckPlacement() != RESULT_OK,
                type == kTypeWeapon && IsTurret(h)};

  // These five are cleared on every pass because the holder rules just add to them; without this a
  // permission from the former holder would linger.
  EnableEach({kBuild, kStoreInCarrier, kStoreInBuilding, kJettison, kStartDismantle}, false);
  Show(kTrade, false);
  // Ownership is asked first, with two exceptions: a ghost goes on to the trade branch, and in a
  // special region objects of others are treated like one's own. A built rover leading several
  // objects falls through to the last branch and keeps its unit orders.
  if (!t.own && type != kTypeGhost && !t.special) {
    ShowForForeignObject();
  } else if (type == kTypePlayer || type == kTypeGhost) {
    ShowForPlayer(t);
  } else if (multiple_ && !(type == kTypeRover && s->IsBuilt())) {
    ShowForSeveral(t);
  } else {
    // The holder rules come first since the branches below withdraw some of what they grant. An
    // item whose holder allows dropping it, for example, loses Jettison again in ShowForUnbuilt
    // when the region is special.
    ApplyHolderRules(t);
    if (!s->IsBuilt()) ShowForUnbuilt(t);
    else ShowForBuilt(t);
  }
  // Comes after the last Show, as the height depends on what ended up visible.
  Layout();
}

// Another player's object: nothing but the top row, all disabled.
void ButtonPanel::ShowForForeignObject() {
  ShowEach({kPatrol, kDefend, kRetreat, kCeaseFire, kCenter, kAllowFiring, kRelocate, kRepair, kStoreInCarrier,
            kDeploy},
           false);
  EnableEach({kStartDismantle, kStoreInCarrier, kStoreInBuilding, kBuild, kDeploy}, false);
}

// A player or another player's avatar: Trade alone, for one other player.
void ButtonPanel::ShowForPlayer(const TERMS& t) {
  Show(kTrade, true);
  // The local player's own avatar still shows Trade, but disabled, and so does a multiple
  // selection.
  Enable(kTrade, t.s != t.player && !multiple_);
  EnableEach({kStartDismantle, kStoreInCarrier, kStoreInBuilding, kBuild, kDeploy}, false);
  ShowEach({kBuild, kPatrol, kDefend, kRetreat, kCeaseFire, kCenter, kAllowFiring, kRelocate, kRepair,
            kStoreInCarrier, kDeploy},
           false);
}

// Several objects not led by a built rover: the commands that act on the whole selection.
void ButtonPanel::ShowForSeveral(const TERMS& t) {
  ShowEach({kPatrol, kDefend, kRetreat, kCeaseFire, kCenter, kAllowFiring, kRelocate, kRepair, kDeploy}, false);
  Show(kStoreInCarrier, true);
  Show(kBuild, true);
  Enable(kJettison, !t.nerve_mode && !t.special);
  // Objects of others reach this point in a special region, hence the test.
  if (t.own) Enable(kStartDismantle, true);
  // Storing is enabled both ways without a search, because StoreSelection looks for a receiver
  // object by object and skips those that have none.
  Enable(kStoreInCarrier, true);
  Enable(kStoreInBuilding, true);
  EnableEach({kBuild, kDeploy}, false);
}

// What the holder allows: a finished building builds and drops what it holds, a player or a rover
// stores in a building and drops where placement is allowed.
void ButtonPanel::ApplyHolderRules(const TERMS& t) {
  // Without a resolved holder nothing is granted, and the buttons stay disabled as UpdateButtons
  // left them.
  if (!t.h) return;
  const uint16_t holder_type = TypeOf(holder_);
  if (holder_type == kTypeBuilding) {
    const auto* building = dynamic_cast<const KV_BUILDING*>(t.h);
    // A zero buildTimer marks a finished building. Type 6, the one FindStoreBuilding uses as its
    // warehouse, grants neither Build nor Jettison here.
    if (building && building->_building_type != 6 && t.h->buildTimer == 0.0f) {
      Enable(kBuild, true);
      Enable(kJettison, true);
    }
    if (t.h->buildTimer != 0.0f) Enable(kJettison, false);
    // Runs the same search as the command itself, with reporting off, so that merely selecting an
    // object plays no refusal.
    if (Resolved(FindStoreCarrier(selected_, false))) Enable(kStoreInCarrier, true);
  } else if (holder_type == kTypePlayer || holder_type == kTypeRover) {
    if (Resolved(FindStoreBuilding(selected_, false))) Enable(kStoreInBuilding, true);
    if (t.s->CheckPlacement() == RESULT_OK) Enable(kJettison, true);
  }
}

// An object not built yet: built, stored or dropped; a camp's first nerve center is built in place.
void ButtonPanel::ShowForUnbuilt(const TERMS& t) {
  Enable(kStartDismantle, false);
  ShowEach({kPatrol, kDefend, kRetreat, kCeaseFire, kCenter, kAllowFiring, kRelocate, kRepair, kDeploy}, false);
  Show(kStoreInCarrier, true);
  Show(kBuild, true);
  const auto* building = dynamic_cast<const KV_BUILDING*>(t.s);
  const auto* region = dynamic_cast<const KV_REGION*>(SIMULATION::current_region.Get());
  // This grants Build without regard to the holder: a type 1 building with a zero buildTimer may
  // be built while the region has no nerve center. Once there is one, just the holder rules can
  // grant it.
  if (t.type == kTypeBuilding && building && building->_building_type == 1 && t.s->buildTimer == 0.0f &&
      !t.special && region && !region->nerve_center)
    Enable(kBuild, true);
  // Withdraws what the holder rules may have granted: nothing is dropped in a special region, nor
  // out of the local player's own hold while commanding from the nerve center.
  if (t.special || (t.nerve_mode && t.h && t.h == t.player)) Enable(kJettison, false);
  if (t.held_by_turret) EnableEach({kJettison, kBuild}, false);
}

// A built object: dismantled and deployed unless its placement is refused, then by its type.
void ButtonPanel::ShowForBuilt(const TERMS& t) {
  // An object of another owner keeps the disabled state set at the start of UpdateButtons.
  if (t.own) Enable(kStartDismantle, !t.refused);
  Enable(kDeploy, !t.refused);
  if (t.special) Enable(kBuild, false);
  struct TYPE_BUTTONS {
    uint16_t first;
    uint16_t last;
    void (ButtonPanel::*show)(const TERMS&);
  };
  static constexpr TYPE_BUTTONS kByType[] = {
      {kTypeBuilding, kTypeBuilding, &ButtonPanel::ShowBuildingButtons},
      {kTypeRover, kTypeRover, &ButtonPanel::ShowRoverButtons},
      {kTypeWeapon, kTypeGear, &ButtonPanel::ShowItemButtons},
  };
  // The first range that holds the type decides and ends the method. Type 5 fails the building and
  // rover rows and matches the third, as it lies between 4 and 7. A type in no row keeps what was
  // set above.
  for (const TYPE_BUTTONS& row : kByType)
    if (t.type >= row.first && t.type <= row.last) return (this->*row.show)(t);
}

// A building: relocated, repaired, centred on; an armed one holds or opens fire.
void ButtonPanel::ShowBuildingButtons(const TERMS& t) {
  const auto* building = dynamic_cast<const KV_BUILDING*>(t.s);
  // Relocate, Repair and Center occupy the places of Build, Store in carrier and Deploy, so the
  // latter are hidden.
  ShowEach({kPatrol, kDefend, kRetreat, kStoreInCarrier, kDeploy, kBuild}, false);
  ShowEach({kCeaseFire, kRepair, kRelocate, kCenter, kAllowFiring}, true);
  const bool idle = t.s->buildTimer == 0.0f;
  Enable(kRelocate, !t.special && idle);
  const auto* region = dynamic_cast<const KV_REGION*>(SIMULATION::current_region.Get());
  // The region's own nerve center cannot be dismantled from here; another type 1 building can.
  const bool nerve_center =
      building && building->_building_type == 1 && region && region->nerve_center.Get() == t.s;
  if (nerve_center || t.special) Enable(kStartDismantle, false);
  // Armed means a resolved weapon or building type 15, and in both cases a finished building.
  const bool armed = building && (Resolved(building->_weapon) || building->_building_type == 15) && idle;
  // The two firing buttons share a place, so one of them is always hidden. An armed building with
  // a positive _cease_fire shows Allow firing; otherwise Cease firing is shown, and for an unarmed
  // building it is greyed.
  if (armed && t.s->_cease_fire > 0.0f) {
    Enable(kCeaseFire, false);
    Show(kCeaseFire, false);
    Enable(kAllowFiring, true);
  } else {
    Enable(kCeaseFire, armed);
    Enable(kAllowFiring, false);
    Show(kAllowFiring, false);
  }
  Enable(kRepair, idle && t.s->GetHitPoints() != t.s->GetMaxHitPoints() && !t.special);
  // Overrides the holder rules, which may have enabled it.
  Enable(kJettison, false);
  Enable(kCenter, t.nerve_mode);
}

// A rover: the unit orders, with Cease firing or Allow firing by its standing order.
void ButtonPanel::ShowRoverButtons(const TERMS& t) {
  ShowEach({kRelocate, kRepair, kStoreInCarrier, kDeploy, kBuild}, false);
  ShowEach({kPatrol, kDefend, kRetreat}, true);
  EnableEach({kPatrol, kDefend, kRetreat}, true);
  ShowEach({kCeaseFire, kCenter, kAllowFiring}, true);
  const auto* rover = dynamic_cast<const KV_ROVER*>(t.s);
  // A failed cast counts as not holding, so Cease firing is offered. While holding, Allow firing
  // is enabled and Cease firing is disabled and hidden.
  const bool holding = rover && rover->order == KV_ROVER::kOrderCeaseFire;
  Enable(holding ? kAllowFiring : kCeaseFire, true);
  Enable(holding ? kCeaseFire : kAllowFiring, false);
  Show(holding ? kCeaseFire : kAllowFiring, false);
  Enable(kCenter, t.nerve_mode);
}

// A weapon, modifier, armor or gear: deployed from a player, dropped unless it lies on the ground.
void ButtonPanel::ShowItemButtons(const TERMS& t) {
  ShowEach({kRelocate, kRepair, kCeaseFire, kCenter, kAllowFiring, kPatrol, kDefend, kRetreat}, false);
  ShowEach({kDeploy, kStoreInCarrier, kBuild}, true);
  const uint16_t container_type = t.s->GetContainerId().GetType();
  // Gear is deployed from a player alone: the same gear in a rover has Deploy greyed, whereas a
  // weapon there may still have it enabled.
  const bool gear_off_player = t.type == kTypeGear && TypeOf(holder_) != kTypePlayer;
  Enable(kDeploy, !t.refused && container_type != kTypeBuilding && !gear_off_player);
  // Replaces the answer of the holder rules. An item whose container is the region already lies
  // there, and a weapon on a turret has to stay mounted.
  Enable(kJettison, container_type != kTypeRegion && !t.refused && !t.held_by_turret);
}

// The event carries the address of an id, so the id is copied into a member that outlives this
// call; the next send overwrites it. The event goes directly to the base class, past the click
// handling below.
void ButtonPanel::SendToListener(uint32_t code, const KV_OBJECT_ID& id) {
  event_id_ = id;
  WIDGET_EVENT event;
  event.code = code;
  event.source = this;
  event.value = reinterpret_cast<intptr_t>(&event_id_);
  FramedDialog::HandleEvent(&event);
}

// Clicks from the panel's own children end here, and a value without a button is swallowed.
// Everything else passes to the base class.
int32_t ButtonPanel::HandleEvent(WIDGET_EVENT* event) {
  if (event && event->code == kEventVAL0 && event->source && event->source->GetOwnerWidget() == this) {
    const auto command = static_cast<int>(event->source->GetValue());
    if (Button(command)) RunCommand(command);
    return 0;
  }
  return FramedDialog::HandleEvent(event);
}

void ButtonPanel::RunCommand(int command) {
  // A killed player gives no orders until the next arrival.
  if (SIMULATION::IsLocalPlayerDown()) return;
  if (command != kConfirmDismantle) SimulationHooks().shell->PlayEffect(69);
  GAME_SCREEN* state = GameScreen();
  ControlPanel* control = state ? state->GetControlPanel() : nullptr;
  // The readied item is cleared before the command acts, while the selection is still in place.
  if ((command == kStoreInBuilding || command == kStoreInCarrier || command == kConfirmDismantle) && control)
    control->ClearReadyItem();
  switch (command) {
    case kStoreInBuilding: StoreSelection(false); break;
    case kStoreInCarrier: StoreSelection(true); break;
    case kJettison: JettisonSelection(); break;
    case kDeploy:
      // They stay disabled until UpdateButtons runs again, which keeps a second command from being
      // given meanwhile.
      for (int c : {kStartDismantle, kJettison, kBuild, kDeploy}) Enable(c, false);
      // The object is looked up again by its id and readied, with its announcement.
      if (control && object_dictionary) control->SetCurrentObject(object_dictionary->Find(selected_.GetId()), true);
      break;
    case kBuild: BuildSelection(); break;
    case kStartDismantle:
      // The first click dismantles nothing. It puts the confirm button in the same place, and a
      // click on that one runs DismantleSelection. Selecting another object or resetting the panel
      // takes the request back.
      Show(kStartDismantle, false);
      Show(kConfirmDismantle, true);
      Enable(kConfirmDismantle, true);
      break;
    case kPatrol: SIMULATION::OrderPatrol(); break;
    // The defend button sends the same order as the Defend key: the button's tooltip and picture
    // both say defend.
    case kDefend: SIMULATION::OrderDefend(); break;
    case kRetreat: SIMULATION::OrderRetreat(); break;
    case kRelocate:
      // The listener gets the id, and the selection is kept.
      if (selected_) SendToListener(kEventRelocate, selected_.GetId());
      break;
    case kRepair: SIMULATION::StartRepair(); break;
    case kCeaseFire:
      // The buttons are swapped at once, without waiting for the object to report its change. Both
      // sit in the third row, so the panel keeps its height and needs no new layout.
      SIMULATION::OrderCeaseFire();
      Show(kAllowFiring, true);
      Enable(kAllowFiring, true);
      Show(kCeaseFire, false);
      break;
    case kCenter:
      if (SIMULATION::command_mode == 1 && Resolved(selected_)) SIMULATION::CenterViewOn(selected_);
      break;
    case kConfirmDismantle:
      DismantleSelection();
      Show(kConfirmDismantle, false);
      Enable(kConfirmDismantle, false);
      Show(kStartDismantle, true);
      break;
    case kTrade:
      if (GAME_SCREEN* state = GameScreen()) state->OnTradeRequest(selected_.GetId());
      SIMULATION::ClearSelection();
      break;
    case kAllowFiring:
      SIMULATION::OrderFireAtWill();
      Show(kCeaseFire, true);
      Enable(kCeaseFire, true);
      Show(kAllowFiring, false);
      break;
    default: break;
  }
}

// The avatar's build test decides first (its refusal is played); then a building starts its
// placement through the listener and any other object is asked to be built.
void ButtonPanel::BuildSelection() {
  if (!selected_) return;
  // A copy is taken because the selection is cleared before the object is used for the last time.
  // A refusal returns earlier and so leaves the selection standing.
  const KV_REFERENCE object = selected_;
  auto* player = dynamic_cast<KV_AVATAR*>(Resolved(SIMULATION::local_player));
  if (!player) return;
  const uint8_t code = player->BuildStructure(object, 0);
  if (code != RESULT_OK) {
    GameServices().PlayErrorCode(code, 127);
    return;
  }
  SIMULATION::ClearSelection();
  if (TypeOf(object) == kTypeBuilding)
    SendToListener(kEventPlaceBuilding, object.GetId());
  else
    SIMULATION::AttemptBuild(object);
}

namespace {

constexpr uint8_t kPaddockEmpty = 1;
constexpr uint8_t kPaddockObstructed = 2;
// Reported when no CanContain call has supplied a code, as when the one object in the paddock does
// not resolve outside nerve-center work.
constexpr uint8_t kRefusedByDefault = 27;
constexpr uint8_t kContainerMove = 1;

// Code 0 means accepted and is silent, as is a search made just to enable a button.
void Report(bool report, uint8_t code) {
  if (report && code != 0) SimulationHooks().shell->PlayErrorCode(code, 127);
}

// The object's holder; a modifier on a weapon or armor climbs to the item's holder. An object that
// stands in the region has none.
KV_REFERENCE HolderOf(KV_JITTER* object) {
  // The climb is one step and no more. An object on a weapon carried by a rover gives the rover,
  // whereas holder_ in the panel would be the weapon itself.
  KV_REFERENCE holder = object->FindObject(object->GetContainerId());
  const uint16_t type = TypeOf(holder);
  if (KV_JITTER* item = Resolved(holder); item && (type == kTypeWeapon || type == 6))
    holder = item->FindObject(item->GetContainerId());
  return TypeOf(holder) == kTypeRegion ? KV_REFERENCE() : holder;
}

// The building that makes objects of the type, for a holder that stands in none.
uint8_t FactoryFor(uint16_t type) {
  // The results are building types for FindBuildingOfType; a weapon, for example, gives 7. With 0
  // the caller skips that lookup and goes on to the type 6 building.
  switch (type) {
    case kTypeBuilding: return 1;
    case kTypeRover: return 5;
    case kTypeWeapon: return 7;
    case 5: return 4;
    case 6: return 2;
    case kTypeGear: return 3;
    default: return 0;
  }
}

}  // namespace

// Picks one candidate, asks whether it can contain the object and returns it, or an empty
// reference. Outside nerve-center work the candidate is the building stood in; in it, the pointed
// object comes first, then the building stood in, then one found by type.
KV_REFERENCE ButtonPanel::FindStoreBuilding(const KV_REFERENCE& object_reference, bool report) {
  KV_JITTER* object = Resolved(object_reference);
  if (!object) return KV_REFERENCE();
  const KV_REFERENCE holder = HolderOf(object);
  const uint16_t holder_type = TypeOf(holder);
  // An object already held by a building has nothing to gain here. One standing in the region has
  // an empty holder and goes on.
  if (holder && holder_type != kTypePlayer && holder_type != kTypeRover) return KV_REFERENCE();
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  if (!region) return KV_REFERENCE();
  const bool nerve_mode = SIMULATION::command_mode == 1;
  KV_REFERENCE candidate;
  if (TypeOf(object_reference) == kTypeBuilding && nerve_mode) candidate = region->nerve_center;
  // Set after the nerve center so that a resolved pointer object replaces it.
  if (nerve_mode && Resolved(SIMULATION::pointer_object)) candidate = SIMULATION::pointer_object;
  KV_REFERENCE warehouse;
  bool warehouse_asked = false;
  if (!Resolved(candidate)) {
    // The building the holding player (the local player for a player holder) or rover stands in.
    KV_JITTER* stander = holder_type == kTypePlayer ? Resolved(SIMULATION::local_player) : Resolved(holder);
    // With no holder there is no stander, so the candidate stays empty; outside nerve-center work
    // that is reported as an empty paddock.
    if (stander) candidate = stander->paddock;
    if (!Resolved(candidate)) {
      if (!nerve_mode) {
        Report(report, kPaddockEmpty);
        return KV_REFERENCE();
      }
      if (holder_type != kTypePlayer) return KV_REFERENCE();
      // The building matched to the object's type is preferred, and the type 6 building stands in
      // when none resolves.
      if (const uint8_t factory = FactoryFor(TypeOf(object_reference))) candidate = region->FindBuildingOfType(factory);
      warehouse = region->FindBuildingOfType(6);
      warehouse_asked = true;
      if (!Resolved(candidate)) candidate = warehouse;
      if (!Resolved(candidate)) return KV_REFERENCE();
    }
  }
  uint8_t code = Resolved(candidate)->CanContain(object_reference, 0);
  if (code == 0) return candidate;
  // The second chance applies when the building was found by type: if the matched one refuses, the
  // warehouse is asked, and the code reported is then the warehouse's.
  if (warehouse_asked && Resolved(warehouse)) {
    code = Resolved(warehouse)->CanContain(object_reference, 0);
    if (code == 0) return warehouse;
  }
  Report(report, code);
  return KV_REFERENCE();
}

// The reverse of FindStoreBuilding: the object must be held by a building, and the receiver is
// whatever occupies that building's paddock or, in nerve-center work, the local player.
KV_REFERENCE ButtonPanel::FindStoreCarrier(const KV_REFERENCE& object_reference, bool report) {
  KV_JITTER* object = Resolved(object_reference);
  if (!object || !SIMULATION::ResolvedCurrentRegion()) return KV_REFERENCE();
  const KV_REFERENCE holder = HolderOf(object);
  const auto* building = dynamic_cast<const KV_BUILDING*>(Resolved(holder));
  if (!building || TypeOf(holder) != kTypeBuilding) return KV_REFERENCE();
  const bool nerve_mode = SIMULATION::command_mode == 1;
  uint8_t code = kRefusedByDefault;
  const KV_SET& paddock = building->_paddock_objects;
  // With more than one object in the paddock there is no telling which should receive, so the
  // search stops, even in nerve-center work.
  if (paddock.Size() > 1) {
    Report(report, kPaddockObstructed);
    return KV_REFERENCE();
  }
  if (paddock.Size() == 0 && !nerve_mode) {
    Report(report, kPaddockEmpty);
    return KV_REFERENCE();
  }
  if (paddock.Size() == 1) {
    const KV_REFERENCE member = *paddock.begin();
    if (KV_JITTER* carrier = Resolved(member)) {
      code = carrier->CanContain(object_reference, 0);
      if (code == 0) return member;
    }
  }
  // Reached with an empty paddock or after its occupant refused. The player's answer then replaces
  // the occupant's code, so the last refusal is the one reported.
  if (nerve_mode) {
    if (KV_JITTER* player = Resolved(SIMULATION::local_player)) {
      code = player->CanContain(object_reference, 0);
      if (code == 0) return SIMULATION::local_player;
    }
  }
  Report(report, code);
  return KV_REFERENCE();
}

// Returns a copy, so the callers' loops do not walk the simulation's live selection while their
// commands run. With A and B selected there and A in the panel, both are returned; with C in the
// panel, C alone.
std::vector<KV_REFERENCE> ButtonPanel::CommandObjects() const {
  if (!selected_ || SIMULATION::selection.Contains(selected_.GetId()))
    return std::vector<KV_REFERENCE>(SIMULATION::selection.begin(), SIMULATION::selection.end());
  return {selected_};
}

void ButtonPanel::StoreSelection(bool in_carrier) {
  // Refusals are reported outside nerve-center work.
  const bool report = SIMULATION::command_mode != 1;
  const std::vector<KV_REFERENCE> objects = CommandObjects();
  for (const KV_REFERENCE& object : objects) {
    if (!object) continue;
    // The search is made afresh for each object, so one without a receiver is left where it is and
    // the rest are still sent.
    const KV_REFERENCE receiver = in_carrier ? FindStoreCarrier(object, report) : FindStoreBuilding(object, report);
    if (Resolved(receiver))
      SIMULATION::SendObjectCommand(kContainerMove, receiver.GetId(), object.GetId(), VECTOR4D(0.0, 0.0, 0.0, 1.0));
  }
  SIMULATION::ClearSelection();
}

void ButtonPanel::DismantleSelection() {
  // The simulation asks the local player's dismantle check of each object before it sends.
  const std::vector<KV_REFERENCE> objects = CommandObjects();
  for (const KV_REFERENCE& object : objects)
    if (object) SIMULATION::Dismantle(object);
  SIMULATION::ClearSelection();
}

void ButtonPanel::JettisonSelection() {
  // Every object acted on but players is dropped where its holder is.
  const std::vector<KV_REFERENCE> objects = CommandObjects();
  for (const KV_REFERENCE& object : objects) {
    // The container id is read from the object itself, so one that does not resolve has to be
    // skipped.
    const KV_JITTER* jitter = Resolved(object);
    if (!jitter || TypeOf(object) == kTypePlayer) continue;
    GameServices().SendObjectCommand(0, jitter->GetContainerId(), object.GetId(), VECTOR4D(0.0, 0.0, 0.0, 1.0));
  }
  SIMULATION::ClearSelection();
}
