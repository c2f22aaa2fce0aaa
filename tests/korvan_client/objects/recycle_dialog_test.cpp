// The recycle dialog: the price request, drops into its list, the sale value, the sale message
// and the two answers, and what closing it gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/buttons.h"
#include "gui/event_routing.h"
#include "gui/font.h"
#include "gui/interface_fonts.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/objects/recycle_dialog.h"
#include "korvan_client/object_screen_fixture.h"

namespace {

std::string IdBytes(const KV_OBJECT_ID& id) {
  std::string out;
  out += static_cast<char>(id.word >> 8);
  out += static_cast<char>(id.word & 0xff);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((id.number >> shift) & 0xff);
  return out;
}

class RecycleDialogTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    Region(250);
    me_ = Player(1, "ann", 0, 0, true);
    backpack_ = new UI_ObjectList(true, window_, RECT{0, 370, 200, 100}, nullptr, 0);
    dialog_ = new RecycleDialog(me_->GetId(), window_, nullptr, RECT{0, 0, 640, 360}, nullptr, 0, "bg.bmp");
    Heard();
  }
  void TearDown() override {
    GuiEndDrag();
    delete dialog_;
    ObjectScreenTest::TearDown();
  }
  KV_JITTER* Packed(uint16_t type, uint32_t number, uint16_t model, bool built = false) {
    KV_JITTER* item = Item(type, number, model, me_->GetId(), built);
    me_->_backpack.Insert(KV_REFERENCE(item));
    backpack_->AddObject(item->GetId(), false, false, false);
    return item;
  }
  UI_ObjectPanel* PanelOf(KV_JITTER* object) {
    for (UI_ObjectPanel* panel : backpack_->Panels())
      if (panel->HasMember(object->GetId())) return panel;
    return nullptr;
  }
  bool Drop(KV_JITTER* object, intptr_t kind = kDragObject) {
    UI_ObjectPanel* panel = PanelOf(object);
    WIDGET* payload = kind == kDragObject ? static_cast<WIDGET*>(panel->GetIconSlot()) : panel;
    RecycleList* list = dialog_->List();
    GuiBeginDrag(payload, kind);
    const bool taken = list->CanAcceptDrop(payload, kind, POINT{150, 60});
    if (taken) {
      WIDGET_EVENT drop;
      drop.code = kEventDROP;
      list->OnDROP(&drop);
    }
    GuiEndDrag();
    return taken;
  }
  void Press(BitmapButton* button) { button->SendEvent(kEventVAL0, 1, kEventNotification); }

  KV_PLAYER* me_ = nullptr;
  UI_ObjectList* backpack_ = nullptr;
  RecycleDialog* dialog_ = nullptr;
};

TEST_F(RecycleDialogTest, ItAsksForThePriceAndShowsTheSaleValue) {
  // The price request of the constructor: 128 with the local player's id.
  delete dialog_;
  dialog_ = nullptr;
  RegionSent();
  dialog_ = new RecycleDialog(me_->GetId(), window_, nullptr, RECT{0, 0, 640, 360}, nullptr, 0, "bg.bmp");
  EXPECT_EQ(RegionSent(), std::vector<std::string>{std::string(1, '\x80') + IdBytes(me_->GetId())});
  EXPECT_FALSE(dialog_->AcceptButton()->IsEnabled());
  EXPECT_EQ(dialog_->LastStatus(), "Sell Jitters Now!");

  KV_JITTER* a = Packed(OBJECT_TYPE_WEAPON, 10, 9701);
  KV_JITTER* b = Packed(OBJECT_TYPE_ARMOR, 11, 9702);
  EXPECT_EQ(dialog_->SaleValue(), 0u) << "no price yet";
  ASSERT_TRUE(Drop(a));
  ASSERT_TRUE(Drop(b));
  EXPECT_EQ(dialog_->SaleValue(), 0u);
  dialog_->SetOffer(15);
  EXPECT_EQ(dialog_->SaleValue(), 30u);
  EXPECT_TRUE(dialog_->AcceptButton()->IsEnabled());
  EXPECT_EQ(dialog_->LastStatus(), "Press Accept to sell Jitters.");
  EXPECT_EQ(a->transaction, 1);

  // Dropped again: nothing changes.
  ASSERT_TRUE(Drop(a));
  EXPECT_EQ(me_->_offered_items.Size(), 2u);
}

TEST_F(RecycleDialogTest, OnlyUnbuiltUninstalledObjectsOfThePlayersOwnAreTaken) {
  KV_JITTER* loose = Packed(OBJECT_TYPE_WEAPON, 20, 9703);
  KV_JITTER* built = Packed(OBJECT_TYPE_WEAPON, 21, 9704, true);
  KV_JITTER* worn = Packed(OBJECT_TYPE_WEAPON, 22, 9705);
  worn->embedded_in = 1;
  KV_JITTER* box = Packed(OBJECT_TYPE_GEAR, 23, 9706, true);
  KV_JITTER* inside = Item(OBJECT_TYPE_WEAPON, 24, 9707, box->GetId(), false);
  backpack_->AddObject(inside->GetId(), false, false, false);
  EXPECT_FALSE(Drop(built));
  EXPECT_FALSE(Drop(worn));
  EXPECT_FALSE(Drop(inside)) << "inside a container of the backpack";
  EXPECT_TRUE(Drop(loose, kDragPanel)) << "the first drop into the empty list";
  EXPECT_EQ(me_->_offered_items.Size(), 1u);
  // Drags within the list are taken, with the shared log counter.
  RecycleList::drop_log_counter = 50;
  EXPECT_TRUE(dialog_->List()->CanAcceptDrop(dialog_->List()->Panels()[0], kDragOfferedPanel, POINT{150, 60}));
  EXPECT_EQ(RecycleList::drop_log_counter, 0);
  EXPECT_FALSE(dialog_->List()->CanAcceptDrop(dialog_->List()->Panels()[0], 5, POINT{150, 60}));
}

TEST_F(RecycleDialogTest, TheSaleListsTheIdsInAscendingOrderAndARejectionKeepsTheObjects) {
  KV_JITTER* armor = Packed(OBJECT_TYPE_ARMOR, 3, 9708);
  KV_JITTER* late = Packed(OBJECT_TYPE_WEAPON, 9, 9709);
  KV_JITTER* early = Packed(OBJECT_TYPE_WEAPON, 2, 9710);
  for (KV_JITTER* object : {armor, late, early}) ASSERT_TRUE(Drop(object));
  Press(dialog_->AcceptButton());
  std::string sale = std::string(1, '\x7f') + std::string("\0\3", 2);
  for (KV_JITTER* object : {early, late, armor}) sale += IdBytes(object->GetId());
  EXPECT_EQ(ManagerSent(), std::vector<std::string>{sale});
  EXPECT_TRUE(dialog_->IsSubmitted());
  EXPECT_FALSE(dialog_->AcceptButton()->IsEnabled());
  EXPECT_FALSE(dialog_->CloseButton()->IsEnabled());
  EXPECT_TRUE(me_->_trade_accepted);
  Press(dialog_->AcceptButton());
  EXPECT_TRUE(ManagerSent().empty()) << "submitted once";

  // Rejected: the objects are still the player's and still offered; both buttons come back.
  dialog_->OnOfferReply(false);
  EXPECT_EQ(dialog_->LastStatus(), "Offer rejected.  Please re-submit transaction.");
  EXPECT_TRUE(dialog_->AcceptButton()->IsEnabled());
  EXPECT_TRUE(dialog_->AcceptButton()->IsSelected());
  EXPECT_TRUE(dialog_->CloseButton()->IsEnabled());
  for (KV_JITTER* object : {armor, late, early}) {
    EXPECT_TRUE(me_->_backpack.Contains(object->GetId()));
    EXPECT_TRUE(me_->_offered_items.Contains(object->GetId()));
    EXPECT_EQ(object->transaction, 1);
  }
  // Submitted again, then accepted: the sold objects leave the player.
  Press(dialog_->AcceptButton());
  EXPECT_EQ(ManagerSent(), std::vector<std::string>{sale});
  dialog_->OnOfferReply(true);
  for (KV_JITTER* object : {armor, late, early}) {
    EXPECT_FALSE(me_->_backpack.Contains(object->GetId()));
    EXPECT_EQ(object->transaction, 0);
  }
  EXPECT_TRUE(me_->_offered_items.IsEmpty());
}

TEST_F(RecycleDialogTest, AcceptOnAnEmptyOfferSendsNothing) {
  dialog_->AcceptButton()->SetEnabled(true, false);
  Press(dialog_->AcceptButton());
  EXPECT_TRUE(ManagerSent().empty());
  EXPECT_EQ(Heard(), std::vector<std::string>{"PlayEffect 69"});
}

TEST_F(RecycleDialogTest, ClosingGivesTheOfferedObjectsBack) {
  KV_JITTER* a = Packed(OBJECT_TYPE_WEAPON, 30, 9711);
  KV_JITTER* b = Packed(OBJECT_TYPE_WEAPON, 31, 9712);
  ASSERT_TRUE(Drop(a));
  ASSERT_TRUE(Drop(b));
  me_->_trade_transium_bid = 5;
  delete dialog_;
  dialog_ = nullptr;
  EXPECT_EQ(a->transaction, 0);
  EXPECT_EQ(b->transaction, 0);
  EXPECT_TRUE(me_->_offered_items.IsEmpty());
  EXPECT_TRUE(me_->_backpack.Contains(a->GetId()));
  EXPECT_EQ(me_->_trade_transium_bid, 0u);
  EXPECT_TRUE(ManagerSent().empty());
}

// A jitter offered for sale and dragged back onto the backpack's list, as a row's icon: it leaves
// the offer and its row goes; a sale not yet submitted tells no server (no trade's 77).
TEST_F(RecycleDialogTest, AnObjectDraggedBackToItsListLeavesTheSaleUnannounced) {
  KV_JITTER* a = Packed(OBJECT_TYPE_WEAPON, 32, 9711);
  ASSERT_TRUE(Drop(a));
  RegionSent();
  ASSERT_TRUE(DragOnto(backpack_, dialog_->List()->Panels().at(0)->GetIconSlot(), kDragOfferedObject));
  EXPECT_EQ(a->transaction, 0);
  EXPECT_TRUE(me_->_offered_items.IsEmpty());
  EXPECT_TRUE(dialog_->List()->Panels().empty());
  EXPECT_TRUE(RegionSent().empty());
  EXPECT_TRUE(ManagerSent().empty());
}

}  // namespace

namespace {

// The dialog as the player sees it: drawn into its own image and copied onto the screen, with the
// shipped font. The sale value shows in the price area under the see-through text area over it;
// the status line shows only the newest status, whole, whatever came before it.
class RecycleDialogPicture : public RecycleDialogTest {
 protected:
  static constexpr RECT kPrice{314, 67, 27, 13};
  // The status line, two lines of its letters tall.
  static constexpr RECT kStatus{149, 297, 150, 26};
  static constexpr uint32_t kPriceColour = 0x19AF19;

  void SetUp() override {
    RecycleDialogTest::SetUp();
    InterfaceFonts().arial9 = &font_;
    // A dialog made with the font.
    delete dialog_;
    dialog_ = new RecycleDialog(me_->GetId(), window_, nullptr, RECT{0, 0, 640, 360}, nullptr, 0, "bg.bmp");
  }
  void TearDown() override {
    RecycleDialogTest::TearDown();
    InterfaceFonts().arial9 = nullptr;
  }
  // The screen's pixels in the area after the dialog's repaint.
  std::vector<uint32_t> Shown(const RECT& area) {
    screen_->fill(nullptr, 0);
    dialog_->InvalidateSelf();
    dialog_->Repaint();
    dialog_->PaintTo(Port());
    std::vector<uint32_t> pixels;
    for (int y = area.y; y < area.Bottom(); ++y)
      for (int x = area.x; x < area.Right(); ++x) pixels.push_back(screen_->pixel(x, y) & 0xFFFFFF);
    return pixels;
  }
  static int CountOf(const std::vector<uint32_t>& pixels, uint32_t colour) {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
  }

  FONT font_{"Arial", 9, kFontKindGdi};
};

TEST_F(RecycleDialogPicture, ThePriceAreaShowsTheSaleValue) {
  EXPECT_GT(CountOf(Shown(kPrice), kPriceColour), 0) << "0 before the price";
  const std::vector<uint32_t> zero = Shown(kPrice);
  KV_JITTER* a = Packed(OBJECT_TYPE_WEAPON, 40, 9713);
  KV_JITTER* b = Packed(OBJECT_TYPE_WEAPON, 41, 9714);
  ASSERT_TRUE(Drop(a));
  ASSERT_TRUE(Drop(b));
  dialog_->SetOffer(15);
  const std::vector<uint32_t> thirty = Shown(kPrice);
  EXPECT_GT(CountOf(thirty, kPriceColour), CountOf(zero, kPriceColour)) << "30 has more ink than 0";
}

TEST_F(RecycleDialogPicture, TheStatusLineShowsOnlyTheNewestStatus) {
  const std::vector<uint32_t> first = Shown(kStatus);
  ASSERT_GT(CountOf(first, 0x00FF00), 20) << "Sell Jitters Now!";
  KV_JITTER* a = Packed(OBJECT_TYPE_WEAPON, 42, 9715);
  ASSERT_TRUE(Drop(a));
  ASSERT_EQ(dialog_->LastStatus(), "Press Accept to sell Jitters.");
  const std::vector<uint32_t> press = Shown(kStatus);
  EXPECT_NE(press, first);
  // The object taken back: "Sell Jitters Now!" again, alone, as at first.
  dialog_->List()->SelectEveryRow();
  dialog_->List()->ReturnSelected();
  ASSERT_EQ(dialog_->LastStatus(), "Sell Jitters Now!");
  EXPECT_EQ(CountOf(Shown(kStatus), 0x00FF00), CountOf(first, 0x00FF00));
  // Submitted, then rejected: the rejection alone.
  ASSERT_TRUE(Drop(a));
  Press(dialog_->AcceptButton());
  ASSERT_EQ(dialog_->LastStatus(), "Transaction submitted... Please Wait...");
  const std::vector<uint32_t> submitted = Shown(kStatus);
  dialog_->OnOfferReply(false);
  const std::vector<uint32_t> rejected = Shown(kStatus);
  EXPECT_NE(rejected, submitted);
  int overlap = 0;
  for (size_t i = 0; i < rejected.size(); ++i) overlap += rejected[i] == 0x00FF00 && submitted[i] == 0x00FF00;
  EXPECT_LT(overlap, CountOf(submitted, 0x00FF00) / 2) << "the submitted text still shows under the rejection";
}

}  // namespace
