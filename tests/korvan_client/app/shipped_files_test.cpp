// The files the client reads by name beside its archives, in the game folder the build lays out:
// the music one folder up (the wind and every track of the sound manager's table, played by the
// real sound manager), the scripts and texts the start-up, the interface and the tutorial read, and
// the pages of the help and inventory views with every page and picture they link to. The
// archives' contents have their own lists: the world's data in
// tests/korvan_scene/world_data_test.cpp, the interface art in ui/interface_art_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "korvan_client/gameplay/screens.h"
#include "korvan_client/sound_fixture.h"
#include "shared_kernel/tcl_interp.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGame = KORVAN_GAME_DIR;

std::string ShippedText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sound manager on the build's own music folder in place of the fixture's tones.
class ShippedMusic : public sound_test::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    fs::remove_all(folder_.Path("music"));
    fs::copy(kGame.parent_path() / "music", folder_.Path("music"), fs::copy_options::recursive);
  }
  // The loudest sample of the next `seconds` of output.
  int LoudestFor(double seconds) {
    int loudest = 0;
    for (int16_t s : Render(static_cast<int>(seconds * CSoundManager::kOutputRate)))
      loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    return loudest;
  }
};

TEST_F(ShippedMusic, TheWindAndEveryTrackOfTheTablePlayAudibly) {
  Start();
  CSoundManager& sound = *GlobalSoundManager;
  // Start-up opens the wind, which plays, and the start-up track (closed again until a region
  // asks for music).
  ASSERT_NE(sound.WindStream(), 0) << "no wind";
  EXPECT_FALSE(log_.Contains("stream failure"));
  EXPECT_GT(LoudestFor(1.0), 1000) << "the wind is silent";
  mixer_->pause_stream(sound.WindStream(), true);

  // A region's arrival picks its track from the table by the region's number, 0 to 8.
  std::set<std::string> played;
  for (int index = 0; index < 9; ++index) {
    SCOPED_TRACE("track " + std::to_string(index));
    sound.PlayMusicTrack(index);
    ASSERT_FALSE(log_.Contains("Cant load music stream")) << "no file for track " << index;
    ASSERT_NE(sound.MusicStream(), 0);
    EXPECT_EQ(mixer_->stream_status(sound.MusicStream()), platform::kSoundPlaying);
    played.insert(sound.CurrentTrack());
    EXPECT_GT(LoudestFor(1.0), 1000) << sound.CurrentTrack() << " is silent";
  }
  // The table names the five tracks; the folder holds them and the wind, and nothing else.
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(kGame.parent_path() / "music")) files.insert(entry.path().stem().string());
  played.insert("wind");
  EXPECT_EQ(files, played);
}

// The program folder's files that the client opens by name (the start-up's configuration and the
// world's look, the options' and the interface's scripts, the tutorial, the loading splash's
// picture) and the player's script one folder up.
TEST(ShippedFiles, EveryScriptTextAndPictureTheClientOpensByNameIsInTheGameFolder) {
  const char* const named[] = {"clientconfig.ecl", "world.ecl",  "supportlist.ecl", "options.tcl",
                               "ui.tcl",           "tutorial.tcl", "art/loading.bmp", "../Korvan.tcl"};
  for (const char* name : named) EXPECT_TRUE(fs::is_regular_file(kGame / name)) << name;
  // The tutorial prints the texts its steps name, from Tutorial/.
  const std::string tutorial = ShippedText(kGame / "tutorial.tcl");
  static const std::regex text_field(R"(\{text\s+([^}\s]+)\})");
  int texts = 0;
  for (std::sregex_iterator m(tutorial.begin(), tutorial.end(), text_field), end; m != end; ++m, ++texts)
    EXPECT_TRUE(fs::is_regular_file(kGame / "Tutorial" / (*m)[1].str())) << (*m)[1].str();
  EXPECT_GT(texts, 0) << "the tutorial prints no text";
}

// The help view's first page and the inventory view's, and every page and picture that a link or
// an image of a shipped page names, followed from page to page: each one is in the game folder.
TEST(ShippedFiles, EveryPageAndPictureThePagesLinkToIsInTheGameFolder) {
  const std::string prefix = "file://";
  ASSERT_EQ(inventory_url_path.rfind(prefix, 0), 0u) << inventory_url_path;
  std::vector<fs::path> open = {"html/corpnet/Korvan_help.html",
                                fs::path(inventory_url_path.substr(prefix.size())) / "index.html"};
  std::set<fs::path> seen;
  static const std::regex reference(R"re(\b(?:HREF|SRC)\s*=\s*"?([^"\s>]+))re", std::regex::icase);
  while (!open.empty()) {
    const fs::path page = open.back().lexically_normal();
    open.pop_back();
    if (!seen.insert(page).second) continue;
    ASSERT_TRUE(fs::is_regular_file(kGame / page)) << page;
    if (page.extension() != ".html") continue;
    const std::string text = ShippedText(kGame / page);
    for (std::sregex_iterator m(text.begin(), text.end(), reference), end; m != end; ++m) {
      std::string target = (*m)[1].str();
      target = target.substr(0, target.find('#'));
      if (target.empty()) continue;  // a place on the same page
      EXPECT_EQ(target.find(':'), std::string::npos) << page << " leaves the game folder: " << target;
      const fs::path linked = (page.parent_path() / target).lexically_normal();
      EXPECT_TRUE(fs::is_regular_file(kGame / linked)) << page << " names " << target;
      if (fs::is_regular_file(kGame / linked)) open.push_back(linked);
    }
  }
  EXPECT_GE(seen.size(), 8u) << "the help pages link to fewer pages than the manual has";
}

// Every object of the shipped world that a player can point at names the page the inventory view
// shows for it, and the game folder holds that page. The world's script runs in a real interpreter
// whose prototype command notes each model's page (the process's prototypes stay untouched).
TEST(ShippedFiles, EveryObjectAPlayerPointsAtNamesAnInventoryPageThatIsShipped) {
  // Shots fly too fast to be pointed at.
  const std::set<std::string> unpointed = {"501"};
  Tcl_Interp* interp = tcl::CreateInterp();
  ASSERT_EQ(tcl::Eval(interp,
                      "set ::models {}; array set ::pages {}\n"
                      "proc kv_add_property_set {args} {}\n"
                      "proc kv_add_prototype {id keys} {\n"
                      "  lappend ::models $id\n"
                      "  foreach key $keys { if {[lindex $key 0] eq \"info_page\"} { set ::pages($id) [lindex $key 1] } } }"),
            TCL_OK);
  ASSERT_EQ(tcl::EvalFile(interp, (fs::path(KORVAN_SOURCE_DIR) / "data" / "ecl" / "world.tcl").c_str()), TCL_OK)
      << tcl::GetResult(interp);
  const std::string prefix = "file://";
  const fs::path folder = inventory_url_path.substr(prefix.size());
  ASSERT_EQ(tcl::Eval(interp, "set ::models"), TCL_OK);
  tcl::ListWords models(interp, tcl::GetResult(interp));
  ASSERT_TRUE(models.Ok());
  ASSERT_GT(models.Count(), 10);
  for (int i = 0; i < models.Count(); ++i) {
    const std::string model = models[i];
    if (unpointed.count(model)) continue;
    const std::string get = "if {[info exists ::pages(" + model + ")]} { set ::pages(" + model + ") }";
    ASSERT_EQ(tcl::Eval(interp, get.c_str()), TCL_OK);
    const std::string page = tcl::GetResult(interp);
    EXPECT_FALSE(page.empty()) << "model " << model << " names no inventory page";
    if (!page.empty()) EXPECT_TRUE(fs::is_regular_file(kGame / folder / page)) << "model " << model << ": " << page;
  }
  tcl::DeleteInterp(interp);
}

}  // namespace
