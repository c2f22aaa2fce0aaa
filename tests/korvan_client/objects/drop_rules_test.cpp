// The drop rules of the item slots: for every target and drag kind, whether the drop is taken,
// the reason code it leaves, and what the drop then does (a request on the region link, a played
// result code or a printed line).
#include <gtest/gtest.h>

#include "gui/event_routing.h"
#include "gui/gui_state.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/transium_widgets.h"
#include "korvan_shared/avatar.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

// A player whose containment and readiness checks answer what the test sets.
class TEST_PLAYER : public KV_PLAYER {
 public:
  // These answers are static because the object factory makes the player and no test can hand it
  // values. They outlive a test for the same reason, so SetUp sets all five back to 0.
  static inline uint8_t contain_code = 0;
  static inline uint8_t ready_code = 0;
  static inline uint8_t unready_code = 0;
  static inline uint8_t embed_code = 0;
  static inline uint8_t transium_code = 0;
  // The overrides ignore their arguments, so a code says nothing about what the player really
  // carries; it is whatever the running case put there.
  uint8_t CanAddTransium(uint16_t) override { return transium_code; }
  uint8_t CanContain(const KV_REFERENCE&, intptr_t) override { return contain_code; }
  uint8_t CanReady(const KV_REFERENCE&) override { return ready_code; }
  uint8_t CanUnready(const KV_REFERENCE&) override { return unready_code; }
  uint8_t CanEmbed(const KV_REFERENCE&, intptr_t) override { return embed_code; }
  // The object factory calls this to make the player, so it has the factory's signature and
  // returns the base type. Make<KV_PLAYER> casts the result back, which works because TEST_PLAYER
  // derives from KV_PLAYER.
  static KV_OBJECT_BASE* Create() { return new TEST_PLAYER; }
};

// Puts a local player at the origin of region 250, with a list on the left that holds the player's
// own panel and two free-standing equipment slots to the right of it. Tests add objects with
// Listed, find their slots through PanelOf, and act with Drop or a press event.
class DropRulesTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    TEST_PLAYER::contain_code = TEST_PLAYER::ready_code = TEST_PLAYER::unready_code = TEST_PLAYER::embed_code = 0;
    TEST_PLAYER::transium_code = 0;
    // Has to follow the base SetUp, which registers the client's factories, and precede Player(),
    // which creates the object through the dictionary. In another order the player would not be a
    // TEST_PLAYER and the codes above would have no effect.
    object_factory->Register(OBJECT_TYPE_PLAYER, &TEST_PLAYER::Create);
    // The region comes before the player because Player() places him in the current region; with
    // none set, RegionId() would fall back to region 1.
    Region(250);
    player_ = Player(1, "ann", 0, 0, true);
    player_->built_in = 1;
    list_ = new UI_ObjectList(true, window_, RECT{0, 0, 200, 400}, nullptr, 0);
    // The player is listed too, since PanelOf(player_) is how the tests reach his own slot.
    list_->AddObject(player_->GetId(), false, false, false);
    armor_slot_ = new UI_ActiveItemSlot(UI_ActiveItemSlot::kArmor, KV_OBJECT_ID(), nullptr, window_,
                                        RECT{300, 0, 45, 34}, nullptr, 0);
    weapon_slot_ = new UI_ActiveItemSlot(UI_ActiveItemSlot::kWeapon, KV_OBJECT_ID(), nullptr, window_,
                                         RECT{300, 40, 45, 34}, nullptr, 0);
  }
  void TearDown() override {
    // A drag payload is a bare pointer to a widget or to a test's local variable, so the drag ends
    // before the base TearDown deletes the window.
    GuiEndDrag();
    ObjectScreenTest::TearDown();
  }
  KV_JITTER* Listed(uint16_t type, uint32_t number, uint16_t model, const KV_OBJECT_ID& container, double x = 0) {
    KV_JITTER* item = Item(type, number, model, container);
    // Item places everything at (0, 0), so the distance is set afterwards, and before the list
    // sees the object. The player stands at x 0, which makes x the distance from him.
    item->position.x = x;
    list_->AddObject(item->GetId(), false, false, false);
    return item;
  }
  // Compares object pointers and gives null for an object that was not listed. The callers use the
  // result at once, so an object must go through Listed or AddObject first.
  UI_ObjectPanel* PanelOf(KV_JITTER* object) {
    for (UI_ObjectPanel* panel : list_->Panels())
      if (panel->GetObject() == object) return panel;
    return nullptr;
  }
  // Drags the payload of the kind over the target and, when it is taken, drops it there.
  bool Drop(UI_ItemSlot* target, void* payload, intptr_t kind, uint8_t* reason) {
    // The drop event below carries the kind but no payload, so the drag has to be open, with its
    // payload, before the target is asked.
    GuiBeginDrag(payload, kind);
    const RECT f = target->GetFrame();
    // Aims at the middle of the slot: the armor slot at (300, 0), 45 by 34, is asked about (322,
    // 17).
    const bool taken = target->CanAcceptDrop(payload, kind, POINT{f.x + f.width / 2, f.y + f.height / 2});
    *reason = target->GetReasonCode();
    // The reason was read before this point, so it is the one the acceptance check left, not one
    // from the drop itself. As with a real drag, a target that refuses gets no drop event.
    if (taken) {
      WIDGET_EVENT drop;
      drop.code = kEventDROP;
      drop.value = kind;
      target->OnDROP(&drop);
    }
    // Ends the drag for a refused payload as well, so the next case does not start with this one
    // still open.
    GuiEndDrag();
    return taken;
  }
  // Message 90: the source, the destination and the amount (big-endian).
  static std::string MoveTransium(const KV_OBJECT_ID& from, const KV_OBJECT_ID& to, uint32_t amount) {
    // Move gives 13 bytes, the type and two ids of 6 bytes, and the amount adds 4, so the body is
    // 17 bytes long. An amount of 250 ends it with 00 00 00 FA.
    std::string bytes = Move(90, from, to);
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((amount >> shift) & 0xff);
    return bytes;
  }
  KV_PLAYER* player_ = nullptr;
  UI_ObjectList* list_ = nullptr;
  UI_ActiveItemSlot* armor_slot_ = nullptr;
  UI_ActiveItemSlot* weapon_slot_ = nullptr;
};

// Runs one table of drops against the same small world. Being taken and being carried out are
// different things here: a drop can be taken with a reason code, and then it sends nothing and
// reports the code to the player instead.
TEST_F(DropRulesTest, EveryTargetAndKind) {
  const KV_OBJECT_ID me = player_->GetId();
  KV_JITTER* packed = Listed(OBJECT_TYPE_WEAPON, 10, 960, me);                   // in the backpack
  KV_JITTER* packed_armor = Listed(OBJECT_TYPE_ARMOR, 11, 961, me);              // in the backpack
  KV_JITTER* floor_armor = Listed(OBJECT_TYPE_ARMOR, 12, 962, RegionId());       // on the ground
  // At 2001 units this weapon gives code 20 on the player's own slot, but the weapon slot refuses
  // it outright with 27.
  KV_JITTER* far = Listed(OBJECT_TYPE_WEAPON, 13, 963, RegionId(), 2001);        // out of reach
  KV_BUILDING* turret = Building(15, 967);
  turret->_building_type = 10;
  KV_JITTER* worn = Listed(OBJECT_TYPE_WEAPON, 14, 964, turret->GetId());        // mounted in the turret
  worn->embedded_in = 1;                                                         // placement check: 14
  // The building stands at the origin beside the player, so what it holds is within reach. It
  // needs no panel, because the cases use its id alone.
  KV_JITTER* store = Building(20, 965);
  KV_JITTER* stored = Listed(OBJECT_TYPE_ARMOR, 21, 966, store->GetId());        // in a building
  UI_ItemSlot* own_slot = PanelOf(player_)->GetIconSlot();
  // The table's expectations for own_slot hold for a player slot, so the test stops here if the
  // panel made another kind.
  ASSERT_NE(dynamic_cast<UI_PlayerSlot*>(own_slot), nullptr);
  // The cast to WIDGET* comes before the one to void* because a void pointer must be turned back
  // into the very type it was made from; a slot's address need not equal that of its WIDGET base.
  auto slot = [&](KV_JITTER* object) -> void* { return static_cast<WIDGET*>(PanelOf(object)->GetIconSlot()); };
  auto panel = [&](KV_JITTER* object) -> void* { return static_cast<WIDGET*>(PanelOf(object)); };
  // Transium: 250 TU from the building beside the player, from an object out of reach, from an
  // object nobody knows, and nothing at all.
  TRANSIUM_PAYLOAD from_store{250, store->GetId()}, from_far{250, far->GetId()},
      from_nowhere{250, KV_OBJECT_ID(OBJECT_TYPE_BUILDING, 999)}, nothing{0, store->GetId()};

  // Names the one player answer that differs from 0 in a case, with its code at the end: kReady7
  // makes CanReady return 7.
  enum SET { kNone, kContain5, kReady7, kTransiumFull5 };
  const struct {
    const char* what;
    UI_ItemSlot* target;
    void* payload;
    intptr_t kind;
    SET set;
    // False means that the slot turned the payload away, so no drop follows and both lists below
    // stay empty.
    bool taken;
    uint8_t reason;
    // The request depends on where the object comes from: armor dropped on the armor slot sends 29
    // from the ground and 25 from the backpack.
    std::vector<std::string> sent;
    std::vector<std::string> heard;
  } cases[] = {
      {"an item's own object onto its slot", PanelOf(packed)->GetIconSlot(), slot(packed), kDragObject, kNone, true,
       0, {}, {}},
      {"its whole panel", PanelOf(packed)->GetIconSlot(), panel(packed), kDragPanel, kNone, true, 0, {}, {}},
      {"another object onto an item's slot", PanelOf(packed)->GetIconSlot(), slot(floor_armor), kDragObject, kNone,
       false, 27, {}, {}},
      {"an offered object onto an item's slot", PanelOf(packed)->GetIconSlot(), slot(packed), kDragOfferedObject,
       kNone, false, 27, {}, {}},
      {"an out-of-reach object onto the player", own_slot, slot(far), kDragObject, kNone, true, 20, {},
       {"PlayErrorCode 20 127"}},
      {"a backpack object onto the player", own_slot, slot(packed), kDragObject, kNone, false, 27, {}, {}},
      {"an installed object its holder keeps", own_slot, slot(worn), kDragObject, kNone, false, 14, {}, {}},
      {"a ground object onto the player", own_slot, slot(floor_armor), kDragObject, kNone, true, 0,
       {Move(28, me, floor_armor->GetId())}, {}},
      {"a stored object onto the player", own_slot, slot(stored), kDragObject, kNone, true, 0,
       {Move(28, me, stored->GetId())}, {}},
      {"a ground object the backpack refuses", own_slot, slot(floor_armor), kDragObject, kContain5, true, 5, {},
       {"PlayErrorCode 5 127"}},
      {"an offered object onto the player", own_slot, slot(floor_armor), kDragOfferedObject, kNone, false, 27, {},
       {}},
      {"ground armor onto the armor slot", armor_slot_, slot(floor_armor), kDragObject, kNone, true, 0,
       {Move(29, me, floor_armor->GetId())}, {}},
      {"backpack armor onto the armor slot", armor_slot_, slot(packed_armor), kDragObject, kNone, true, 0,
       {Move(25, me, packed_armor->GetId())}, {}},
      {"armor while the weapon must go first", armor_slot_, slot(packed_armor), kDragObject, kReady7, true, 7, {},
       {"PrintGameMessage 1 You must un-equip your weapon first.\n", "PlayErrorCode 7 127"}},
      {"a weapon onto the armor slot", armor_slot_, slot(packed), kDragObject, kNone, false, 27, {}, {}},
      {"a backpack weapon onto the weapon slot", weapon_slot_, slot(packed), kDragObject, kNone, true, 0,
       {Move(25, me, packed->GetId())}, {}},
      {"an out-of-reach weapon onto the weapon slot", weapon_slot_, slot(far), kDragObject, kNone, false, 27, {}, {}},
      {"a whole panel onto the weapon slot", weapon_slot_, panel(packed), kDragPanel, kNone, false, 27, {}, {}},
      {"transium from the building onto the player", own_slot, &from_store, kTransiumDragKind, kNone, true, 0,
       {MoveTransium(store->GetId(), me, 250)}, {}},
      {"transium the player has no room for", own_slot, &from_store, kTransiumDragKind, kTransiumFull5, true, 5, {},
       {"PlayErrorCode 5 127"}},
      {"transium from out of reach", own_slot, &from_far, kTransiumDragKind, kNone, true, 20, {},
       {"PlayErrorCode 20 127"}},
      {"transium from an unknown holder", own_slot, &from_nowhere, kTransiumDragKind, kNone, false, 27, {}, {}},
      {"no transium at all", own_slot, &nothing, kTransiumDragKind, kNone, true, 0, {}, {}},
      {"transium onto a weapon, which takes none", PanelOf(packed)->GetIconSlot(), &from_store, kTransiumDragKind,
       kNone, true, 27, {}, {"PlayErrorCode 27 127"}},
      {"transium onto an armor slot", armor_slot_, &from_store, kTransiumDragKind, kNone, false, 27, {}, {}},
  };
  // Throws away the sounds and messages of the set-up, so that the first case is compared with its
  // own alone.
  Heard();
  // The cases share their objects. A sent request is merely recorded and moves nothing, so
  // floor_armor still lies on the ground when a later case drops it on the armor slot.
  for (const auto& c : cases) {
    // All three codes are written on every pass, so a refusal set for one case cannot leak into
    // the next.
    TEST_PLAYER::contain_code = c.set == kContain5 ? 5 : 0;
    TEST_PLAYER::ready_code = c.set == kReady7 ? 7 : 0;
    TEST_PLAYER::transium_code = c.set == kTransiumFull5 ? 5 : 0;
    uint8_t reason = 0;
    EXPECT_EQ(Drop(c.target, c.payload, c.kind, &reason), c.taken) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    // Reading empties the record, here and in Heard below, so these two checks also clear the way
    // for the next case.
    EXPECT_EQ(RegionSent(), c.sent) << c.what;
    EXPECT_EQ(Heard(), c.heard) << c.what;
  }
}

TEST_F(DropRulesTest, APressStartsTheDragOfItsObjectInTheObjectViewsOnly) {
  KV_JITTER* packed = Listed(OBJECT_TYPE_WEAPON, 10, 960, player_->GetId());
  UI_ObjectPanel* panel = PanelOf(packed);
  UI_ItemSlot* slot = panel->GetIconSlot();
  WIDGET_EVENT press;
  press.code = kEventLBTD;
  slot->OnLBTD(&press);
  // Compared through WIDGET* because that is the form in which drag payloads travel, as in the
  // drop table.
  EXPECT_EQ(GuiGetDragPayload(), static_cast<void*>(static_cast<WIDGET*>(slot)));
  EXPECT_EQ(GuiGetDragValue(), kDragObject);
  EXPECT_TRUE(panel->IsSelected());
  // Without this the first drag would still be open, and the null check at the end would say
  // nothing about the second press.
  GuiEndDrag();
  // No release event follows the press in this test, so the slot's mouse capture is given up by
  // hand.
  slot->ReleaseCapture();
  // Outside the object views nothing happens.
  current_view_mode = 202;
  // The fixture starts in view mode 200, where the same press on the same slot began a drag.
  slot->OnLBTD(&press);
  EXPECT_EQ(GuiGetDragPayload(), nullptr);
}

TEST_F(DropRulesTest, ABuiltItemThatCannotLeaveThePlayerSaysSo) {
  // Worn armor whose firm points the ready weapon needs: the player's 3 less the armor's 2 leave
  // fewer than the weapon's 2.
  player_->firmpoints = 3;
  KV_JITTER* weapon = Listed(OBJECT_TYPE_WEAPON, 13, 963, player_->GetId());
  weapon->embedded_in = 1;
  weapon->firmpoints = 2;
  // Both items go straight into the ready set, past the readiness checks. TEST_PLAYER's codes are
  // all 0 here, so the refusal has to come from the firm points: 3 - 2 = 1, and the weapon needs
  // 2.
  player_->_ready_items.Insert(KV_REFERENCE(weapon));
  KV_JITTER* worn = Listed(OBJECT_TYPE_ARMOR, 14, 964, player_->GetId());
  worn->embedded_in = 1;
  worn->firmpoints = 2;
  player_->_ready_items.Insert(KV_REFERENCE(worn));
  Heard();
  WIDGET_EVENT press;
  press.code = kEventLBTD;
  PanelOf(worn)->GetIconSlot()->OnLBTD(&press);
  EXPECT_EQ(GuiGetDragPayload(), nullptr);
  // The whole record is compared, so this also shows that no error code is played beside the
  // printed line.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PrintGameMessage 0 You cannot remove this item.\n"}));
}

}  // namespace
