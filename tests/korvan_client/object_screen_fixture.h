#pragma once
// The shared fixture of the object, trade, market, communication and options screens' tests.
//
// On top of the interface's screen (screen_fixture.h: kernel on a test clock, 640 by 480 screen
// at scale 1, disk files from the working folder) it gives:
// - the client's own object dictionary and factories, and builders that put regions, players,
//   buildings and items into it, resolved, with their container, position and prototype;
// - both server links as recording links: every message sent on either is kept as its bytes
//   (RegionSent, ManagerSent: the message bodies, length taken off);
// - the game model's services of the client, so that object commands reach the region link;
// - recording hooks: every sound (PlayEffect, PlayErrorCode, PlayVoiceOver) and every message
//   printed in the message window (PrintGameMessage) as a line ("PlayEffect 69");
// - every pointer change (cursor modes in order) and every tooltip text shown;
// - a shown window over the whole screen that the widgets under test live in (window_);
// - the first-person view mode and command mode 0.
// Everything is put back in TearDown, the objects before the dictionary. Prototypes live for the
// whole test program: a test sets every prototype field it relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "gui/window.h"
#include "korvan_client/app/client_game_services.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/app/object_factories.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_datatype/object_dictionary.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/game_services.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "recording_hooks.h"
#include "recording_link.h"
#include "screen_fixture.h"

namespace object_screen_test {

class ObjectScreenTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    varnel = &disk_;
    KV_RegisterObjectFactories();
    SetGameServices(&services_);
    SIMULATION::regionserver = REF_HANDLE<SECURE_CONNECTION>(region_link_.Get());
    SIMULATION::manager = REF_HANDLE<SECURE_CONNECTION>(manager_link_.Get());
    SIMULATION::command_mode = 0;
    current_view_mode = 200;
    Records() = this;
    previous_tooltip_ = GuiSetTooltipDisplay([](const char* text) { Records()->tooltips.push_back(text); });
    previous_cursor_ = SetCursorWatcher([](int mode) { Records()->cursor_modes.push_back(mode); });
    window_ = new WINDOW(Port(), RECT{0, 0, 640, 480}, nullptr, 0);
    window_->SetVisible(true, false);
  }
  void TearDown() override {
    delete window_;
    window_ = nullptr;
    GuiSetTooltipDisplay(previous_tooltip_);
    SetCursorWatcher(previous_cursor_);
    Records() = nullptr;
    InventoryTargetRef = KV_REFERENCE();
    SIMULATION::selection.Empty();
    SIMULATION::local_player = KV_REFERENCE();
    SIMULATION::current_region = KV_REFERENCE();
    SIMULATION::regionserver.Reset();
    SIMULATION::manager.Reset();
    SIMULATION::command_mode = 0;
    current_view_mode = -1;
    SetGameServices(nullptr);
    objects_.clear();
    KV_FreeObjectFactories();
    ScreenTest::TearDown();
  }

  // --- the world ---
  // A region made current, resolved; its operator (the player who runs the camp) when given.
  KV_REGION* Region(uint32_t number, const KV_OBJECT_ID& operator_id = KV_OBJECT_ID()) {
    KV_REGION* region = Make<KV_REGION>(KV_OBJECT_ID(OBJECT_TYPE_REGION, number));
    region->owner_id = operator_id;
    SIMULATION::current_region = region;
    return region;
  }
  // A player standing in the current region at (x, y); local makes him the local player, arrived
  // and alive (a killed one gives no orders).
  KV_PLAYER* Player(uint32_t number, const std::string& name, double x = 0, double y = 0, bool local = false) {
    KV_PLAYER* player = Make<KV_PLAYER>(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, number));
    player->_name = name;
    Place(player, RegionId(), x, y);
    if (local) {
      SIMULATION::local_player = player;
      player->_active = 1;
    }
    return player;
  }
  // A building standing in the current region.
  KV_BUILDING* Building(uint32_t number, uint16_t model, double x = 0, double y = 0, bool built = true) {
    KV_BUILDING* building = Make<KV_BUILDING>(KV_OBJECT_ID(OBJECT_TYPE_BUILDING, number));
    Bind(building, model);
    building->built_in = built;
    Place(building, RegionId(), x, y);
    return building;
  }
  // An object of any type held by the container (the current region when none is given).
  KV_JITTER* Item(uint16_t type, uint32_t number, uint16_t model, const KV_OBJECT_ID& container = KV_OBJECT_ID(),
                  bool built = true) {
    KV_JITTER* item = Make<KV_JITTER>(KV_OBJECT_ID(type, number));
    Bind(item, model);
    item->built_in = built;
    Place(item, container.IsEmpty() ? RegionId() : container, 0, 0);
    return item;
  }
  // A drag of the payload of the kind let go over the target list, 10 units into it: whether the
  // list took it (and then was dropped on).
  static bool DragOnto(UI_ObjectList* target, WIDGET* payload, intptr_t kind) {
    GuiBeginDrag(payload, kind);
    const RECT f = target->GetFrame();
    const POINT at{f.x + 10, f.y + 10};
    const bool taken = target->CanAcceptDrop(payload, kind, at);
    if (taken) {
      WIDGET_EVENT drop;
      drop.code = kEventDROP;
      drop.value = kind;
      drop.x = at.x;
      drop.y = at.y;
      target->OnDROP(&drop);
    }
    GuiEndDrag();
    return taken;
  }
  // The prototype of a model (made on first use) with its name.
  static PROTOTYPE* Prototype(uint16_t model, const char* name = nullptr) {
    PROTOTYPE* prototype = FindOrCreatePrototype(model);
    if (name) prototype->PROPERTY_SET::Set("name", name);
    return prototype;
  }
  static void Bind(KV_JITTER* object, uint16_t model) {
    object->_Model = model;
    object->prototype = Prototype(model);
  }
  static void Place(KV_JITTER* object, const KV_OBJECT_ID& container, double x, double y) {
    object->SetContainerId(container);
    object->position.x = x;
    object->position.y = y;
  }
  KV_OBJECT_ID RegionId() const {
    return SIMULATION::current_region ? SIMULATION::current_region.GetId() : KV_OBJECT_ID(OBJECT_TYPE_REGION, 1);
  }
  // The object of an id, held by the fixture until the test ends.
  template <typename T>
  T* Make(const KV_OBJECT_ID& id) {
    KV_REFERENCE reference = object_dictionary->FindOrCreate(id);
    EXPECT_TRUE(reference) << "no creator for the type of " << ToString(id);
    if (reference) reference->SetState(KV_OBJECT_BASE::kResolved);
    objects_.push_back(reference);
    T* object = dynamic_cast<T*>(reference.Get());
    EXPECT_NE(object, nullptr) << ToString(id) << " is not of the class asked for";
    return object;
  }

  // --- what the screens did ---
  // An object command's message body: the type, then two ids (word, number), big-endian.
  static std::string Move(uint8_t type, const KV_OBJECT_ID& a, const KV_OBJECT_ID& b) {
    std::string bytes(1, static_cast<char>(type));
    for (const KV_OBJECT_ID& id : {a, b}) {
      bytes += static_cast<char>(id.word >> 8);
      bytes += static_cast<char>(id.word & 0xff);
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((id.number >> shift) & 0xff);
    }
    return bytes;
  }
  // The object numbers of the list's visible panels, top to bottom.
  static std::vector<uint32_t> Shown(const UI_ObjectList* list) {
    std::vector<uint32_t> numbers;
    for (UI_ObjectPanel* panel : list->Panels())
      if (panel->IsVisible() && panel->GetObject()) numbers.push_back(panel->GetObject()->GetId().number);
    return numbers;
  }

  // The message bodies sent on each link (the 4-byte length taken off), then forgotten.
  std::vector<std::string> RegionSent() { return Take(*region_link_); }
  std::vector<std::string> ManagerSent() { return Take(*manager_link_); }
  // The sounds and printed messages, in order, then forgotten.
  std::vector<std::string> Heard() {
    std::vector<std::string> out;
    for (const std::string& call : hooks_.calls)
      if (call.rfind("Play", 0) == 0 || call.rfind("PrintGameMessage", 0) == 0) out.push_back(call);
    hooks_.calls.clear();
    return out;
  }

  std::vector<int> cursor_modes;
  std::vector<std::string> tooltips;
  sim_test::RECORDING_HOOKS hooks_;
  WINDOW* window_ = nullptr;

 private:
  static ObjectScreenTest*& Records() {
    static ObjectScreenTest* current = nullptr;
    return current;
  }
  static std::vector<std::string> Take(sim_test::RECORDING_LINK& link) {
    std::vector<std::string> out;
    for (const auto& bytes : link.sent) out.emplace_back(bytes.begin() + 4, bytes.end());
    link.sent.clear();
    return out;
  }

  KV_CLIENT_GAME_SERVICES services_;
  REF_HANDLE<sim_test::RECORDING_LINK> region_link_{new sim_test::RECORDING_LINK};
  REF_HANDLE<sim_test::RECORDING_LINK> manager_link_{new sim_test::RECORDING_LINK};
  std::vector<KV_REFERENCE> objects_;
  GUI_TOOLTIP_DISPLAY previous_tooltip_ = nullptr;
  CURSOR_WATCHER previous_cursor_ = nullptr;
};

}  // namespace object_screen_test
