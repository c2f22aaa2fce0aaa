// The local player in the scripted camp: the key poll (opposites, jump and cooldown, look limits),
// the motion reports on the region link (one [4] when quiet, [5] on drift with its scale factors,
// nothing that is not a number), the low-transium warnings and the camera formulas, each against
// values worked by hand.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korvan_client/app/player_services.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/scene_base.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_client/scripted_camp.h"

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

// A player who walks and stops is reported at rest, at the place where she stopped, on short
// frames and on a slow machine's long ones alike (a frame moves the game on by a second at most).
TEST_F(LocalPlayerTest, APlayerWhoStopsIsReportedAtRestOnFramesOfAnyLength) {
  Arrive();
  KV_PLAYER& p = *Player();
  auto x_of = [](const std::string& body) {
    uint32_t bits = 0;
    for (size_t i = 7; i < 11; ++i) bits = (bits << 8) | static_cast<uint8_t>(body.at(i));
    float x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  };
  for (const double dt : {0.05, 0.2, 0.3, 0.6, 1.0}) {
    for (VECTOR4D& h : PlayerControl().motion_history) h = VECTOR4D(0, 0, 0, 1);
    PlayerControl().look_pitch = 0;
    p._reported_motion = PHYSICS();
    p._reported_motion.position = p.position = VECTOR4D(0, 0, 0, 1);
    p.orientation = VECTOR4D(0, 0, 0, 1);
    p._quiet_time = 0;
    const int rests = SentOfType(4);
    // Four frames along the heading at 300 a second, then standing.
    p.velocity = VECTOR4D(300, 0, 0, 1);
    for (int i = 0; i < 4; ++i) {
      p.position.x += 300 * dt;
      p.ReportMotion(dt);
    }
    p.velocity = VECTOR4D(0, 0, 0, 1);
    int frames = 0;
    for (; frames < 200 && SentOfType(4) == rests; ++frames) p.ReportMotion(dt);
    ASSERT_EQ(SentOfType(4), rests + 1) << "no rest report in 200 frames of " << dt << " s";
    EXPECT_EQ(x_of(Sent(*region_).back()), static_cast<float>(p.position.x)) << dt;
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

// ---- the sniper zoom, the world-edge sound, the lean and the chest ----

// The poll's zoom with a ready weapon of the given name (none for an empty name).
class ZoomTest : public LocalPlayerTest {
 public:
  void SetUp() override {
    LocalPlayerTest::SetUp();
    KV_PLAYER::zoom_state = KV_PLAYER::last_zoom_state = 0;
    KV_PLAYER::current_fov = KV_PLAYER::default_fov;
    Arrive();
    p_ = Player();
    weapon_ = Object(KV_OBJECT_ID(OBJECT_TYPE_WEAPON, 600));
    ASSERT_TRUE(weapon_);
    p_->_ready_items.Insert(weapon_);
    Arm("Marksman");
  }
  void TearDown() override {
    p_->_ready_items.Empty();
    dynamic_cast<KV_JITTER*>(weapon_.Get())->prototype = saved_;
    weapon_ = KV_REFERENCE();
    KV_PLAYER::zoom_state = KV_PLAYER::last_zoom_state = 0;
    KV_PLAYER::current_fov = KV_PLAYER::default_fov;
    LocalPlayerTest::TearDown();
  }
  void Arm(const char* name) {
    auto* w = dynamic_cast<KV_JITTER*>(weapon_.Get());
    if (!saved_) saved_ = w->prototype;
    PROTOTYPE* named = FindOrCreatePrototype(static_cast<uint16_t>(name[0] == 'M' ? 24701 : 24702));
    named->Set("name", name);
    w->prototype = named;
  }
  // Frames of the poll with "Zoom" held or not.
  void Frames(int n, bool zoom) {
    keys_.held = zoom ? std::set<std::string>{"Zoom"} : std::set<std::string>{};
    for (int i = 0; i < n; ++i) p_->PollMovementKeys(0.05);
  }
  KV_PLAYER* p_ = nullptr;
  KV_REFERENCE weapon_;
  PROTOTYPE* saved_ = nullptr;
};

TEST_F(ZoomTest, OnePressZoomsInToTheLeastTheNextZoomsOutToExactlyTheDefault) {
  const float base = KV_PLAYER::default_fov;
  Frames(1, true);
  EXPECT_EQ(KV_PLAYER::zoom_state, 1);
  EXPECT_FLOAT_EQ(KV_PLAYER::current_fov, base * 0.95f);
  // 0.95^38 = 0.142 is above 0.14, 0.95^39 = 0.135 below it: the 39th frame stops at the least.
  Frames(37, true);
  EXPECT_GT(KV_PLAYER::current_fov, KV_PLAYER::minimum_fov);
  Frames(1, true);
  EXPECT_FLOAT_EQ(KV_PLAYER::current_fov, KV_PLAYER::minimum_fov);
  EXPECT_FLOAT_EQ(KV_PLAYER::minimum_fov, 0.14f * base);
  // Released: the zoom stays.
  Frames(5, false);
  EXPECT_EQ(KV_PLAYER::zoom_state, 1);
  EXPECT_FLOAT_EQ(KV_PLAYER::current_fov, KV_PLAYER::minimum_fov);
  // Pressed again: out by 1.108 a frame (0.14 x 1.108^19 = 0.98, ^20 = 1.09), to exactly the default.
  Frames(1, true);
  EXPECT_EQ(KV_PLAYER::zoom_state, 2);
  EXPECT_FLOAT_EQ(KV_PLAYER::current_fov, KV_PLAYER::minimum_fov * 1.1080333f);
  Frames(18, true);
  EXPECT_EQ(KV_PLAYER::zoom_state, 2);
  EXPECT_LT(KV_PLAYER::current_fov, base);
  Frames(1, true);
  EXPECT_EQ(KV_PLAYER::zoom_state, 0);
  EXPECT_EQ(KV_PLAYER::current_fov, base);
  // Still held: nothing more until the key is let go and pressed anew.
  Frames(3, true);
  EXPECT_EQ(KV_PLAYER::zoom_state, 0);
  EXPECT_EQ(KV_PLAYER::current_fov, base);
  Frames(1, false);
  Frames(1, true);
  EXPECT_EQ(KV_PLAYER::zoom_state, 1);
}

TEST_F(ZoomTest, LettingGoWhileZoomingOutAnotherWeaponOrAnotherModeGiveTheDefault) {
  const float base = KV_PLAYER::default_fov;
  struct Case {
    const char* what;
    std::function<void(ZoomTest&)> change;
  };
  const Case cases[] = {
      {"released while zooming out", [](ZoomTest& t) {
         t.Frames(1, false);
         t.Frames(2, true);  // zooming out
         ASSERT_EQ(KV_PLAYER::zoom_state, 2);
         t.Frames(1, false);
       }},
      {"another weapon", [](ZoomTest& t) {
         t.Arm("Rifle");
         t.Frames(1, true);
       }},
      {"the camp view", [](ZoomTest& t) {
         PlayerControl().command_mode = COMMAND_MODE_CAMP;
         t.Frames(1, true);
       }},
  };
  for (const Case& c : cases) {
    Arm("Marksman");
    PlayerControl().command_mode = COMMAND_MODE_ON_FOOT;
    KV_PLAYER::zoom_state = KV_PLAYER::last_zoom_state = 0;
    KV_PLAYER::current_fov = base;
    Frames(1, false);
    Frames(10, true);
    ASSERT_LT(KV_PLAYER::current_fov, base) << c.what;
    c.change(*this);
    EXPECT_EQ(KV_PLAYER::current_fov, base) << c.what;
  }
  // The order mode zooms as on foot.
  Arm("Marksman");
  PlayerControl().command_mode = COMMAND_MODE_ORDER;
  KV_PLAYER::zoom_state = KV_PLAYER::last_zoom_state = 0;
  Frames(1, false);
  Frames(1, true);
  EXPECT_FLOAT_EQ(KV_PLAYER::current_fov, base * 0.95f);
}

// A sound that writes down what it is asked.
class EDGE_RECORDER : public PLAYER_SOUND {
 public:
  explicit EDGE_RECORDER(std::vector<std::string>* calls) : calls_(calls) {}
  bool IsPlaying() override { return playing; }
  void Stop() override {
    calls_->push_back("stop");
    playing = false;
  }
  void Update(double) override { calls_->push_back("update"); }
  void Start(const VECTOR4D& at, float volume) override {
    calls_->push_back("start " + std::to_string(static_cast<int>(at.x)) + " " + std::to_string(volume));
    playing = true;
  }
  void SetVolume(float volume) override { calls_->push_back("volume " + std::to_string(volume)); }
  bool playing = false;

 private:
  std::vector<std::string>* calls_;
};

TEST_F(LocalPlayerTest, TheEdgeSoundIsSilentFrom10000InsideTheLimitAndLouderTowardIt) {
  Arrive();
  KV_PLAYER& p = *Player();
  std::vector<std::string> calls;
  p._edge_sound = std::make_unique<EDGE_RECORDER>(&calls);
  auto at = [&](double x, double y) {
    calls.clear();
    p.position.x = x;
    p.position.y = y;
    p.UpdateEdgeSound(0.05);
    return calls;
  };
  using V = std::vector<std::string>;
  // (60000 - 49999) / 1000 = 10.001 is above 10: stopped and updated.
  EXPECT_EQ(at(49999, 0), (V{"stop", "update"}));
  // 10 exactly plays at 12.7; the larger of |x| and |y| counts.
  EXPECT_EQ(at(0, -50000), (V{"start 0 " + std::to_string(12.7f), "volume " + std::to_string(12.7f)}));
  // Already playing: only the volume follows (f = 5).
  EXPECT_EQ(at(55000, 100), (V{"volume " + std::to_string(25.4f)}));
  // At the limit and beyond it f is held at 1: full volume.
  EXPECT_EQ(at(60000, 0), (V{"volume " + std::to_string(127.0f)}));
  EXPECT_EQ(at(-70000, 0), (V{"volume " + std::to_string(127.0f)}));
  // A dead player still hears it: the frame step runs it with hit points 0.
  p._HitPoints = 0;
  calls.clear();
  p.position.x = 10;
  p.Update(0.05);
  EXPECT_EQ(calls, (V{"stop", "update"}));
  // Without the sound the step does nothing.
  p._edge_sound.reset();
  p.UpdateEdgeSound(0.05);
}

// An actor that writes down the animations, phases and turns asked of it.
class LEAN_ACTOR : public ACTOR_BASE {
 public:
  bool Update() override { return true; }
  bool PlayAnimation(int role, int mode, int) override {
    calls.push_back("play " + std::to_string(role) + " " + std::to_string(mode));
    return true;
  }
  bool PlayAnimationIfIdle(int role, int mode, int) override {
    calls.push_back("idle " + std::to_string(role) + " " + std::to_string(mode));
    return true;
  }
  bool SetAnimationPhase(float phase) override {
    phases.push_back(phase);
    return true;
  }
  bool RotateNode(const char* part, const float axis[3], double angle) override {
    calls.push_back(std::string("turn ") + part + " " + std::to_string(axis[0]) + "," + std::to_string(axis[1]) + "," +
                    std::to_string(axis[2]));
    angles.push_back(angle);
    return true;
  }
  std::vector<std::string> calls;
  std::vector<float> phases;
  std::vector<double> angles;
};

TEST_F(LocalPlayerTest, TheLeanPlaysByTheRollAndTheChestTurnsWithTheLook) {
  Arrive();
  KV_PLAYER& p = *Player();
  LEAN_ACTOR actor;
  ACTOR_BASE* own = p.actor;
  p.actor = &actor;
  p._turn_animating = 0;
  struct Step {
    double roll;
    std::vector<std::string> calls;
    std::vector<float> phases;
  };
  using V = std::vector<std::string>;
  const Step steps[] = {
      {0.1, V{"idle 0 4"}, {}},                                   // exactly 0.1: no lean
      {0.1000001, V{"play 2 1"}, {0.2546479f}},                   // just above: turn right
      {0.2, V{}, {0.5092958f}},                                   // still leaning: the phase only
      {0.5, V{}, {1.0f}},                                         // from 0.4 on: fully
      {0.05, V{"play 0 4"}, {}},                                  // level: back to the default
      {-0.3, V{"play 1 1"}, {static_cast<float>(0.3 * 8 / kPi)}}, // turn left
  };
  for (const Step& s : steps) {
    actor.calls.clear();
    actor.phases.clear();
    p.orientation.z = s.roll;
    p.UpdateLean();
    EXPECT_EQ(actor.calls, s.calls) << s.roll;
    ASSERT_EQ(actor.phases.size(), s.phases.size()) << s.roll;
    for (size_t i = 0; i < s.phases.size(); ++i) EXPECT_NEAR(actor.phases[i], s.phases[i], 1e-6) << s.roll;
  }

  // The chest turns by the look pitch held to 3 pi/8, about the y axis; the camera then keeps 3 pi/16.
  p.onGround = 0;
  for (const auto& [look, chest] : {std::pair{0.5, -0.5}, std::pair{2.0, -1.1780972450961482},
                                    std::pair{-1.5, 1.1780972450961482}}) {
    actor.calls.clear();
    actor.angles.clear();
    PlayerControl().look_pitch = look;
    p.UpdateThirdPersonCamera(0.05);
    ASSERT_EQ(actor.calls, (V{"turn chest 0.000000,1.000000,0.000000"})) << look;
    EXPECT_DOUBLE_EQ(actor.angles[0], chest) << look;
    EXPECT_LE(std::fabs(PlayerControl().look_pitch), 0.5890486240386963) << look;
  }
  p.actor = own;
}

}  // namespace
