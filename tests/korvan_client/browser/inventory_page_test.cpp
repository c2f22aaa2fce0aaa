// The inventory pages: the URL made of the inventory folder and an object's "info_page" stays
// inside the folder, and a press on an item slot in the inventory view loads the object's page
// into the view's page widget.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/event_routing.h"
#include "htmlengine/asset_request.h"
#include "korvan_client/browser/html_host.h"
#include "korvan_client/objects/item_slot.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/objects/object_panel.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_shared/prototype.h"
#include "korvan_client/object_screen_fixture.h"
#include "platform/files.h"
#include "shared_kernel/named_object_registry.h"

namespace {

TEST(InventoryPageUrlTest, NamesStayInsideTheInventoryFolder) {
  const std::string folder = "file://html/inventory";
  struct CASE {
    const char* name;
    const char* url;  // "" when the name is refused
  } kCases[] = {
      {"rifle.html", "file://html/inventory/rifle.html"},
      {"", "file://html/inventory/"},
      {"weapons/rifle.html", "file://html/inventory/weapons/rifle.html"},
      {"weapons\\rifle.html", "file://html/inventory/weapons/rifle.html"},
      {"./rifle.html", "file://html/inventory/./rifle.html"},
      {"..rifle.html", "file://html/inventory/..rifle.html"},
      {"a..b/c...html", "file://html/inventory/a..b/c...html"},
      {"page.html?tab=2#top", "file://html/inventory/page.html?tab=2#top"},
      {"..", ""},
      {"../corpnet/Korvan_help.html", ""},
      {"weapons/../../x.html", ""},
      {"weapons\\..\\..\\x.html", ""},
      {"weapons/..", ""},
      {"/etc/passwd", ""},
      {"\\etc\\passwd", ""},
      {"\\\\server\\share\\x.html", ""},
      {"C:\\pages\\x.html", ""},
      {"c:x.html", ""},
      {"http://elsewhere.test/x.html", ""},
      {"file:///etc/passwd", ""},
      {"%2e%2e/x.html", ""},
      {"rifle.html\n../x", ""},
  };
  for (const CASE& c : kCases) EXPECT_EQ(InventoryPageUrl(folder, c.name), c.url) << "name \"" << c.name << "\"";
  EXPECT_EQ(InventoryPageUrl(folder, std::string("a\0b", 3)), "") << "an embedded NUL";
  // A folder set by a script keeps the same rules.
  EXPECT_EQ(InventoryPageUrl("http://pages.test/inv", "rifle.html"), "http://pages.test/inv/rifle.html");
  EXPECT_EQ(InventoryPageUrl("http://pages.test/inv", "../admin"), "");
}

class InventoryPageTest : public object_screen_test::ObjectScreenTest {
 protected:
  void SetUp() override {
    ObjectScreenTest::SetUp();
    // The browser reads file pages under html/ of the program's folder: the test's inventory
    // folder is one of its own there. The last page is where a name with a drive letter would
    // lead, were it not refused.
    saved_folder_ = inventory_url_path;
    const std::string name = "inventory_test_" + std::to_string(getpid());
    dir_ = std::filesystem::path(platform::program_folder()) / "html" / name;
    std::filesystem::create_directories(dir_ / "weapons");
    for (const char* page : {"store.html", "weapons/rifle.html", "C|x.html"})
      std::ofstream(dir_ / page) << "<BODY><P>" << page << "\n";
    inventory_url_path = "file://html/" + name;
    previous_ = NAMED_OBJECT_REGISTRY::Find("NC_InventoryView");
    view_ = new NC_InventoryView;
    NAMED_OBJECT_REGISTRY::Register("NC_InventoryView", REF_HANDLE<REF_COUNTED>(view_));
    view_->page_widgets.page = new HtmlView(window_, RECT{0, 0, 447, 360}, nullptr);
    Region(250);
    ann_ = Player(1, "ann", 0, 0, true);
    ann_->built_in = 1;
    list_ = new UI_ObjectList(true, window_, RECT{0, 0, 200, 400}, nullptr, 0);
  }
  void TearDown() override {
    delete view_->page_widgets.page;
    view_->page_widgets.page = nullptr;
    NAMED_OBJECT_REGISTRY::Register("NC_InventoryView", previous_);
    InventoryTargetRef = KV_REFERENCE();
    SIMULATION::command_mode = 0;
    current_view_mode = 200;
    ObjectScreenTest::TearDown();
    inventory_url_path = saved_folder_;
    std::filesystem::remove_all(dir_);
  }
  // The URL the view's page widget loads last; empty before any.
  std::string Loaded() const {
    ASSET_REQUEST* page = view_->Page()->Host()->GetPageRequest();
    return page ? page->GetUrl() : std::string();
  }
  // A slot in the list for an item of the player's whose prototype names `page`.
  UI_ItemSlot* SlotFor(uint32_t number, uint16_t model, const char* page) {
    PROTOTYPE* prototype = Prototype(model, "Thing");
    if (page) prototype->Set("info_page", page);
    KV_JITTER* item = Item(OBJECT_TYPE_WEAPON, number, model, ann_->GetId());
    list_->AddObject(item->GetId(), false, false, false);
    return list_->Panels().back()->GetIconSlot();
  }

  std::string saved_folder_;
  std::filesystem::path dir_;
  REF_HANDLE<REF_COUNTED> previous_;
  NC_InventoryView* view_ = nullptr;
  KV_JITTER* ann_ = nullptr;
  UI_ObjectList* list_ = nullptr;
};

TEST_F(InventoryPageTest, APressInTheInventoryViewOpensTheObjectsPage) {
  UI_ItemSlot* rifle = SlotFor(30, 971, "weapons\\rifle.html");
  UI_ItemSlot* store = SlotFor(31, 972, "store.html");
  UI_ItemSlot* sneaky = SlotFor(32, 973, "C:x.html");
  WIDGET_EVENT press;
  press.code = kEventLBTD;
  current_view_mode = 203;
  rifle->OnLBTD(&press);
  EXPECT_EQ(Loaded(), inventory_url_path + "/weapons/rifle.html");
  EXPECT_EQ(InventoryTargetRef.Get(), nullptr) << "a plain press opens the page only";
  store->OnLBTD(&press);
  EXPECT_EQ(Loaded(), inventory_url_path + "/store.html");
  // A refused name loads nothing: the page shown stays.
  sneaky->OnLBTD(&press);
  EXPECT_EQ(Loaded(), inventory_url_path + "/store.html");
  // While an inventory target is chosen, the press makes the object the target and opens its page.
  SIMULATION::command_mode = 6;
  rifle->OnLBTD(&press);
  EXPECT_EQ(InventoryTargetRef.Get(), rifle->GetObject());
  EXPECT_EQ(Loaded(), inventory_url_path + "/weapons/rifle.html");
  // Outside the inventory view the press switches views and opens no page by itself.
  current_view_mode = 200;
  store->OnLBTD(&press);
  EXPECT_EQ(InventoryTargetRef.Get(), store->GetObject());
  EXPECT_EQ(Loaded(), inventory_url_path + "/weapons/rifle.html");
  GuiEndDrag();
}

}  // namespace
