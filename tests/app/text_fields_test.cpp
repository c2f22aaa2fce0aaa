// The text fields of the browser and of the world map in the real client under Xvfb, typed in as a
// player types: each shows its caret where the next letter goes, a bar as tall as the field, at
// the text's end, after Home and after End, and a field that does not take the keys shows none.
// The world map's Player Info field shows a camp owner's name whole or not at all.
// The screenshots are kept in the build tree (text_fields_<step>.ppm).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/scripted_client_game.h"
#include "support/required_tool.h"
#include "support/window_pictures.h"
#include "support/xvfb.h"

namespace text_fields {

namespace fs = std::filesystem;
using app_test::Picture;
using test_support::Near;

struct BOX {
  int x = 0, y = 0, width = 0, height = 0;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
};

bool Whole(const Picture& p) { return p.size() == static_cast<size_t>(app_test::kWidth * app_test::kHeight); }
uint32_t At(const Picture& p, int x, int y) { return p[static_cast<size_t>(y * app_test::kWidth + x)]; }

// The columns of the box (and one either side) that are a caret's bar: every row of the box in
// the text colour, or in the selected text's where the bar crosses a letter. Letters never fill a
// column from the field's top to its bottom.
std::vector<int> CaretColumns(const Picture& p, const BOX& box, uint32_t text, uint32_t selected) {
  std::vector<int> columns;
  if (!Whole(p) || box.height <= 0) return columns;
  for (int x = std::max(box.x - 1, 0); x <= std::min(box.Right(), app_test::kWidth - 1); ++x) {
    bool bar = true;
    for (int y = box.y; y < box.Bottom() && bar; ++y) bar = Near(At(p, x, y), text) || Near(At(p, x, y), selected);
    if (bar) columns.push_back(x);
  }
  return columns;
}

// The rightmost column of the box that holds a letter (the text colour), -1 without one.
int TextEnd(const Picture& p, const BOX& box, uint32_t text) {
  int end = -1;
  if (!Whole(p)) return end;
  for (int y = box.y; y < box.Bottom(); ++y)
    for (int x = box.x; x < box.Right(); ++x)
      if (Near(At(p, x, y), text)) end = std::max(end, x);
  return end;
}

class TextFields : public app_test::ScriptedClientGame {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeFolders("text_fields_test_")); }
  static fs::path Keep(const std::string& step, const Picture& p) {
    const fs::path kept = fs::path(KORVAN_BINARY_DIR) / ("text_fields_" + step + ".ppm");
    if (Whole(p)) test_support::SavePpm(kept, p, app_test::kWidth, app_test::kHeight);
    return kept;
  }
  // The key, then screenshots until the field's caret stands where `where` says; the last one,
  // kept under the step's name.
  Picture KeyUntil(const char* key, const std::string& step, const std::function<bool(const Picture&)>& where) {
    Xdotool({"key", key});
    const Picture p = ShootUntil(where);
    Keep(step, p);
    return p;
  }
  // Ann arrived, the manager's world map sent, the map (its key, M) at the quadrant level, the
  // pointer resting in the view's middle; its panel shows its art around the Find Camp field.
  void OpenWorldMap() {
    ASSERT_NO_FATAL_FAILURE(StartAndArrive());
    for (const std::string& m : world_.WorldMap()) ASSERT_TRUE(world_.peer.SendMessage("manager", m));
    ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
    ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "m"}));
    // The map is up once its Find Camp field shows the input art's light line along its bottom
    // and right edges: the play view, whose picture is never black there either, shows none, and a
    // click that the client takes before it has shown the map goes to the play view.
    auto map_up = [](const Picture& p) {
      if (!Whole(p)) return false;
      for (int x = kFindCamp.x + 1; x < kFindCamp.Right(); ++x)
        if (!Near(At(p, x, kFindCamp.Bottom() - 1), kFieldLine)) return false;
      for (int y = kFindCamp.y; y < kFindCamp.Bottom(); ++y)
        if (!Near(At(p, kFindCamp.Right() - 1, y), kFieldLine)) return false;
      return true;
    };
    ASSERT_TRUE(map_up(ShootUntil(map_up))) << "no world map\n" << Log();
  }
  // The world map's Find Camp field.
  static constexpr BOX kFindCamp{447 + 74, 86, 90, 14};
  // The light line of the world map's input art along a field's bottom and right edges.
  static constexpr uint32_t kFieldLine = 0x6AB18B;
};

// The help view's page holds a one-line field and a text area on its plum ground, both black with
// white letters (the browser's plain look, whose selection ground is black as well). Typed into,
// each shows a white bar right after its letters, at its left edge after Home and after the letters
// again after End; while the one-line field takes the keys, the text area shows no caret.
TEST_F(TextFields, UnderXvfbTheBrowsersFieldsShowTheirCaretWhereTheNextLetterGoes) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  constexpr uint32_t kPlum = 0x602848, kWhite = 0xFFFFFF, kRed = 0xFF0000;
  Write(Game() / "html" / "corpnet" / "Korvan_help.html",
        "<HTML><BODY BGCOLOR=#602848 TEXT=#602848><FORM ACTION=x><INPUT NAME=q SIZE=20><P>apart<P>"
        "<TEXTAREA NAME=t ROWS=2 COLS=20></TEXTAREA></FORM></BODY></HTML>");
  ASSERT_NO_FATAL_FAILURE(StartAndArrive());
  ASSERT_TRUE(PlayViewUp(ShootUntil(PlayViewUp))) << "no play view\n" << Log();
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F1"}));
  // The two black boxes on the page (above the strip under the view): the rows of black down the
  // page's tenth column, in two runs.
  std::vector<BOX> boxes;
  auto page = [&](const Picture& p) {
    boxes.clear();
    if (!Whole(p)) return false;
    for (int y = 0; y < 320; ++y) {
      if (!Near(At(p, 10, y), 0, 3)) continue;
      if (boxes.empty() || boxes.back().Bottom() != y) boxes.push_back(BOX{10, y, 0, 0});
      ++boxes.back().height;
    }
    for (BOX& box : boxes) {
      const int middle = box.y + box.height / 2;
      while (box.x > 0 && Near(At(p, box.x - 1, middle), 0, 3)) --box.x;
      while (box.Right() < 438 && Near(At(p, box.Right(), middle), 0, 3)) ++box.width;
    }
    return boxes.size() == 2 && Near(At(p, 300, 300), kPlum);
  };
  const Picture shown = ShootUntil(page, std::chrono::seconds(60));
  fs::path kept = Keep("page", shown);
  ASSERT_TRUE(page(shown)) << "no page with two fields in the help view (picture in " << kept << ")\n" << Log();
  const BOX input = boxes[0], area = boxes[1];
  // The text area's first line: its bar runs that line's height (from the box's top).
  const BOX area_line{area.x, area.y, area.width, area.height / 2 - 1};

  struct FIELD {
    const char* name;
    BOX box;
    BOX other;
  } fields[] = {{"input", input, area_line}, {"area", area_line, input}};
  for (const FIELD& field : fields) {
    SCOPED_TRACE(field.name);
    const std::string step = field.name;
    auto caret_after_text = [&](const Picture& p) {
      const std::vector<int> bar = CaretColumns(p, field.box, kWhite, kRed);
      const int end = TextEnd(p, field.box, kWhite);
      return !bar.empty() && end > field.box.x + 10 && bar.front() >= end - 1 && bar.back() <= end + 2;
    };
    ASSERT_NO_FATAL_FAILURE(ClickAt(field.box.x + field.box.width / 2, field.box.y + 3));
    // The pointer away from the fields, where its white does not look like a letter.
    ASSERT_NO_FATAL_FAILURE(PointTo(300, 300));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "30", "xyz"}));
    Picture p = ShootUntil(caret_after_text);
    kept = Keep(step + "_typed", p);
    EXPECT_TRUE(caret_after_text(p)) << "no caret after the letters (picture in " << kept << ")";
    EXPECT_TRUE(CaretColumns(p, field.other, kWhite, kRed).empty()) << "a caret in the other field";

    auto caret_at_left = [&](const Picture& q) {
      const std::vector<int> bar = CaretColumns(q, field.box, kWhite, kRed);
      return !bar.empty() && bar.front() <= field.box.x + 1 && bar.back() <= field.box.x + 2;
    };
    p = KeyUntil("Home", step + "_home", caret_at_left);
    EXPECT_TRUE(caret_at_left(p)) << "no caret at the field's left edge after Home";
    p = KeyUntil("End", step + "_end", caret_after_text);
    EXPECT_TRUE(caret_after_text(p)) << "no caret after the letters after End";
  }
}

// The world map's Find Camp field (at 521, 86 on the screen, 90 by 14, over its art, whose look
// is framed by a line a pixel wide) in the plain look, white letters: typed into, it shows a white
// bar as tall as the field inside that frame after the letters, and at its left edge after Home;
// the frame stays whole around the caret.
TEST_F(TextFields, UnderXvfbTheWorldMapsFindCampFieldShowsItsCaret) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;
  ASSERT_NO_FATAL_FAILURE(OpenWorldMap());
  constexpr BOX kInside{kFindCamp.x, kFindCamp.y + 1, kFindCamp.width, kFindCamp.height - 2};
  // The frame's lines above and below the field and its left column hold neither letters nor caret.
  auto frame_whole = [&](const Picture& p) {
    if (!Whole(p)) return false;
    auto clear = [&](int x, int y) { return !Near(At(p, x, y), kWhite) && !Near(At(p, x, y), kRed); };
    for (int x = kFindCamp.x; x < kFindCamp.Right(); ++x)
      if (!clear(x, kFindCamp.y) || !clear(x, kFindCamp.Bottom() - 1)) return false;
    for (int y = kFindCamp.y; y < kFindCamp.Bottom(); ++y)
      if (!clear(kFindCamp.x, y)) return false;
    return true;
  };
  auto caret_after_text = [&](const Picture& p) {
    const std::vector<int> bar = CaretColumns(p, kInside, kWhite, kRed);
    const int end = TextEnd(p, BOX{kFindCamp.x, kFindCamp.y + 2, kFindCamp.width, kFindCamp.height - 4}, kWhite);
    return !bar.empty() && end > kFindCamp.x + 10 && bar.front() >= end - 1 && bar.back() <= end + 2;
  };
  ASSERT_NO_FATAL_FAILURE(ClickAt(kFindCamp.x + 45, kFindCamp.y + 7));
  // The pointer away from the field, where its white does not look like a letter.
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "30", "123"}));
  Picture p = ShootUntil(caret_after_text);
  fs::path kept = Keep("find_camp_typed", p);
  EXPECT_TRUE(caret_after_text(p)) << "no caret after the letters (picture in " << kept << ")\n" << Log();
  EXPECT_TRUE(frame_whole(p)) << "the caret crosses the field's frame (picture in " << kept << ")";
  auto caret_at_left = [&](const Picture& q) {
    const std::vector<int> bar = CaretColumns(q, kInside, kWhite, kRed);
    return !bar.empty() && bar.front() <= kFindCamp.x + 1 && bar.back() <= kFindCamp.x + 2;
  };
  p = KeyUntil("Home", "find_camp_home", caret_at_left);
  EXPECT_TRUE(caret_at_left(p)) << "no caret at the field's left edge after Home";
  EXPECT_TRUE(frame_whole(p)) << "the caret crosses the field's frame";
}

// The world map's Player Info field (at 521, 66, over the Find Camp field) takes the owner's name
// of the camp shown, as its text. Found by its number, cy's camp shows "cy" there; the next camp
// found, the first of the world, is owned by a player whose name (21 bytes) the field cannot hold:
// the field is emptied, not left on cy's name, and Player Info confirmed on it asks the manager
// about no one: the next question it hears is the one about the name typed in after.
TEST_F(TextFields, UnderXvfbTheWorldMapsPlayerInfoFieldShowsTheOwnersWholeNameOrNothing) {
  KORVAN_REQUIRE_TOOL(test_support::Xvfb::Installed(), "Xvfb");
  KORVAN_REQUIRE_TOOL(test_support::InPath("xdotool"), "xdotool");
  using test_support::WIRE;
  constexpr uint32_t kWhite = 0xFFFFFF;
  constexpr BOX kPlayerInfo{447 + 74, 66, 90, 14};
  world_.camp_owner = "twenty-one-bytes-long";
  ASSERT_NO_FATAL_FAILURE(OpenWorldMap());
  auto letters = [&](const Picture& p) {
    int n = 0;
    if (!Whole(p)) return n;
    for (int y = kPlayerInfo.y + 2; y < kPlayerInfo.Bottom() - 2; ++y)
      for (int x = kPlayerInfo.x + 2; x < kPlayerInfo.Right() - 2; ++x) n += Near(At(p, x, y), kWhite);
    return n;
  };
  // A camp found by its number (typed into the emptied Find Camp field, then Return): the manager
  // hears the number and answers with the camp, which the map shows. The pointer rests away from
  // the fields, where its white does not look like a letter.
  auto find = [&](uint32_t camp, const std::string& owner) {
    ASSERT_NO_FATAL_FAILURE(ClickAt(kFindCamp.x + 45, kFindCamp.y + 7));
    ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "30", std::to_string(camp)}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    ASSERT_EQ(world_.peer.NextOfType("manager", 141), std::string(WIRE(141).U32(camp))) << Log();
    ASSERT_TRUE(world_.peer.SendMessage("manager", WIRE(141).U8(0).U32(camp).U32(camp).Str(owner).Str("camp").Str("a camp")));
  };
  ASSERT_NO_FATAL_FAILURE(find(2602, "cy"));
  Picture p = ShootUntil([&](const Picture& q) { return letters(q) > 10; });
  Keep("player_info_cy", p);
  ASSERT_GT(letters(p), 10) << "cy's name is not in the Player Info field\n" << Log();
  ASSERT_NO_FATAL_FAILURE(find(2601, world_.camp_owner));
  p = ShootUntil([&](const Picture& q) { return letters(q) == 0; });
  fs::path kept = Keep("player_info_long", p);
  EXPECT_EQ(letters(p), 0) << "the field kept cy's name over the camp of another (picture in " << kept << ")";

  // Player Info confirmed on the emptied field, then on a name typed in.
  ASSERT_NO_FATAL_FAILURE(ClickAt(kPlayerInfo.x + 45, kPlayerInfo.y + 7));
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  ASSERT_NO_FATAL_FAILURE(ClickAt(kPlayerInfo.x + 45, kPlayerInfo.y + 7));
  ASSERT_NO_FATAL_FAILURE(PointTo(200, 200));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "30", "ann"}));
  ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
  EXPECT_EQ(world_.peer.NextOfType("manager", 140), std::string(WIRE(140).Str("ann"))) << Log();
}

}  // namespace text_fields
