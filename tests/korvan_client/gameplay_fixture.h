#pragma once
// The game-play state on a real 640 by 480 screen, for the tests of the game-play screen: the
// screens registered, the art its HUD loads, a region link that records what is sent, the local
// player and region made on demand, and the message window read back as what it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/framed_dialog.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/options/options_window.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_shared/avatar.h"
#include "bitmap_fixture.h"
#include "message_window_probe.h"
#include "screen_fixture.h"
#include "platform/clock.h"
#include "recording_link.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"
#include "sim_world.h"

namespace gameplay_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPdaTopColour = 0x00FF00;
constexpr uint32_t kCoverColour = 0x0000FF;

// A dialog that notes how many messages the region link had sent when it was hidden (closed).
class NOTING_DIALOG : public FramedDialog {
 public:
  NOTING_DIALOG(sim_test::RECORDING_LINK* link, int* noted)
      : FramedDialog(nullptr, nullptr, RECT{0, 0, 10, 10}, nullptr, 0, nullptr), link_(link), noted_(noted) {}
  void SetVisible(bool show, bool invalidate) override {
    if (!show && *noted_ < 0) *noted_ = static_cast<int>(link_->sent.size());
    FramedDialog::SetVisible(show, invalidate);
  }

 private:
  sim_test::RECORDING_LINK* link_;
  int* noted_;
};

class GamePlayTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    folder_.Write("art/pda_top.bmp", bitmap_test::Plain(460, 28, kPdaTopColour));
    folder_.Write("art/teleportcover.bmp", bitmap_test::Plain(640, 360, kCoverColour));
    varnel = &disk_;
    link_ = new sim_test::RECORDING_LINK;
    SIMULATION::regionserver = link_;
    current_view_mode = -1;
    trade_session_open = false;
    market_session_open = false;
    zoom_setting = 2300;
    SIMULATION::command_mode = 0;
    SIMULATION::camera_pitch = 0.0;
    SIMULATION::selection_flags = 0;
    Game()->defenses_expired = false;
    Game()->show_ally_units = Game()->show_enemy_units = true;
    KV_InstallGamePlayHooks();
  }
  void TearDown() override {
    STATE::Manager().Reset();  // the game-play state leaves when it is current
    Game()->GetViewManager()->SetNext(REF_HANDLE<STATE>());
    Game()->GetViewManager()->Switch();
    Game()->dialog_slots.CloseAll();
    Pass();  // the closed dialogs go
    delete options_window;
    options_window = nullptr;
    SIMULATION::selection.Empty();
    SIMULATION::followed_rover = nullptr;
    SIMULATION::local_player = nullptr;
    SIMULATION::current_region = nullptr;
    SIMULATION::build_proxy = nullptr;
    SIMULATION::regionserver.Reset();
    GamePlayState::frame_clock = [] { return platform::monotonic_us(); };
    ScreenTest::TearDown();
  }

  static GamePlayState* Game() {
    return dynamic_cast<GamePlayState*>(NAMED_OBJECT_REGISTRY::Find("GamePlayState").Get());
  }
  static REF_HANDLE<STATE> State(const char* name) {
    return REF_HANDLE<STATE>(dynamic_cast<STATE*>(NAMED_OBJECT_REGISTRY::Find(name).Get()));
  }
  // Switches the top-level manager at once, as its job does on the next pass, and takes the job
  // out of the dispatcher.
  static void SwitchTo(REF_HANDLE<STATE> state) {
    STATE::Manager()->SetNext(state);
    STATE::Manager()->Switch();
    if (auto* manager = dynamic_cast<STATE_MANAGER*>(STATE::Manager().Get()))
      KERNEL::GetDispatcher()->Unregister(manager->GetSwitchJob());
  }
  static void Enter() { SwitchTo(State("GamePlayState")); }
  static void Leave() { SwitchTo(REF_HANDLE<STATE>()); }
  static void Pass() {
    KERNEL::GetDispatcher()->Wake();
    KERNEL::GetDispatcher()->RunPass();
  }
  static STATE* CurrentView() { return Game()->GetViewManager()->GetCurrent().Get(); }
  static STATE* PendingView() { return Game()->GetViewManager()->GetPending().Get(); }

  // The local player, resolved, standing in the region.
  static KV_PLAYER* Player(const char* name, uint8_t newbie, const KV_OBJECT_ID& in_region = KV_OBJECT_ID()) {
    SIMULATION::local_player = sim_test::Make(KV_OBJECT_ID(OBJECT_TYPE_PLAYER, 42));
    auto* player = dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get());
    player->_name = name;
    player->_newbie = newbie;
    player->_land_deed = 0;
    player->_in_region = in_region;
    player->_home_region = KV_OBJECT_ID();
    return player;
  }
  static KV_OBJECT_ID Region(uint32_t number, uint8_t tag = 0) { return KV_OBJECT_ID(OBJECT_TYPE_REGION, number, tag); }

  std::vector<std::string> Shown() { return message_window_test::MessageWindowProbe::Describe(Game()->GetMessageWindow()); }
  std::vector<std::string> Markup(const std::string& text) { return reference_.Markup(text); }
  // A run without its place on the window ("text|colour|style").
  static std::string WithoutPlace(const std::string& run) { return run.substr(0, run.rfind('|')); }
  // The runs shown after the first `from`, without their places; what the markup shows, the same.
  std::vector<std::string> ShownFrom(size_t from) {
    std::vector<std::string> runs;
    const std::vector<std::string> all = Shown();
    for (size_t i = from; i < all.size(); ++i) runs.push_back(WithoutPlace(all[i]));
    return runs;
  }
  std::vector<std::string> RunsOf(const std::string& markup) {
    std::vector<std::string> runs;
    for (const std::string& run : Markup(markup)) runs.push_back(WithoutPlace(run));
    return runs;
  }
  // The texts alone of the runs shown after the first `from`.
  std::vector<std::string> TextsFrom(size_t from) {
    std::vector<std::string> texts;
    for (const std::string& run : ShownFrom(from)) texts.push_back(run.substr(0, run.find('|')));
    return texts;
  }
  uint32_t Pixel(int x, int y) const { return screen_->pixel(x, y) & 0xFFFFFF; }

  REF_HANDLE<sim_test::RECORDING_LINK> link_;
  message_window_test::MessageWindowProbe reference_{false};
};

}  // namespace gameplay_test
