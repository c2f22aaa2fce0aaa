// The game-play state's listener operation: the notifications of its HUD pieces and the keys that
// no widget took. A few keys are the state's own; every other key goes to the named key actions
// through the "custom" key map.
#include <cmath>

#include "gui/event_timer.h"
#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "gui/widget.h"
#include "korvan_client/gameplay/hud/button_panel.h"
#include "korvan_client/comm/chat_panel.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/world.h"
#include "korvan_client/worldmap/world_view.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_shared/building.h"
#include "shared_kernel/named_object_registry.h"
#include "korvan_shared/heightmap.h"
#include "shared_kernel/kernel.h"

namespace {

constexpr uint32_t kEventSKEY = GuiFourCC("SKEY");
constexpr int kTradePopupList = 3333;

constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;

// The reserved keys of the state. Answers true when the key is the state's own, whether or not
// something is done for it now; false sends it on to the key map.
bool HandleReservedKey(int key, uint16_t code) {
  const bool release = (code & kKeyRelease) != 0;
  switch (key) {
    // Escape (handled by the caller) steps back through the view modes, Tab steps through the
    // control panel's rows and Return opens the chat line; none of them reaches the key map, also
    // not on release.
    case kKeyEscape:
    case kKeyTab:
    case kKeyReturn: return true;
    default: break;
  }
  if (key < '1' || key > '9') return false;
  if (release) return true;
  const uint16_t plain = code & ~kKeyControl;
  if (plain < '1' || plain > '9') return false;
  // Control and a digit makes the selection that unit group: the state's own key. A digit alone
  // selects a unit group only in the playfield and camp views; elsewhere it is a bindable key.
  const auto group = static_cast<uint8_t>(plain - '0');
  const int modifiers = GetModifierKeys();
  if (modifiers == kGuiControl) {
    SIMULATION::SendSelectionFlags(group);
    return true;
  }
  if (modifiers == 0 && (current_view_mode == kViewFirstPerson || current_view_mode == kViewCamp)) {
    SIMULATION::SelectUnitGroup(group);
    return true;
  }
  return false;
}

// Tab steps through the control panel's rows (Shift-Tab backwards, opening the rover list's rows
// when no list is open); in nerve-center work without a followed rover it cycles the units, or
// centres the view on the rover the button panel shows.
void TabKey(ControlPanel* control, ButtonPanel* buttons) {
  if (!control) return;
  if (!SIMULATION::followed_rover && SIMULATION::command_mode != 0 && buttons) {
    const KV_REFERENCE& shown = buttons->GetSelectedObject();
    if (!shown) {
      control->CycleUnits();
      return;
    }
    if (shown.GetId().GetType() == OBJECT_TYPE_ROVER) {
      SIMULATION::CenterViewOn(shown);
      return;
    }
  }
  const int modifiers = GetModifierKeys();
  if (modifiers == kGuiShift)
    control->SelectRowAbove(true);
  else if (modifiers == 0)
    control->SelectRowBelow(true);
}

// Where a placement starts: the terrain under the pointer, or ahead of the player when the
// pointer is over the sky.
bool PlacementPoint(VECTOR4D& point) {
  float start[3], far_point[3];
  PointerWorldSegment(start, far_point);
  return GamePlayState::FindPlacementPoint(terrain_height_map, start, far_point, Resolved(SIMULATION::local_player),
                                           &point);
}

// An object screen asks to place a building (`relocate` false) or to move a placed one: the build
// proxy becomes the building to place, or a placeholder that will carry the moved building's copy,
// and the placement starts where the pointer is.
void StartPlacement(const WIDGET_EVENT& event, bool relocate) {
  if (SIMULATION::build_proxy.GetState() > 0 || !event.value) return;
  const KV_OBJECT_ID id = *reinterpret_cast<const KV_OBJECT_ID*>(event.value);
  KV_OBJECT_ID building, owner;
  uint8_t direction = 0;
  if (relocate) {
    if (auto* placed = dynamic_cast<KV_BUILDING*>(FindMessageObject(id, false).Get())) direction = placed->_direction;
    const KV_REFERENCE placeholder = FindMessageObject(KV_OBJECT_ID(id.GetType(), 0, 0), true);
    if (auto* copy = dynamic_cast<KV_JITTER*>(placeholder.Get())) copy->SetOwnerId(id);
    SIMULATION::build_proxy = placeholder;
    building = owner = id;
  } else {
    SIMULATION::build_proxy = FindMessageObject(id, false);
  }
  VECTOR4D point;
  if (!SIMULATION::current_region.Get()) {
    SIMULATION::build_proxy = nullptr;
    return;
  }
  if (!PlacementPoint(point)) return;
  SIMULATION::CreateBuildProxy(GRID::PointToSquare(point).ToWorld(), building, owner, direction);
}

}  // namespace

int32_t GamePlayState::HandleEvent(WIDGET_EVENT* event) {
  if (!event) return 0;
  if (event->code == kEventVAL0) {
    if (event->source && event->source->GetValue() == kViewWorldMap) {
      if (!mode_panel || !mode_panel->IsEnabled()) return 0;
      if (current_view_mode != kViewWorldMap) {
        SetMode(kViewWorldMap);
      } else {
        mode_panel->SetMode(kViewWorldMap);
        if (world_view) world_view->CycleLevel();
      }
      return 0;
    }
    if (event->source && event->source->GetValue() == kTradePopupList) {
      if (event->value == 0) OnTradeRequest(popup_target);
      popup_target = KV_OBJECT_ID();
    }
    // The mode panel's buttons carry their view mode as value.
    if (mode_panel && event->source && event->source->GetOwnerWidget() == mode_panel) {
      const auto mode = static_cast<int>(event->source->GetValue());
      if (mode >= kViewFirstPerson && mode <= kViewHelp) SetMode(mode);
    }
    return 0;
  }
  if (event->code == kEventETEX) {
    // The state's timers, told apart by their values.
    switch (event->value) {
      case 0:
        // The incoming trade request has expired.
        if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(trade_request_timer.Get());
        trade_request_timer.Reset();
        break;
      case 1: SlideTradeDialog(); break;
      case 2: SlideRecycleDialog(); break;
      default: break;
    }
    return 0;
  }
  if (event->code == kEventWorldZoom) {
    static const char* const kMapViews[] = {"NC_QuadrantView", "NC_SectorView", "NC_LocalView"};
    if (event->value < 0 || event->value > 2) return 0;
    REF_HANDLE<STATE> view(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find(kMapViews[event->value]).Get()));
    view_manager_->SetNext(view);
    input_3d = false;
    return 0;
  }
  if (event->code == kEventPlaceBuilding || event->code == kEventRelocate) {
    StartPlacement(*event, event->code == kEventRelocate);
    return 0;
  }
  if (event->code == kEventSKEY) event->code = kEventKEYD;
  if (event->code != kEventKEYD) return 0;

  const uint16_t code = EventToKeyCode(*event);
  // A release carries no character; its key is the key-map code's (the reserved keys' virtual
  // keys equal their characters).
  int key = static_cast<int>(event->value & 0xFFFF);
  if (key == 0 && (code & kKeyRelease)) key = code & 0xFF;
  if (key == kKeyEscape && !(code & kKeyRelease)) OnEscapeKey();
  // Return opens the chat line for typing when nothing is being typed in.
  if (key == kKeyReturn && !(code & kKeyRelease) && !GuiGetCaptureWidget() && comm_panel && comm_panel->GetInputLine())
    comm_panel->GetInputLine()->SetCapture(0);
  if (key == kKeyTab && !(code & kKeyRelease)) TabKey(control_panel, button_panel);
  if (HandleReservedKey(key, code)) return 0;
  if (code == 0) return 0;
  DispatchGameKey(code);
  return 0;
}

bool GamePlayState::FindPlacementPoint(const HEIGHTMAP* ground, const float start[3], const float end[3],
                                       const KV_JITTER* player, VECTOR4D* point) {
  float t = 0;
  if (ground && ground->IntersectSegment(start, end, &t)) {
    if (t >= 1.0f) return false;
    *point = VECTOR4D{start[0] + t * (end[0] - start[0]), start[1] + t * (end[1] - start[1]),
                      start[2] + t * (end[2] - start[2]), 1.0};
    return true;
  }
  if (!player) return false;
  const double heading = player->orientation.y;
  *point = VECTOR4D{player->position.x + 1000.0 * std::cos(heading), player->position.y + 1000.0 * std::sin(heading),
                    player->position.z, 1.0};
  return true;
}
