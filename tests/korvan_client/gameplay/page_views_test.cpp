// The help and inventory views of the game-play screen: each view's page widget lives from its
// first load to the unload that balances its last one; leaving the view empties the page's
// document, and the view's next load opens its page in the same widget again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/buttons.h"
#include "gui/scroll_bar.h"
#include "korvan_client/browser/html_host.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/screens.h"
#include "korvan_client/bitmap_fixture.h"
#include "korvan_client/gameplay_fixture.h"
#include "platform/files.h"
#include "shared_kernel/named_object_registry.h"

namespace {

using gameplay_test::GamePlayTest;

class PageViewsTest : public GamePlayTest {
 protected:
  void SetUp() override {
    GamePlayTest::SetUp();
    // The browser reads file pages under html/ of the program's folder: the views' pages are in
    // a folder of the test's own there.
    const std::string name = "page_views_test_" + std::to_string(getpid());
    dir_ = std::filesystem::path(platform::program_folder()) / "html" / name;
    std::filesystem::create_directories(dir_);
    for (const char* page : {"index.html", "help.html"}) std::ofstream(dir_ / page) << "<BODY><P>" << page << "\n";
    saved_folder_ = inventory_url_path;
    inventory_url_path = "file://html/" + name;
    Help()->page = "file://html/" + name + "/help.html";
  }
  void TearDown() override {
    Help()->page.clear();
    inventory_url_path = saved_folder_;
    GamePlayTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  static NC_HelpView* Help() { return dynamic_cast<NC_HelpView*>(NAMED_OBJECT_REGISTRY::Find("NC_HelpView").Get()); }
  // Whether the page has its document, after the passes that take its file's arrival.
  static bool Parsed(HtmlView* page) {
    for (int pass = 0; pass < 20 && !page->Host()->Root(); ++pass) Pass();
    return page->Host()->Root() != nullptr;
  }

  std::filesystem::path dir_;
  std::string saved_folder_;
};

TEST_F(PageViewsTest, LeavingAPageViewEmptiesItsPageWhichItsNextLoadOpensAgain) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  struct CASE {
    int mode;
    const char* name;
  } kCases[] = {{203, "NC_InventoryView"}, {205, "NC_HelpView"}};
  for (const CASE& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* view = dynamic_cast<NC_PageView*>(NAMED_OBJECT_REGISTRY::Find(c.name).Get());
    ASSERT_NE(view, nullptr);
    game->SetMode(c.mode);
    Pass();
    HtmlView* page = view->Page();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(Parsed(page));

    // Loaded once more before that load is unloaded (as the view can be), it keeps its page.
    view->Load();
    EXPECT_EQ(view->Page(), page);
    ASSERT_TRUE(Parsed(page));
    game->SetMode(200);
    Pass();
    EXPECT_EQ(view->Page(), page) << "one load is still to be unloaded";
    EXPECT_EQ(page->Host()->Root(), nullptr) << "the document stays after the view was left";
    EXPECT_FALSE(page->Host()->LaidOut());
    EXPECT_EQ(page->Host()->Resources(), nullptr);

    // Back in the view: the same page widget shows the view's page again.
    game->SetMode(c.mode);
    Pass();
    EXPECT_EQ(view->Page(), page);
    EXPECT_TRUE(Parsed(page));
    game->SetMode(200);
    Pass();
    EXPECT_EQ(page->Host()->Root(), nullptr);
    // The unload that balances the extra load lets the page go.
    view->Unload();
    EXPECT_EQ(view->Page(), nullptr);
  }
}

// The slider picture behind a page's scroll bar is loaded with the colour key (black) and drawn
// with it: where its bitmap is black, what lies under it shows through. A bitmap of the test's
// own, with a black column: the game's picture has no black to show it.
TEST_F(PageViewsTest, TheSliderPictureIsDrawnWithItsColourKey) {
  constexpr uint32_t kRidge = 0x1E3A30, kUnder = 0xC03020;
  folder_.Write("art/slider_back.bmp",
                bitmap_test::Bitmap(9, 360, [](int x, int) { return x == 4 ? 0x000000u : kRidge; }));
  Player("abc", 0);
  Enter();
  Game()->SetMode(206);
  Pass();
  auto* view = dynamic_cast<FP_HelpView*>(NAMED_OBJECT_REGISTRY::Find("FP_HelpView").Get());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->page_widgets.slider_bitmap, nullptr);
  EXPECT_TRUE(view->page_widgets.slider_bitmap->GetDesc().has_key);
  EXPECT_EQ(view->page_widgets.slider_bitmap->GetDesc().key, 0u);
  StaticWidget* picture = view->page_widgets.slider_picture;
  ASSERT_NE(picture, nullptr);
  const RECT strip = picture->GetFrame();
  Port()->SetForeColor(kUnder);
  Port()->FillRect(strip.x, strip.y, strip.width, strip.height);
  picture->Draw(Port(), strip);
  const int y = strip.y + strip.height / 2;
  EXPECT_EQ(screen_->pixel(strip.x + 4, y) & 0xFFFFFF, kUnder) << "the key colour covers what lies under it";
  EXPECT_EQ(screen_->pixel(strip.x + 3, y) & 0xFFFFFF, kRidge);
  EXPECT_EQ(screen_->pixel(strip.x + 5, y) & 0xFFFFFF, kRidge);
  Game()->SetMode(200);
  Pass();
}

// The first-person help page lives the same way, with its scroll bar and the slider picture behind
// the bar: made by its view's first load, kept while a load is still to be unloaded, gone with the
// last unload.
TEST_F(PageViewsTest, TheFirstPersonHelpPageGoesWithTheUnloadOfItsLastLoad) {
  Player("abc", 0);
  Enter();
  GamePlayState* game = Game();
  auto* view = dynamic_cast<FP_HelpView*>(NAMED_OBJECT_REGISTRY::Find("FP_HelpView").Get());
  ASSERT_NE(view, nullptr);
  game->SetMode(206);
  Pass();
  HtmlView* page = view->page_widgets.page;
  ASSERT_NE(page, nullptr);
  // The slider picture lies behind the bar, over the same strip, in its selected state.
  StaticWidget* picture = view->page_widgets.slider_picture;
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(view->page_widgets.scroll_bar, nullptr);
  EXPECT_EQ(picture->GetFrame(), view->page_widgets.scroll_bar->GetFrame());
  EXPECT_TRUE(picture->IsSelected());
  bool behind_the_bar = false;
  for (WIDGET* w = view->page_widgets.scroll_bar; w && !behind_the_bar; w = Game()->hud_window->Behind(w))
    behind_the_bar = w == picture;
  EXPECT_TRUE(behind_the_bar);
  view->Load();
  game->SetMode(200);
  Pass();
  EXPECT_EQ(view->page_widgets.page, page);
  EXPECT_EQ(page->Host()->Root(), nullptr);
  view->Unload();
  EXPECT_EQ(view->page_widgets.page, nullptr);
  EXPECT_EQ(view->page_widgets.slider_picture, nullptr);
  EXPECT_EQ(view->page_widgets.slider_bitmap, nullptr);
  game->SetMode(206);
  Pass();
  EXPECT_NE(view->page_widgets.page, nullptr) << "a later load makes a new page";
  game->SetMode(200);
  Pass();
  EXPECT_EQ(view->page_widgets.page, nullptr);
}

}  // namespace
