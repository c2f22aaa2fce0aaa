// The local player in the scripted camp: the key poll (opposites, jump and cooldown, look limits),
// the motion reports on the region link (one [4] when quiet, [5] on drift with its scale factors,
// nothing that is not a number), the low-transium warnings and the camera formulas, each against
// values worked by hand.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "korvan_client/player_services.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/player_tuning.h"
#include "scripted_camp.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;

constexpr double kPi = 3.141592653589793;

// The client's services with the keys held and the clock set by the test.
class KEYS : public KV_CLIENT_PLAYER_SERVICES {
 public:
  bool HasKeyMap() override { return true; }
  bool IsActionKeyDown(const char* action) override { return held.count(action) != 0; }
  uint64_t NowMicroseconds() override { return now; }
  std::set<std::string> held;
  uint64_t now = 0;
};

class LocalPlayerTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    SetPlayerServices(&keys_);
    PlayerControl() = PLAYER_CONTROL();
    KV_PLAYER::motion_history_index = 0;
    KV_PLAYER::auto_level_request = 0;
  }
  void TearDown() override {
    SetPlayerServices(nullptr);
    PlayerControl() = PLAYER_CONTROL();
    CampTest::TearDown();
  }
  // Bodies sent on the region link whose type is `type`.
  int SentOfType(uint8_t type) const {
    int n = 0;
    for (const std::string& body : Sent(*region_)) n += static_cast<uint8_t>(body[0]) == type;
    return n;
  }
  KEYS keys_;
};

TEST_F(LocalPlayerTest, OppositeKeysCancelAndTheLookPitchKeepsToTheModesLimits) {
  Arrive();
  KV_PLAYER& p = *Player();
  keys_.held = {"MoveForward", "AltMoveBackward", "TurnLeft", "StrafeRight", "AltStrafeLeft"};
  p.PollMovementKeys(0.1);
  EXPECT_EQ(p._move_forward + p._move_backward + p._strafe_left + p._strafe_right, 0);
  EXPECT_EQ(p._turn_left, 1);
  EXPECT_EQ(p._turn_right, 0);

  struct Case {
    int mode;
    const char* key;
    double limit;
  };
  for (const Case c : {Case{0, "LookUp", -1.1780972450961482}, Case{0, "LookDown", 1.1780972450961482},
                       Case{1, "LookUp", -1.5607963267948965}, Case{3, "LookDown", 1.5607963267948965}}) {
    PlayerControl().command_mode = c.mode;
    PlayerControl().look_pitch = 0;
    keys_.held = {c.key};
    for (int i = 0; i < 50; ++i) p.PollMovementKeys(0.5);
    EXPECT_DOUBLE_EQ(PlayerControl().look_pitch, c.limit) << c.mode << c.key;
  }
  // One frame of look up is pi/8 per second; both look keys together change nothing.
  PlayerControl().command_mode = 0;
  PlayerControl().look_pitch = 0;
  keys_.held = {"LookUp"};
  p.PollMovementKeys(0.5);
  EXPECT_NEAR(PlayerControl().look_pitch, -kPi / 16, 1e-12);
  keys_.held = {"LookUp", "LookDown"};
  p.PollMovementKeys(0.5);
  EXPECT_NEAR(PlayerControl().look_pitch, -kPi / 16, 1e-12);
  // Auto-level works on foot only.
  PlayerControl().command_mode = 1;
  p.RequestAutoLevel();
  p.PollMovementKeys(0.1);
  EXPECT_NE(PlayerControl().look_pitch, 0.0);
  PlayerControl().command_mode = 0;
  p.RequestAutoLevel();
  p.PollMovementKeys(0.1);
  EXPECT_EQ(PlayerControl().look_pitch, 0.0);
}

TEST_F(LocalPlayerTest, JumpSendsOneRequestThenWaitsForTheCooldown) {
  Arrive();
  KV_PLAYER& p = *Player();
  PlayerControl().jump_time = 1.5f;
  keys_.held = {"Jump"};
  p.onGround = 1;
  for (int i = 0; i < 3; ++i) p.PollMovementKeys(0.1);
  EXPECT_EQ(Sent(*region_), std::vector<std::string>{std::string(1, '\x36')});
  EXPECT_FLOAT_EQ(SIMULATION::jump_cooldown, 1.5f);
  SIMULATION::Update(1.0);
  p.PollMovementKeys(0.1);
  EXPECT_EQ(SentOfType(54), 1);
  SIMULATION::Update(0.5);
  p.PollMovementKeys(0.1);
  EXPECT_EQ(SentOfType(54), 2);
  // In the air or in the camp view nothing is asked.
  SIMULATION::jump_cooldown = 0;
  p.onGround = 0;
  p.PollMovementKeys(0.1);
  p.onGround = 1;
  PlayerControl().command_mode = 1;
  p.PollMovementKeys(0.1);
  EXPECT_EQ(SentOfType(54), 2);
}

TEST_F(LocalPlayerTest, AQuietPlayerSendsOnePositionAndADriftingOneSendsMoves) {
  Arrive();
  KV_PLAYER& p = *Player();
  p._reported_motion.position = p.position;
  p._reported_motion.orientation.y = p.orientation.y;
  p._quiet_time = 0;
  for (int i = 0; i < 4; ++i) p.ReportMotion(0.05);
  EXPECT_EQ(SentOfType(4), 1);
  EXPECT_EQ(SentOfType(5), 0);
  // A heading change above 0.001 drifts: message 5 once its tenth of a second is full.
  p.orientation.y += 0.01;
  SIMULATION::move_report_timer = 0;
  p.ReportMotion(0.2);
  EXPECT_EQ(SentOfType(5), 1);
  EXPECT_EQ(p._quiet_time, 0.0f);
}

TEST_F(LocalPlayerTest, TheReportedVelocityTakesTheDistanceScale) {
  Arrive();
  KV_PLAYER& p = *Player();
  struct Case {
    double offset, dt, scale;
  };
  // Along the reported heading 0: forward = the offset; velocity x = 2 f / 4 with empty history.
  const Case cases[] = {{40, 0.05, 1.0},  {50, 0.05, 1.0},   {60, 0.05, 1.25}, {120, 0.05, 1.5},
                        {160, 0.05, 1.75}, {210, 0.05, 2.0}, {260, 0.05, 2.5}, {310, 0.05, 3.0},
                        {40, 0.2, 4.0}};
  for (const Case& c : cases) {
    for (VECTOR4D& h : PlayerControl().motion_history) h = VECTOR4D(0, 0, 0, 1);
    p._reported_motion.position = VECTOR4D(0, 0, 0, 1);
    p._reported_motion.velocity = VECTOR4D(0, 0, 0, 1);
    p._reported_motion.orientation = VECTOR4D(0, 0, 0, 1);
    p.orientation.y = 0;
    p.position = VECTOR4D(c.offset, 0, 0, 1);
    p.velocity = VECTOR4D(10, 0, 0, 1);  // drifting: the velocity differs by more than 5
    p.ReportMotion(c.dt);
    EXPECT_NEAR(p._reported_motion.velocity.x, 2 * c.scale * c.offset * 0.25, 1e-9) << c.offset << " " << c.dt;
  }
}

TEST_F(LocalPlayerTest, NothingThatIsNotANumberIsReportedAndAWildHeadingIsWrapped) {
  Arrive();
  KV_PLAYER& p = *Player();
  p.position.x = NAN;
  SIMULATION::move_report_timer = 1;
  p.ReportMotion(0.2);
  p.position.x = 1000;
  p.orientation.y = INFINITY;
  p.ReportMotion(0.2);
  EXPECT_TRUE(Sent(*region_).empty());
  p.orientation.y = 7.0;
  p._reported_motion.orientation.y = 0;
  p.ReportMotion(0.2);
  EXPECT_NEAR(p.orientation.y, 7.0 - 2 * kPi, 1e-12);
  ASSERT_EQ(SentOfType(5), 1);
  for (const std::string& body : Sent(*region_)) {
    for (size_t at = 7; at + 4 <= body.size(); at += 4) {
      uint32_t bits = 0;
      for (size_t i = 0; i < 4; ++i) bits = (bits << 8) | static_cast<uint8_t>(body[at + i]);
      float f;
      std::memcpy(&f, &bits, 4);
      EXPECT_TRUE(std::isfinite(f));
    }
  }
}

TEST_F(LocalPlayerTest, TransiumWarningsSpeakAtTheirLevelsAndRepeatAfterFiveMinutes) {
  TREE tree;
  tree.region.owner = kOtherWire;  // a visitor counts his own transium
  Arrive(tree);
  KV_PLAYER& p = *Player();
  const uint64_t minute = 60000000;
  keys_.now = 1000 * minute;
  auto warnings = [this] {
    return Count("PlayVoiceOver comp_19 2") + 10 * Count("PlayVoiceOver comp_20 1");
  };
  p._transium = 600;
  p.WarnLowTransium();
  EXPECT_EQ(warnings(), 0);
  p._transium = 599;
  p.WarnLowTransium();
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(Count("PrintGameMessage 1 Transium reserves low.\n"), 1);
  keys_.now += 5 * minute;  // exactly 300 s: not more than 300 s
  p.WarnLowTransium();
  EXPECT_EQ(warnings(), 1);
  keys_.now += 1;
  p.WarnLowTransium();
  EXPECT_EQ(warnings(), 2);
  p._transium = 50;
  p.WarnLowTransium();
  EXPECT_EQ(warnings(), 12);
  p.WarnLowTransium();
  EXPECT_EQ(warnings(), 12);
  // At 600 the times are cleared once older than 300 s, so the next drop speaks at once.
  p._transium = 600;
  keys_.now += 6 * minute;
  p.WarnLowTransium();
  EXPECT_EQ(p._low_warning_time, 0u);
  EXPECT_EQ(p._depleted_warning_time, 0u);
}

TEST_F(LocalPlayerTest, CamerasFollowTheFormulasWorkedByHand) {
  Arrive();
  KV_PLAYER& p = *Player();
  // First person: eye 166 above the feet less the bob; the pitch spring toward half the body's
  // pitch on top of the look pitch.
  p.velocity = VECTOR4D(0, 0, 0, 1);
  p._bob_phase = 1.0f;
  p.orientation.x = 0.2;
  PlayerControl().look_pitch = 0.1;
  p._camera.orientation.x = 0;
  p._camera.pitch_velocity = 0;
  p._last_look_pitch = 0;
  p.UpdateFirstPersonCamera(0.5);
  // The motion step moved the bob on by 3 dt; the camera takes the phase before the step.
  EXPECT_NEAR(p._bob_phase, 2.5f, 1e-6);
  EXPECT_NEAR(p._camera.position.z, p.position.z + 166 - 5 * std::sin(2.5 - 1.5), 1e-6);
  // E = 0.5 (0.1 - 0 - 0) = 0.05; pitch = 0 + 0.5 (0 + 0.025) + 0.1 = 0.1125.
  EXPECT_NEAR(p._camera.orientation.x, 0.1125, 1e-12);
  EXPECT_NEAR(p._camera.pitch_velocity, 0.05, 1e-12);
  EXPECT_NEAR(p._camera.orientation.y, p.orientation.y, 1e-12);

  // Third person: the look pitch ends within 3 pi/16; the camera stands 700 - |tan L 700| behind.
  PlayerControl().look_pitch = 1.0;
  p.orientation = VECTOR4D(0, 0, 0, 1);
  p.onGround = 0;
  p.UpdateThirdPersonCamera(0.1);
  const double L = 0.5890486240386963;
  EXPECT_DOUBLE_EQ(PlayerControl().look_pitch, L);
  const double back = 700 - std::trunc(std::fabs(std::tan(L) * 700));
  EXPECT_NEAR(p._camera.position.x, p.position.x - back, 1e-6);
  EXPECT_NEAR(p._camera.position.y, p.position.y, 1e-6);
  EXPECT_GE(p._camera.position.z, p.position.z);
  EXPECT_NEAR(p._camera.orientation.y, 0.0, 1e-9);
  // Looking down the camera may not sink below the feet.
  PlayerControl().look_pitch = -1.0;
  p.UpdateThirdPersonCamera(0.1);
  EXPECT_GE(p._camera.position.z, p.position.z);

  // The camp camera moving forward at height 10000, look pitch 0.5, heading 0, speed 3:
  // s = 500 -> 800 x 3 = 2400; forward 2400 cos 0.5 x 10000 / 1800; climb -3 x 2400 sin 0.5.
  player_tuning.camp_scroll_speed = 3.0f;
  p.position = VECTOR4D(0, 0, 10000, 1);
  p.orientation = VECTOR4D(0, 0, 0, 1);
  p.angularVelocity = VECTOR4D(0, 0, 0, 1);
  p._move_forward = 1;
  p._move_backward = p._strafe_left = p._strafe_right = p._turn_left = p._turn_right = 0;
  PlayerControl().look_pitch = 0.5;
  p._camp_pitch = KV_PLAYER::kCampPitchUnset;
  p.UpdateCampCamera(0.1);
  const double forward = 2400 * std::cos(0.5) * 10000 / 1800;
  EXPECT_NEAR(p.position.x, 0.1 * forward / 2, 1e-6);
  EXPECT_NEAR(p.position.z, 10000 - 0.1 * 3 * 2400 * std::sin(0.5), 1e-6);
  EXPECT_NEAR(p._camera.orientation.x, 0.5, 1e-12);
  EXPECT_FLOAT_EQ(p._camp_pitch, 1.301f);
  // The camp camera keeps 5000 inside the playfield.
  p.position = VECTOR4D(54990, 0, 10000, 1);
  p.UpdateCampCamera(1.0);
  EXPECT_DOUBLE_EQ(p.position.x, 55000);
}

// ---- the camp view's input: keys alone with the fog switch, or the pointer ----

// The camp view's services: its view mode, whether it takes the pointer, the pointer, and the
// display's fog calls written down.
class CAMP_SERVICES : public KEYS {
 public:
  int32_t ViewMode() override { return view_mode; }
  bool IsJitterListMode() override { return pointer_input; }
  void GetPointer(int32_t& x, int32_t& y) override {
    x = px;
    y = py;
  }
  int32_t PreferredFogMode() override { return preferred_fog; }
  void UpdateFog(int32_t mode, float end) override {
    calls.push_back("fog " + std::to_string(mode) + " " + std::to_string(static_cast<int>(end)));
  }
  void ApplyFrustum() override { calls.push_back("frustum"); }
  void SetFarClipping(float distance) override { calls.push_back("far " + std::to_string(static_cast<int>(distance))); }
  int32_t view_mode = 201;
  bool pointer_input = true;
  int32_t px = 320, py = 240;
  int32_t preferred_fog = 1;
  std::vector<std::string> calls;
};

class CampInputTest : public LocalPlayerTest {
 protected:
  void SetUp() override {
    LocalPlayerTest::SetUp();
    SetPlayerServices(&camp_);
    KV_PLAYER::camp_fog_chosen = false;
    KV_PLAYER::camp_pitch_rate = 0.0f;
    KV_PLAYER::camp_turn_rate = 0.0f;
    Arrive();
    p_ = Player();
    p_->position = VECTOR4D(0, 0, 10000, 1);
    PlayerControl().command_mode = COMMAND_MODE_CAMP;
  }
  // One poll with the pointer at (x, y) and the keys held.
  void Poll(int32_t x, int32_t y, std::set<std::string> held = {}, double dt = 0.1) {
    camp_.px = x;
    camp_.py = y;
    camp_.held = std::move(held);
    p_->PollCampInput(dt);
  }
  // The one move flag set, or "" when none is.
  std::string MoveFlag() const {
    std::string flags;
    if (p_->_strafe_right) flags += "right";
    if (p_->_strafe_left) flags += "left";
    if (p_->_move_backward) flags += "backward";
    if (p_->_move_forward) flags += "forward";
    return flags;
  }
  CAMP_SERVICES camp_;
  KV_PLAYER* p_ = nullptr;
};

TEST_F(CampInputTest, EdgeScrollingSetsOneMoveFlagRightLeftBottomTopInThatOrder) {
  const struct {
    int32_t x, y;
    const char* flag;
  } cases[] = {
      {639, 479, "right"},   {639, 0, "right"}, {0, 479, "left"}, {0, 0, "left"},   {638, 479, "backward"},
      {1, 0, "forward"},     {320, 479, "backward"}, {320, 0, "forward"}, {320, 478, ""}, {320, 240, ""},
  };
  for (const auto& c : cases) {
    Poll(c.x, c.y);
    EXPECT_EQ(MoveFlag(), c.flag) << c.x << "," << c.y;
  }
  // With the keys alone, or outside the camp view, the pointer at the edge moves nothing.
  camp_.pointer_input = false;
  Poll(639, 240);
  EXPECT_EQ(MoveFlag(), "");
  camp_.pointer_input = true;
  camp_.view_mode = 200;
  p_->_strafe_right = 0;
  Poll(639, 240);
  EXPECT_EQ(MoveFlag(), "");
}

TEST_F(CampInputTest, MouseLookRestoresExactlyTheModeItInterruptedAndTurnsByThePointer) {
  for (const int32_t mode : {COMMAND_MODE_CAMP, COMMAND_MODE_ORDER, COMMAND_MODE_PLACING}) {
    PlayerControl().command_mode = mode;
    Poll(320, 240, {"MouseLook"});
    EXPECT_EQ(PlayerControl().command_mode, COMMAND_MODE_CAMP_LOOK);
    EXPECT_EQ(p_->_mouse_look_active, 1);
    // Held, the pointer's motion 30 to the left is the turn input; no edge scrolls meanwhile.
    Poll(290, 240, {"MouseLook"});
    EXPECT_FLOAT_EQ(p_->_camp_turn_input, 30.0f);
    EXPECT_EQ(MoveFlag(), "");
    Poll(290, 240);
    EXPECT_EQ(PlayerControl().command_mode, mode);
    EXPECT_EQ(p_->_mouse_look_active, 0);
  }
  // The camera turns by the turn input x dt / 15; against the right edge at 5 a second to the right.
  p_->_mouse_look_active = 1;
  p_->_camp_turn_input = 30.0f;
  p_->orientation = VECTOR4D(0, 0, 0, 1);
  p_->angularVelocity = VECTOR4D(0, 0, 0, 1);
  p_->angularAcceleration = VECTOR4D(0, 0, 0, 1);
  camp_.px = 320;
  p_->PredictCampCamera(0.3);
  EXPECT_NEAR(p_->orientation.y, 30.0 * 0.3 / 15, 1e-6);
  camp_.px = 639;
  KV_PLAYER::camp_turn_rate = 0.0f;
  p_->PredictCampCamera(0.3);
  EXPECT_NEAR(p_->orientation.y, 0.6 - 5.0 * 0.3 / 15, 1e-6);
}

TEST_F(CampInputTest, MouseLookTiltsTheOverviewWithinItsLimitsAndUnder32000) {
  Poll(320, 240, {"MouseLook"});  // enters mouse look
  p_->_camp_pitch = 0.5f;
  // 50 up in a poll of 0.1 s: the rate is 50 x 0.1 x 0.02 = 0.1, taken off the pitch.
  Poll(320, 190, {"MouseLook"});
  EXPECT_NEAR(p_->_camp_pitch, 0.4f, 1e-6);
  EXPECT_NEAR(p_->_camp_height, std::tan(0.4f) * 16000, 0.01);
  // "LookUp" alone counts as 12 more up.
  Poll(320, 190, {"LookUp"});
  EXPECT_NEAR(p_->_camp_pitch, 0.4f - 12 * 0.1 * 0.02, 1e-6);
  // At the bottom edge the pitch climbs by 0.05 a poll, then stops at the lowest allowed angle.
  p_->_camp_pitch = 0.2f;
  KV_PLAYER::camp_pitch_rate = 0.0f;
  Poll(320, 479, {"MouseLook"});
  EXPECT_NEAR(p_->_camp_pitch, 0.25f, 1e-6);
  p_->_camp_pitch = 0.15f;
  KV_PLAYER::camp_pitch_rate = 0.0f;
  Poll(320, 0, {"MouseLook"});
  EXPECT_FLOAT_EQ(p_->_camp_pitch, 0.1308997f);
  // Tilting so far that the overview would climb above 32000 keeps the pitch and caps the height.
  Poll(320, 240, {"MouseLook"});
  p_->_camp_pitch = 1.0f;
  Poll(320, 440, {"MouseLook"});  // 200 down: rate -0.4, pitch 1.4, tan(1.4) x 16000 > 32000
  EXPECT_FLOAT_EQ(p_->_camp_pitch, 1.0f);
  EXPECT_FLOAT_EQ(p_->_camp_height, 32000.0f);
}

TEST_F(CampInputTest, KeysAloneSwitchTheFogByTheLookPitchWithTheModeChosenAtTheFirstPoll) {
  camp_.pointer_input = false;
  PlayerControl().look_pitch = 0.5;
  Poll(320, 240);
  EXPECT_EQ(camp_.calls, (std::vector<std::string>{"fog 1 0", "frustum"}));
  // Looking down 3 pi / 8 or more sees the camp without fog as far as 160000.
  camp_.calls.clear();
  camp_.preferred_fog = 2;
  PlayerControl().look_pitch = 1.1780972450961482;
  Poll(320, 240);
  EXPECT_EQ(camp_.calls, (std::vector<std::string>{"fog 0 0", "far 160000"}));
  // The preference is read once: the fog mode stays 1.
  camp_.calls.clear();
  PlayerControl().look_pitch = 0.2;
  Poll(320, 240);
  EXPECT_EQ(camp_.calls, (std::vector<std::string>{"fog 1 0", "frustum"}));
  // "Jump" lifts the camera by 8 x its movement value, never above 32000.
  p_->movement = 10;
  p_->position.z = 31990;
  Poll(320, 240, {"Jump"});
  EXPECT_DOUBLE_EQ(p_->position.z, 32000);
  // The pointer's branch leaves the fog alone.
  camp_.calls.clear();
  camp_.pointer_input = true;
  Poll(320, 240);
  EXPECT_TRUE(camp_.calls.empty());
}

}  // namespace
