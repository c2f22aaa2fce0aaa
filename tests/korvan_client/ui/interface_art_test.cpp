// The interface art the build makes: every picture name the client's code, tables and shipped
// scripts use is loaded through the real picture loader from the built game folder (its archives,
// and its disk files where a picture lies on the disk), and each one answers a picture. The names
// are read from the sources themselves, so a picture added to the code without its art fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "gui/pixel_map.h"
#include "korvan_client/screen_fixture.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "shared_kernel/varnel.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

std::string InterfaceArtReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A C++ string literal's text with its escapes ("\\") undone.
std::string Unescape(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
    out += literal[i];
  }
  return out;
}

// The source text without its line comments (a comment quotes names as the system writes them,
// not as C++ does).
std::string WithoutComments(const std::string& text) {
  std::string out;
  char quote = 0;  // the quote of the literal being read, if any
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == quote || c == '\n') quote = 0;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else {
      if (c == '"' || c == '\'') quote = c;
      out += c;
    }
  }
  return out;
}

// Every picture name of the client's sources, with the places that use it. Names below art\ are
// taken as written; a bare name ("small_v_icon.bmp") belongs to the icon tables, which load it
// below art\icons\. Doubled separators are one, as the archives read them.
std::map<std::string, std::set<std::string>> CodeNames(const fs::path& sources) {
  static const std::regex literal(R"re("((?:[^"\\\n]|\\.)+\.(?:bmp|BMP|gif|GIF))")re");
  std::map<std::string, std::set<std::string>> names;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".cpp" && extension != ".h") continue;
    const std::string text = WithoutComments(InterfaceArtReadText(entry.path()));
    for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
      std::string name = Unescape((*m)[1].str());
      if (name.front() == '.') continue;  // an extension test, not a picture
      if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos) name = "art\\icons\\" + name;
      if (name.compare(0, 4, "art\\") != 0) continue;  // the world's data, not the interface's
      name = Varnel::NormalisePath(name.c_str());
      names[name].insert(fs::relative(entry.path(), sources).string());
    }
  }
  return names;
}

// The picture names of the shipped scripts and pages (art\... or art/...).
std::map<std::string, std::set<std::string>> DataNames(const fs::path& data) {
  static const std::regex path(R"re(art[\\/][A-Za-z0-9_\\/]+\.(?:bmp|BMP|gif|GIF))re");
  std::map<std::string, std::set<std::string>> names;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".tcl" && extension != ".html" && extension != ".htm") continue;
    const std::string text = InterfaceArtReadText(entry.path());
    for (std::sregex_iterator m(text.begin(), text.end(), path), end; m != end; ++m)
      names[Varnel::NormalisePath(m->str().c_str())].insert(fs::relative(entry.path(), data).string());
  }
  return names;
}

class InterfaceArtTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The built game folder's archives and disk art, seen from the working folder as the client
    // sees its program folder.
    for (const auto& entry : fs::directory_iterator(KORVAN_GAME_DIR)) {
      const std::string name = entry.path().filename().string();
      if (name == "art" || (name.rfind("varnel", 0) == 0 && entry.path().extension() == ".vrn"))
        fs::create_symlink(entry.path(), fs::current_path() / name);
    }
    built_ = std::make_unique<Varnel>(true);
    varnel = built_.get();
    varnel_art_flag = 1;
  }
  void TearDown() override {
    varnel = previous_varnel_;
    built_.reset();
    ScreenTest::TearDown();
  }

  std::unique_ptr<Varnel> built_;
};

TEST_F(InterfaceArtTest, EveryPictureTheCodeAndScriptsNameLoadsFromTheBuiltData) {
  auto names = CodeNames(fs::path(KORVAN_SOURCE_DIR) / "src" / "korvan_client");
  for (const auto& [name, places] : DataNames(fs::path(KORVAN_SOURCE_DIR) / "data")) names[name].insert(places.begin(), places.end());
  // The walk finds the tables' names as well as single loads: the statistic icons, the
  // corporation marks by their bare names, the cursors and the options pages.
  for (const char* known : {"art\\icons\\s_vs.bmp", "art\\icons\\large_unr_icon.bmp", "art\\c_defend.bmp",
                            "art\\optionsframe.bmp", "art\\pda_top.bmp", "art\\loading.bmp"})
    EXPECT_TRUE(names.count(known)) << known;

  test_support::LogCapture log;
  for (const auto& [name, places] : names) {
    std::unique_ptr<CRendererPixelMap> picture(LoadAssetBitmap(Port(), name.c_str(), true, false, 0));
    std::string where;
    for (const std::string& place : places) where += " " + place;
    ASSERT_NE(picture, nullptr) << name << " (named in" << where << ") is not in the built data";
    EXPECT_GT(picture->NominalWidth(), 0) << name;
    EXPECT_GT(picture->NominalHeight(), 0) << name;
  }
  EXPECT_FALSE(log.Contains("Unable to load asset"));
  EXPECT_FALSE(log.Contains("ReadBmpImage - Failed to load"));
}

// The build's pictures are those the generator draws, byte for byte, every time: a second run
// into a fresh folder gives the archive's bytes again.
TEST_F(InterfaceArtTest, TheGeneratorDrawsTheSameBytesAsTheArchiveHolds) {
  const fs::path fresh = fs::current_path() / "fresh";
  const std::string command =
      std::string("python3 '") + KORVAN_SOURCE_DIR + "/tools/make_interface_art.py' '" + fresh.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fresh)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = Varnel::NormalisePath(fs::relative(entry.path(), fresh).string().c_str());
    int size = 0;
    std::unique_ptr<char, decltype(&std::free)> stored(varnel->ReadFile(name.c_str(), &size), &std::free);
    ASSERT_NE(stored, nullptr) << name;
    EXPECT_EQ(std::string(stored.get(), static_cast<size_t>(size)), InterfaceArtReadText(entry.path())) << name;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// The object lists' titles stand one a row of 12 in the order of the control panel's lists (0
// buildings .. 6 jitters): the gear list's (4) is the short "GEAR", the modifier list's (5) the
// long "MODIFIERS", more than half as wide again.
TEST_F(InterfaceArtTest, TheListTitlesStandInTheRowsOfTheirLists) {
  std::unique_ptr<CRendererPixelMap> titles(LoadAssetBitmap(Port(), "art\\pda_title.bmp", true, true, 0x030B09));
  ASSERT_NE(titles, nullptr);
  auto width = [&](int list) {
    Port()->SetForeColor(0);
    Port()->FillRect(0, 0, 640, 480);
    Port()->SetTransferMode(kTransferKeyed);
    Port()->CopyBits(titles.get(), 0, 12 * list, 0, 0, 56, 12);
    int left = 56, right = -1;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 56; ++x)
        if (((screen_->pixel(x, y) >> 16) & 0xFF) > 0x80) left = std::min(left, x), right = std::max(right, x);
    return right - left + 1;
  };
  const int gear = width(4), modifiers = width(5);
  EXPECT_GT(gear, 0);
  EXPECT_GT(modifiers * 2, gear * 3) << "gear " << gear << ", modifiers " << modifiers;
}

// The placement's two cursor frames (20 by 20 side by side, the fit on the left, the refusal on
// the right) are told apart at a glance: the fit is drawn without red, the refusal mostly in red,
// with a cross in its lower right quarter where the fit has nothing.
TEST_F(InterfaceArtTest, ThePlacementCursorsRefusalIsRedAndCrossed) {
  std::unique_ptr<CRendererPixelMap> cursors(LoadAssetBitmap(Port(), "art\\c_build.bmp", true, true, 0));
  ASSERT_NE(cursors, nullptr);
  struct LOOK {
    int drawn = 0, red = 0, lower_right = 0;
  };
  auto look = [&](int frame) {
    Port()->SetForeColor(0);
    Port()->FillRect(0, 0, 640, 480);
    Port()->SetTransferMode(kTransferKeyed);
    Port()->CopyBits(cursors.get(), 20 * frame, 0, 0, 0, 20, 20);
    LOOK seen;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const uint32_t c = screen_->pixel(x, y);
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (r + g + b == 0) continue;
        ++seen.drawn;
        seen.red += r > g + 80 && r > b + 80;
        seen.lower_right += x >= 11 && y >= 11;
      }
    return seen;
  };
  const LOOK fit = look(0), refused = look(1);
  EXPECT_GT(fit.drawn, 30);
  EXPECT_EQ(fit.red, 0);
  EXPECT_EQ(fit.lower_right, 0);
  EXPECT_GT(refused.red * 10, refused.drawn * 6) << refused.red << " of " << refused.drawn;
  EXPECT_GE(refused.lower_right, 12) << "no cross";
}

}  // namespace
