// The trade window: the lock, accept and decline states of both sides with the messages they send
// (as bytes), the bids and their fields, the bulk a trade would leave, the own offer list's drops
// and withdrawals, the exchange on completion and what closing the window sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/event_routing.h"
#include "gui/value_widget.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/trade_dialog.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}
std::string WithId(int type, const KV_OBJECT_ID& id) {
  std::string out(1, static_cast<char>(type));
  out += static_cast<char>(id.word >> 8);
  out += static_cast<char>(id.word & 0xff);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((id.number >> shift) & 0xff);
  return out;
}
std::string Bid(uint32_t transium, uint32_t dollars) {
  std::string out(1, '\x4a');
  for (uint32_t v : {transium, dollars})
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  return out;
}
const std::string kLock = Bytes({71}), kQuit = Bytes({72}), kDecline = Bytes({73}), kAccept = Bytes({79});

class TradeDialogTest : public object_screen_test::ObjectScreenTest {
 protected:
  static constexpr uint16_t kAvatarModel = 9601;
  static constexpr uint16_t kItemModel = 9602;

  void SetUp() override {
    ObjectScreenTest::SetUp();
    TradeDialog::seen_bulk = TradeDialog::seen_transium = 0;
    TradeDialog::seen_cash = 0;
    Region(250);
    me_ = Player(1, "ann", 0, 0, true);
    bob_ = Player(2, "bob", 100, 0);
    Bind(me_, kAvatarModel);
    Prototype(kAvatarModel)->inventory_capacity = 20;
    Prototype(kItemModel)->bulk = 4;
    me_->_transium = 500;
    me_->_visitor_dollars = 300;
    me_->_bulk = 10;
    backpack_ = new UI_ObjectList(true, window_, RECT{0, 370, 200, 100}, nullptr, 0);
    dialog_ = new TradeDialog(bob_->GetId(), window_, nullptr, RECT{0, 0, 640, 360}, nullptr, 0, "bg.bmp");
    Heard();
  }
  void TearDown() override {
    GuiEndDrag();
    delete dialog_;
    ObjectScreenTest::TearDown();
  }

  // A released button: its VAL0 to the dialog.
  void Press(intptr_t command) { dialog_->Button(command)->SendEvent(kEventVAL0, 1, kEventNotification); }
  // The field's text as typed: the text set, then its change reported.
  void Type(VALUE_WIDGET* field, const char* text) {
    field->SetText(text, -1);
    field->SendEvent(kEventVCHG, 0, kEventNotification);
  }
  // An object of the local player's backpack.
  KV_JITTER* Packed(uint32_t number, bool built = true) {
    KV_JITTER* item = Item(OBJECT_TYPE_WEAPON, number, kItemModel, me_->GetId(), built);
    me_->_backpack.Insert(KV_REFERENCE(item));
    backpack_->AddObject(item->GetId(), false, false, false);
    return item;
  }
  UI_ObjectPanel* PanelOf(UI_ObjectList* list, KV_JITTER* object) {
    for (UI_ObjectPanel* panel : list->Panels())
      if (panel->HasMember(object->GetId())) return panel;
    return nullptr;
  }
  // Drags the object's icon from the backpack list onto the own offer list.
  bool DropIntoOffer(KV_JITTER* object, intptr_t kind = kDragObject) {
    UI_ObjectPanel* panel = PanelOf(backpack_, object);
    WIDGET* payload = kind == kDragObject ? static_cast<WIDGET*>(panel->GetIconSlot()) : panel;
    return DragOnto(dialog_->OwnOfferList(), payload, kind);
  }

  KV_PLAYER* me_ = nullptr;
  KV_PLAYER* bob_ = nullptr;
  TradeDialog* dialog_ = nullptr;
  UI_ObjectList* backpack_ = nullptr;
};

TEST_F(TradeDialogTest, LockAcceptAndDeclineOnBothSidesSendTheirMessages) {
  BitmapButton* accept = dialog_->Button(TradeDialog::kAccept);
  BitmapButton* decline = dialog_->Button(TradeDialog::kDecline);
  EXPECT_FALSE(accept->IsEnabled());
  EXPECT_FALSE(decline->IsEnabled());

  // Own lock: 71; accept stays off until the partner locks.
  Press(TradeDialog::kLock);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{kLock});
  EXPECT_TRUE(me_->_trade_locked);
  EXPECT_FALSE(accept->IsEnabled());
  Press(TradeDialog::kAccept);
  EXPECT_TRUE(RegionSent().empty()) << "the partner is not locked";

  // The partner's 71: both locked, accept and decline on.
  dialog_->TogglePartnerLock();
  EXPECT_TRUE(bob_->_trade_locked);
  EXPECT_TRUE(accept->IsEnabled());
  EXPECT_TRUE(decline->IsEnabled());
  Press(TradeDialog::kAccept);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{kAccept});
  EXPECT_TRUE(me_->_trade_accepted);
  EXPECT_TRUE(accept->IsSelected());
  Press(TradeDialog::kAccept);
  EXPECT_TRUE(RegionSent().empty()) << "an accepted player changes nothing";

  // Unlocking clears the acceptance and sends 71.
  Press(TradeDialog::kLock);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{kLock});
  EXPECT_FALSE(me_->_trade_accepted);
  EXPECT_FALSE(accept->IsSelected());
  EXPECT_FALSE(accept->IsEnabled());
  EXPECT_TRUE(decline->IsEnabled()) << "the partner is still locked";

  // The partner accepts, then the own decline: 73 only; both sides open again.
  Press(TradeDialog::kLock);
  dialog_->SetPartnerAccepted();
  EXPECT_TRUE(bob_->_trade_accepted);
  RegionSent();
  Press(TradeDialog::kDecline);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{kDecline}) << "no 71: the server learns it from 73";
  EXPECT_FALSE(me_->_trade_locked);
  EXPECT_FALSE(bob_->_trade_locked);
  EXPECT_FALSE(bob_->_trade_accepted);
  EXPECT_FALSE(accept->IsEnabled());
  EXPECT_FALSE(decline->IsEnabled());
  EXPECT_EQ(dialog_->PartnerOfferList(), nullptr);

  // The partner's own 73 does the same without a message.
  Press(TradeDialog::kLock);
  dialog_->TogglePartnerLock();
  RegionSent();
  dialog_->ResetAcceptance();
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_FALSE(me_->_trade_locked);
  EXPECT_FALSE(bob_->_trade_locked);

  // Every button plays the click.
  Heard();
  Press(TradeDialog::kQuit);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{kQuit});
  EXPECT_EQ(Heard(), std::vector<std::string>{"PlayEffect 69"});
}

TEST_F(TradeDialogTest, AProjectedBulkAtTheCapacityRefusesTheAcceptanceOneLessAccepts) {
  // Capacity 20, 10 in use: the partner's 120 TU add 3 (rounded up) and two unbuilt objects 2.
  KV_JITTER* first = Item(OBJECT_TYPE_WEAPON, 30, kItemModel, bob_->GetId(), false);
  KV_JITTER* second = Item(OBJECT_TYPE_WEAPON, 31, kItemModel, bob_->GetId(), false);
  bob_->_offered_items.Insert(KV_REFERENCE(first));
  bob_->_offered_items.Insert(KV_REFERENCE(second));
  dialog_->SetPartnerBid(120, 0);
  EXPECT_EQ(bob_->_trade_transium_bid, 120u);
  Press(TradeDialog::kLock);
  dialog_->TogglePartnerLock();
  EXPECT_EQ(dialog_->PartnerOfferedBulk(), 5);
  ASSERT_NE(dialog_->PartnerOfferList(), nullptr);
  EXPECT_FALSE(dialog_->PartnerOfferList()->IsEmpty());
  EXPECT_EQ(dialog_->ProjectedBulk(), 15);

  // Own 120 TU free 2 (rounded down): 13. Make the rest up to exactly the capacity.
  me_->_bulk = 17;
  dialog_->OnPlayerChanged();
  EXPECT_EQ(dialog_->ProjectedBulk(), 22);
  RegionSent();
  Heard();
  Press(TradeDialog::kLock);  // unlock to bid
  Type(dialog_->TransiumField(), "120");
  EXPECT_EQ(dialog_->OwnTransiumBulk(), 2);
  EXPECT_EQ(dialog_->ProjectedBulk(), 20);
  Press(TradeDialog::kLock);
  RegionSent();
  Heard();
  Press(TradeDialog::kAccept);
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_EQ(Heard(), (std::vector<std::string>{"PlayEffect 69", "PlayErrorCode 5 127"}));
  EXPECT_FALSE(me_->_trade_accepted);
  EXPECT_FALSE(dialog_->Button(TradeDialog::kAccept)->IsSelected());

  me_->_bulk = 16;
  dialog_->OnPlayerChanged();
  EXPECT_EQ(dialog_->ProjectedBulk(), 19);
  Press(TradeDialog::kAccept);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{kAccept});
  EXPECT_TRUE(me_->_trade_accepted);

  // The partner unlocking takes his offer out of the projection.
  dialog_->TogglePartnerLock();
  EXPECT_EQ(dialog_->PartnerOfferedBulk(), 0);
  EXPECT_EQ(dialog_->ProjectedBulk(), 14);
}

TEST_F(TradeDialogTest, BidsFollowTheArrowsAndTheTypedDigits) {
  VALUE_WIDGET* tu = dialog_->TransiumField();
  VALUE_WIDGET* dollars = dialog_->DollarField();
  const struct {
    const char* what;
    intptr_t command;
    const char* typed;  // for the fields: the text typed
    VALUE_WIDGET* field;
    std::string field_after;
    std::vector<std::string> sent;
    std::vector<std::string> heard;
  } steps[] = {
      {"TU up", TradeDialog::kTransiumUp, nullptr, tu, "50", {Bid(50, 0)}, {"PlayEffect 69"}},
      {"$V up", TradeDialog::kDollarUp, nullptr, dollars, "50", {Bid(50, 50)}, {"PlayEffect 69"}},
      {"$V down", TradeDialog::kDollarDown, nullptr, dollars, "0", {Bid(50, 0)}, {"PlayEffect 69"}},
      {"$V down below 0", TradeDialog::kDollarDown, nullptr, dollars, "0", {}, {"PlayEffect 69", "PlayErrorCode 6 127"}},
      {"12a typed", TradeDialog::kTransiumField, "12a", tu, "12", {Bid(12, 0)}, {}},
      {"a letter first", TradeDialog::kTransiumField, "x4", tu, "4", {Bid(4, 0)}, {}},
      {"emptied", TradeDialog::kTransiumField, "", tu, "", {Bid(0, 0)}, {}},
      {"above the transium", TradeDialog::kTransiumField, "501", tu, "0", {Bid(0, 0)}, {"PlayErrorCode 8 127"}},
      {"all of it", TradeDialog::kTransiumField, "500", tu, "500", {Bid(500, 0)}, {}},
      {"TU up past the transium", TradeDialog::kTransiumUp, nullptr, tu, "500", {}, {"PlayEffect 69", "PlayErrorCode 8 127"}},
      {"above the cash", TradeDialog::kDollarField, "301", dollars, "0", {Bid(500, 0)}, {"PlayErrorCode 6 127"}},
      {"cash", TradeDialog::kDollarField, "300", dollars, "300", {Bid(500, 300)}, {}},
      {"eight digits", TradeDialog::kDollarField, "99999999", dollars, "300", {Bid(500, 300)}, {"PlayErrorCode 6 127"}},
  };
  for (const auto& step : steps) {
    if (step.typed)
      Type(step.field, step.typed);
    else
      Press(step.command);
    EXPECT_EQ(std::string(step.field->GetText()), step.field_after) << step.what;
    EXPECT_EQ(RegionSent(), step.sent) << step.what;
    EXPECT_EQ(Heard(), step.heard) << step.what;
  }
  EXPECT_EQ(me_->_trade_transium_bid, 500u);
  EXPECT_EQ(me_->_trade_dollar_bid, 300u);

  // While locked the arrows only click and a typed text goes back to the bid.
  Press(TradeDialog::kLock);
  RegionSent();
  Heard();
  Press(TradeDialog::kTransiumDown);
  Type(tu, "7");
  EXPECT_STREQ(tu->GetText(), "500");
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_EQ(Heard(), std::vector<std::string>{"PlayEffect 69"});

  // Transium spent elsewhere below the bid lowers it in the field, without 74.
  me_->SetTransium(200);
  EXPECT_STREQ(tu->GetText(), "200");
  EXPECT_EQ(dialog_->OwnTransiumBid(), 200u);
  me_->SetVisitorDollars(100);
  EXPECT_STREQ(dollars->GetText(), "100");
  EXPECT_TRUE(RegionSent().empty());
}

// Typed key by key into the TU field (ann holds 500 TU): a number above her Transium goes back to
// the bid with the caret after it, so that BackSpace takes its last digit and a digit typed next
// goes after it (40 and a 0 make 400, never 040).
TEST_F(TradeDialogTest, ABidTypedPastTheTransiumGoesBackWithTheCaretAfterIt) {
  VALUE_WIDGET* tu = dialog_->TransiumField();
  tu->SetCapture(0);
  tu->SetCaret(tu->GetLength(), tu->GetLength());
  RegionSent();
  auto key = [](int code) { GuiKeyInput(code, 0, 0, 0x41); };
  const struct {
    const char* what;
    int key;
    const char* text;
    uint32_t bid;
  } steps[] = {
      {"4", '4', "04", 4},          {"0", '0', "040", 40},         {"0", '0', "0400", 400},
      {"0: 4000 TU", '0', "400", 400}, {"BackSpace", 8, "40", 40}, {"0 after the reset", '0', "400", 400},
  };
  for (const auto& step : steps) {
    key(step.key);
    EXPECT_STREQ(tu->GetText(), step.text) << step.what;
    EXPECT_EQ(tu->GetCaret(), tu->GetLength()) << step.what;
    EXPECT_EQ(dialog_->OwnTransiumBid(), step.bid) << step.what;
  }
  EXPECT_EQ(Heard(), std::vector<std::string>{"PlayErrorCode 8 127"});
  tu->ReleaseCapture();
}

TEST_F(TradeDialogTest, OfferDropsSendTheObjectsAndUnlockTheOffer) {
  KV_JITTER* sword = Packed(40);
  KV_JITTER* axe = Item(OBJECT_TYPE_WEAPON, 41, 9603, me_->GetId());
  me_->_backpack.Insert(KV_REFERENCE(axe));
  backpack_->AddObject(axe->GetId(), false, false, false);
  KV_JITTER* worn = Packed(42);
  worn->embedded_in = 1;
  KV_JITTER* bobs = Item(OBJECT_TYPE_WEAPON, 43, kItemModel, bob_->GetId());
  backpack_->AddObject(bobs->GetId(), false, false, false);

  EXPECT_FALSE(DropIntoOffer(worn)) << "an installed object";
  EXPECT_FALSE(DropIntoOffer(bobs)) << "another player's object";
  EXPECT_TRUE(RegionSent().empty());

  // Locked, a drop sends 76 and the change of the offer unlocks it: 71.
  Press(TradeDialog::kLock);
  RegionSent();
  ASSERT_TRUE(DropIntoOffer(sword));
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{WithId(76, sword->GetId()), kLock}));
  EXPECT_FALSE(me_->_trade_locked);
  EXPECT_EQ(sword->transaction, 1);
  EXPECT_TRUE(me_->_offered_items.Contains(sword->GetId()));
  EXPECT_EQ(dialog_->ProjectedBulk(), 10 - 4) << "a built object counts its prototype's bulk";

  // Dropped again: already shown, nothing sent.
  ASSERT_TRUE(DropIntoOffer(sword));
  EXPECT_TRUE(RegionSent().empty());
  // A whole panel.
  ASSERT_TRUE(DropIntoOffer(axe, kDragPanel));
  EXPECT_EQ(RegionSent(), std::vector<std::string>{WithId(76, axe->GetId())});
  EXPECT_EQ(dialog_->OwnOfferList()->Panels().size(), 2u);

  // A drag within the list is taken and logged with the shared counter.
  TradeOfferList::drop_log_counter = 50;
  UI_ObjectPanel* offered = PanelOf(dialog_->OwnOfferList(), sword);
  ASSERT_NE(offered, nullptr);
  EXPECT_TRUE(dialog_->OwnOfferList()->CanAcceptDrop(offered, kDragOfferedPanel, POINT{280, 180}));
  EXPECT_EQ(TradeOfferList::drop_log_counter, 0);
  EXPECT_FALSE(dialog_->OwnOfferList()->CanAcceptDrop(offered, 5, POINT{280, 180})) << "transium";
  EXPECT_FALSE(dialog_->OwnOfferList()->CanAcceptDrop(offered, kDragOfferedPanel, POINT{10, 10})) << "outside";

  // Remove withdraws the selected rows: 77 each.
  dialog_->OwnOfferList()->SelectChild(offered, true, true);
  Press(TradeDialog::kRemove);
  EXPECT_EQ(RegionSent(), std::vector<std::string>{WithId(77, sword->GetId())});
  EXPECT_EQ(sword->transaction, 0);
  EXPECT_FALSE(me_->_offered_items.Contains(sword->GetId()));

  // Not while the partner has accepted.
  dialog_->OwnOfferList()->SelectChild(PanelOf(dialog_->OwnOfferList(), axe), true, true);
  bob_->_trade_accepted = 1;
  Press(TradeDialog::kRemove);
  EXPECT_TRUE(RegionSent().empty());
}

// Offered objects dragged from the own offer back onto the backpack's list, which shows them: the
// icon of a row (one object) and a whole row each leave the offer with 77 and their row goes; a
// list that does not show the object takes no such drop.
TEST_F(TradeDialogTest, OfferedObjectsDraggedBackToTheirListLeaveTheOffer) {
  KV_JITTER* sword = Packed(44);
  KV_JITTER* axe = Item(OBJECT_TYPE_WEAPON, 45, 9603, me_->GetId(), false);
  me_->_backpack.Insert(KV_REFERENCE(axe));
  backpack_->AddObject(axe->GetId(), false, false, false);
  ASSERT_TRUE(DropIntoOffer(sword));
  ASSERT_TRUE(DropIntoOffer(axe));
  Press(TradeDialog::kLock);
  RegionSent();
  TradeOfferList* offer = dialog_->OwnOfferList();
  ASSERT_EQ(offer->Panels().size(), 2u);

  // Back onto the backpack: dragged as the offered row's icon (kind 3) or as the whole row (4).
  auto drop_back = [&](UI_ObjectList* target, KV_JITTER* object, intptr_t kind) {
    UI_ObjectPanel* row = PanelOf(offer, object);
    if (!row) return false;
    WIDGET* payload = kind == kDragOfferedObject ? static_cast<WIDGET*>(row->GetIconSlot()) : row;
    return DragOnto(target, payload, kind);
  };
  UI_ObjectList elsewhere(true, window_, RECT{300, 370, 200, 100}, nullptr, 0);
  EXPECT_FALSE(drop_back(&elsewhere, sword, kDragOfferedObject)) << "a list that does not show the sword";
  EXPECT_TRUE(RegionSent().empty());

  ASSERT_TRUE(drop_back(backpack_, sword, kDragOfferedObject));
  // The offer changed while locked: it unlocks (71) after the withdrawal.
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{WithId(77, sword->GetId()), kLock}));
  EXPECT_EQ(sword->transaction, 0);
  EXPECT_FALSE(me_->_offered_items.Contains(sword->GetId()));
  EXPECT_EQ(PanelOf(offer, sword), nullptr) << "the sword's row left the offer";
  EXPECT_EQ(dialog_->ProjectedBulk(), 10 - 1) << "only the unbuilt axe's bulk is offered";

  ASSERT_TRUE(drop_back(backpack_, axe, kDragOfferedPanel));
  EXPECT_EQ(RegionSent(), std::vector<std::string>{WithId(77, axe->GetId())});
  EXPECT_EQ(axe->transaction, 0);
  EXPECT_TRUE(me_->_offered_items.IsEmpty());
  EXPECT_TRUE(offer->Panels().empty());
  EXPECT_NE(PanelOf(backpack_, sword), nullptr) << "the backpack still shows its objects";
  EXPECT_NE(PanelOf(backpack_, axe), nullptr);
}

TEST_F(TradeDialogTest, ClosingWithdrawsEveryOfferedObject) {
  KV_JITTER* sword = Packed(50);
  KV_JITTER* axe = Packed(51, false);
  ASSERT_TRUE(DropIntoOffer(sword));
  ASSERT_TRUE(DropIntoOffer(axe));
  RegionSent();
  // An object offered without a row (the server's own 76 for this player) remains for 78.
  KV_JITTER* shield = Packed(52);
  me_->OfferInsert(KV_REFERENCE(shield));
  RegionSent();
  me_->_trade_transium_bid = 9;
  delete dialog_;
  dialog_ = nullptr;
  EXPECT_EQ(RegionSent(), (std::vector<std::string>{WithId(77, sword->GetId()), WithId(77, axe->GetId()),
                                                    WithId(78, me_->GetId())}));
  EXPECT_TRUE(me_->_offered_items.IsEmpty());
  EXPECT_EQ(me_->_trade_transium_bid, 0u);
  EXPECT_EQ(sword->transaction, 0);
}

TEST_F(TradeDialogTest, AClosedOfferSendsNoRemoveAll) {
  KV_JITTER* sword = Packed(55);
  ASSERT_TRUE(DropIntoOffer(sword));
  RegionSent();
  delete dialog_;
  dialog_ = nullptr;
  EXPECT_EQ(RegionSent(), std::vector<std::string>{WithId(77, sword->GetId())});
}

TEST_F(TradeDialogTest, ACompletedTradeMovesTheOffersTheTransiumAndTheCash) {
  KV_JITTER* sword = Packed(60);
  ASSERT_TRUE(DropIntoOffer(sword));
  KV_JITTER* gem = Item(OBJECT_TYPE_WEAPON, 61, kItemModel, bob_->GetId(), false);
  bob_->_backpack.Insert(KV_REFERENCE(gem));
  bob_->OfferInsert(KV_REFERENCE(gem));
  gem->transaction = 1;
  Type(dialog_->TransiumField(), "100");
  Type(dialog_->DollarField(), "20");
  dialog_->SetPartnerBid(30, 70);
  dialog_->CompleteTrade();
  EXPECT_EQ(sword->transaction, 0);
  EXPECT_EQ(gem->transaction, 0);
  EXPECT_FALSE(me_->_backpack.Contains(sword->GetId()));
  EXPECT_TRUE(me_->_offered_items.IsEmpty());
  EXPECT_TRUE(bob_->_offered_items.IsEmpty());
  EXPECT_EQ(me_->_transium, 500u - 70u);
  EXPECT_EQ(me_->_visitor_dollars, 300u + 50u);
}

}  // namespace
