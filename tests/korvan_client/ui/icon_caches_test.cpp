// The keyed icon caches (statistic icons, corporation marks, item and category icons), their
// counts and bounds, icons by name, the pointer test and the item-list button table.
#include <gtest/gtest.h>

#include <functional>

#include "korvan_client/bitmap_fixture.h"
#include "gui/container_widget.h"
#include "gui/event_routing.h"
#include "gui/pixel_map.h"
#include "gui/window.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/screen_fixture.h"

namespace {

using bitmap_test::Plain;

class IconCachesTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Picture loads go through the global varnel, so it has to point at the fixture's disk_ before
    // a test loads a cache.
    varnel = &disk_;
  }
  // The default width of 4 is what the load and release test checks to tell that an image came
  // from the file written here.
  void Art(const std::string& name, uint32_t rgb = 0xFF0000, int width = 4, int height = 3) {
    folder_.Write(name, Plain(width, height, rgb));
  }
};

// Each cache with a file of its table, its calls and one of its lookups.
struct CACHE {
  const char* name;
  const char* file;
  void (*load)();
  void (*release)();
  int (*count)();
  // The caches' lookups take a key, so each row binds one in a lambda and the test can call them
  // all alike. The key must be the one that loads the row's file, such as 10 for s_range.bmp,
  // because the test writes no other picture for that cache.
  std::function<CRendererPixelMap*()> lookup;
};

const CACHE kCaches[] = {
    {"stat", "art/icons/s_range.bmp", LoadStatIcons, ReleaseStatIcons, StatIconCount, [] { return GetStatIcon(10); }},
    {"corporation", "art/icons/large_tc_icon_c.bmp", LoadCorpIcons, ReleaseCorpIcons, CorpIconCount,
     [] { return GetLargeCorpIconC(2); }},
    {"item", "art/icons/small_arm.bmp", LoadSmallItemIcons, ReleaseSmallItemIcons, SmallItemIconCount,
     [] { return GetItemIcon(6); }},
    {"category", "art/icons/cathover.bmp", LoadCategoryIcons, ReleaseCategoryIcons, CategoryIconCount,
     [] { return GetCategoryIcon(7); }},
};

// For each row the count runs 0, 1, 2, 1, 0, 1, 0. Loads and releases must balance, since the
// counts are global and a leftover one would keep a cache filled for later tests.
TEST_F(IconCachesTest, ASecondLoadLoadsNothingAndOnlyTheLastReleaseEmptiesTheCache) {
  for (const CACHE& cache : kCaches) {
    SCOPED_TRACE(cache.name);
    Art(cache.file);
    cache.load();
    CRendererPixelMap* first = cache.lookup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->NominalWidth(), 4);
    // A load in between would make a new image; the same one stays.
    cache.load();
    EXPECT_EQ(cache.count(), 2);
    // Equal pointers prove the reuse: the first image is still alive, so a new one could not have
    // its address.
    EXPECT_EQ(cache.lookup(), first);
    cache.release();
    EXPECT_EQ(cache.lookup(), first) << "the first release keeps the images";
    cache.release();
    EXPECT_EQ(cache.count(), 0);
    // This lookup runs while nothing is loaded, and its empty answer must not stick: the load that
    // follows still has to bring the picture back. The pointer in first must not be used from here
    // on.
    EXPECT_EQ(cache.lookup(), nullptr) << "the last release empties the cache";
    // It loads again for the next window.
    cache.load();
    EXPECT_NE(cache.lookup(), nullptr);
    cache.release();
  }
}

// No picture is written here, so the lookups give null for good and bad keys alike, and only the
// entry checks tell them apart.
TEST_F(IconCachesTest, LookupsAddEmptyEntriesInRangeAndRefuseKeysOutsideIt) {
  LoadStatIcons();
  LoadCorpIcons();
  // 22 and 23 have no file but are statistic keys: an empty entry each.
  for (int key : {22, 23}) {
    // The lookup comes first because it is what adds the entry that the next line looks for.
    EXPECT_EQ(GetStatIcon(key), nullptr);
    EXPECT_TRUE(HasStatIconEntry(key)) << key;
  }
  // 24 is the first key past the last valid one, 23, and 1 << 30 shows that a huge key is refused
  // as well.
  for (int key : {-1, 24, 1 << 30}) {
    EXPECT_EQ(GetStatIcon(key), nullptr);
    EXPECT_FALSE(HasStatIconEntry(key)) << key;
  }
  // An unknown corporation (a code from a server) gives no art and colour 0 and adds nothing.
  for (int code : {9, -3, 255}) {
    EXPECT_EQ(GetSmallCorpIcon(code), nullptr);
    EXPECT_EQ(GetCorpColor(code), 0u);
    EXPECT_EQ(GetCorpDarkColor(code), 0u);
    EXPECT_FALSE(HasCorpIconEntry(code)) << code;
  }
  EXPECT_EQ(GetCorpColor(1), 0x9D0F0Fu);
  EXPECT_EQ(GetCorpDarkColor(2), 0x817624u);
  // The colour 0x010101 is nearly black but not 0, so it stays distinct from the answer for an
  // unknown corporation.
  EXPECT_EQ(GetCorpColor(6), 0x010101u);
  ReleaseCorpIcons();
  ReleaseStatIcons();
  EXPECT_FALSE(HasStatIconEntry(22)) << "the last release removes every entry";
}

TEST_F(IconCachesTest, OnlyWeaponModifierAndArmorHaveItemIconsAndStatKeys13And15AreTwoImages) {
  Art("art/icons/small_wpn.bmp");
  Art("art/icons/small_mod.bmp");
  Art("art/icons/small_arm.bmp");
  // This is the only statistic picture the test writes, yet keys 13 and 15 both answer an image
  // below: they share the file, but each holds an image of its own.
  Art("art/icons/s_veteran_gold.bmp", 0xE6B711);
  LoadSmallItemIcons();
  LoadStatIcons();
  for (int type : {4, 5, 6}) EXPECT_NE(GetItemIcon(type), nullptr) << type;
  EXPECT_EQ(GetItemIcon(7), nullptr) << "gear has no item icon";
  ASSERT_NE(GetStatIcon(13), nullptr);
  ASSERT_NE(GetStatIcon(15), nullptr);
  EXPECT_NE(GetStatIcon(13), GetStatIcon(15));
  ReleaseStatIcons();
  ReleaseSmallItemIcons();
}

TEST_F(IconCachesTest, IconsByNameComeFromTheIconsFolderWithBlackTransparent) {
  Art("art/icons/wpn_laser.bmp", 0x000000, 6, 5);
  Art("art/icons/ghosted/wpn_laser.bmp", 0x808080, 6, 5);
  // The caller owns an icon loaded by name, unlike the images from the caches, which go with the
  // last release.
  std::unique_ptr<CRendererPixelMap> icon(LoadIconByName("wpn_laser.bmp"));
  std::unique_ptr<CRendererPixelMap> ghost(LoadGhostedIconByName("wpn_laser.bmp"));
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(icon->NominalWidth(), 6);
  // Black is transparent: keyed onto red, the red stays.
  Port()->SetForeColor(0xFF0000);
  Port()->FillRect(0, 0, 10, 10);
  Port()->SetTransferMode(kTransferKeyed);
  // The icon is black all over, so a keyed copy must change nothing. Pixel (2, 2) lies inside the
  // 6 by 5 area copied, where an opaque copy would have turned the red black.
  Port()->CopyBits(icon.get(), 0, 0, 0, 0, 6, 5);
  EXPECT_EQ(screen_->pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(LoadIconByName("notes.txt"), nullptr);
  EXPECT_EQ(LoadIconByName("missing.bmp"), nullptr);
}

TEST_F(IconCachesTest, ThePointerTestIsOnTheAbsoluteFrameWithHalfOpenEdges) {
  auto* window = new WINDOW(Port(), RECT{100, 50, 200, 200}, nullptr, 0);
  auto* box = new CONTAINER_WIDGET(window, RECT{10, 20, 100, 100}, nullptr, 0);
  auto* inner = new WIDGET(box, RECT{5, 5, 20, 10}, nullptr, 0);
  // Frames are relative to the parent: inner starts at x 100 + 10 + 5 = 115 and y 50 + 20 + 5 =
  // 75. At 20 by 10 it covers x 115 to 134 and y 75 to 84, so 135 and 85 already miss.
  struct CASE {
    int x, y;
    bool hit;
  } cases[] = {{115, 75, true}, {134, 84, true}, {135, 80, false}, {120, 85, false}, {114, 80, false}};
  for (const CASE& c : cases) {
    // HitTestWindow takes no position; it uses the pointer's last routed one, so the event has to
    // go first.
    GuiRoutePointerEvent(POINT{c.x, c.y}, 0, 0);
    EXPECT_EQ(HitTestWindow(inner), c.hit) << c.x << "," << c.y;
  }
  EXPECT_FALSE(HitTestWindow(nullptr));
  delete window;
}

TEST_F(IconCachesTest, TheSevenListButtonsShareOneLayoutAndOtherListsHaveNone) {
  ASSERT_NE(GetListButtonRect(0), nullptr);
  EXPECT_EQ(*GetListButtonRect(0), (RECT{16, 2, 18, 28}));
  EXPECT_EQ(*GetListButtonRect(5), (RECT{121, 2, 24, 28}));
  EXPECT_EQ(*GetListButtonArtOffset(6), (POINT{130, 0}));
  EXPECT_EQ(*GetListButtonArtOffset(3), (POINT{61, 0}));
  // The valid lists are 0 to 6. An index on either side gives null, so a caller has to check
  // before it dereferences.
  for (int list : {-1, 7}) {
    EXPECT_EQ(GetListButtonRect(list), nullptr);
    EXPECT_EQ(GetListButtonArtOffset(list), nullptr);
  }
}

}  // namespace
