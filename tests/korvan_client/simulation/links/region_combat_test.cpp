// The region server's combat messages in the scripted camp: hit points after a hit and the vital
// signs warning, the triggers, shots, projectile targets, the siphon and gear use results, and the
// ids each message refuses; and the local player's death.
#include "korvan_client/app/client_game_services.h"
#include "korvan_shared/projectile.h"
#include "korvan_shared/weapon.h"
#include "korvan_client/scripted_camp.h"
#include "korvan_client/switch_recording_actor.h"

namespace {

using namespace camp_test;
using link_test::MESSAGE;

// Plays region server messages, built byte by byte, into a simulation holding the local player,
// another player's ghost and a weapon. Each test sends a message through Region() and then reads
// the outcome from the objects themselves, the client calls recorded in hooks_, the log, or the
// bytes sent back on region_. Recorded calls and log lines pile up within a test, so an expected
// count covers everything since the last clear.
const KV_OBJECT_ID kWeapon(OBJECT_TYPE_WEAPON, 600);
// Names the same avatar as kOtherGhost, but with the player type that messages carry; the client
// must turn it into the ghost's id.
const KV_OBJECT_ID kOtherAsPlayer(OBJECT_TYPE_PLAYER, 78, 2);
const KV_OBJECT_ID kShot(OBJECT_TYPE_PROJECTILE, 9000);

class RegionCombatTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    SetGameServices(&services_);
    Arrive();
    ghost_ = ObjectOf<KV_GHOST>(kOtherGhost);
    ASSERT_NE(ghost_, nullptr);
  }
  void TearDown() override {
    // services_ is a member of the fixture, so its registered pointer is withdrawn before the
    // fixture goes away.
    SetGameServices(nullptr);
    CampTest::TearDown();
  }
  // The local player's weapon, made ready.
  KV_WEAPON* ReadyWeapon() {
    const KV_REFERENCE held = Object(kWeapon);
    auto* weapon = dynamic_cast<KV_WEAPON*>(held.Get());
    Player()->_ready_items.Insert(held);
    // Moves the weapon between the two sets directly, not by an equip message, so no equip effect
    // is recorded and nothing is sent.
    Player()->_backpack.Erase(kWeapon);
    weapon->built_in = 1;
    return weapon;
  }
  KV_CLIENT_GAME_SERVICES services_;
  KV_GHOST* ghost_ = nullptr;
};

TEST_F(RegionCombatTest, HitPointsAfterAHitAndTheVitalSignsWarning) {
  struct Case {
    uint16_t before, after;
    bool warns;
  };
  // The warning belongs to the hit that crosses below 75: 80 to 75 stops on the limit and is
  // silent, 75 to 74 crosses it, and 60 to 50 starts below it.
  for (const Case& c : {Case{80, 75, false}, Case{75, 74, true}, Case{60, 50, false}}) {
    Player()->_HitPoints = c.before;
    hooks_.calls.clear();
    Region(MESSAGE(18).Id(kPlayer).U16(c.after));
    EXPECT_EQ(Player()->GetHitPoints(), c.after);
    EXPECT_EQ(Count("HitEffect"), 1) << c.before;
    EXPECT_EQ(Count("PlayVoiceOver Comp_28 1"), c.warns ? 1 : 0) << c.before;
    EXPECT_EQ(Count("PrintGameMessage 1 Vital signs fluctuating.\n"), c.warns ? 1 : 0) << c.before;
  }
  // Another player's avatar, named by its player id: damaged, without the local effects.
  hooks_.calls.clear();
  ghost_->_HitPoints = 100;
  Region(MESSAGE(18).Id(kOtherAsPlayer).U16(40));
  EXPECT_EQ(ghost_->GetHitPoints(), 40);
  EXPECT_EQ(Count("HitEffect"), 0);
  // No such rover exists, so the hit is only logged. The count of 1 also shows that the earlier
  // hits found their targets.
  Region(MESSAGE(18).Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 4444)).U16(1));
  EXPECT_EQ(LogLines(" unresolved target").size(), 1u);
}

TEST_F(RegionCombatTest, TheServersTriggersStartAndStopTheLocalPlayersFiring) {
  ReadyWeapon();
  Region(MESSAGE(129).Id(kPlayer));
  EXPECT_EQ(Player()->triggerHeld, 1);
  EXPECT_EQ(Player()->firing, 1);
  // The pull tells the server once; the next frame fires one shot at the player's own id.
  SIMULATION::Update(0.05);
  std::vector<std::string> sent = Sent(*region_);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], std::string(MESSAGE(129).Id(kPlayer)));
  // Shots are picked out by their type byte, since the frame may send other messages too.
  int shots = 0;
  for (const std::string& m : sent)
    if (m[0] == 7) {
      ++shots;
      // One type byte and two ids of 6 bytes make the 13 compared here; the other 12 of the 25
      // bytes are left unchecked.
      EXPECT_EQ(m.substr(0, 13), std::string(MESSAGE(7).Id(kPlayer).Id(kPlayer)));
      EXPECT_EQ(m.size(), 25u);
    }
  EXPECT_EQ(shots, 1);
  Region(MESSAGE(22).Id(kPlayer));
  EXPECT_EQ(Player()->triggerHeld, 0);
  EXPECT_EQ(Sent(*region_).back(), std::string(MESSAGE(22).Id(kPlayer)));

  Region(MESSAGE(129).Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 4444)));
  Region(MESSAGE(22).Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 4444)));
  EXPECT_EQ(LogLines("ERROR start firing failed for ").size(), 1u);
  EXPECT_EQ(LogLines("ERROR. stop firing failed for ").size(), 1u);
}

TEST_F(RegionCombatTest, AShotIsFiredByItsShooterAndBadIdsAreRefused) {
  KV_WEAPON* weapon = ReadyWeapon();
  Player()->_transium = 100;
  const size_t tracked = SIMULATION::tracked.Size();
  // A shot with a target: the shooter's weapon launches the projectile of the shot's id.
  Region(MESSAGE(7).Id(kShot).U8(1).Id(kPlayer).Id(kOtherAsPlayer).F32(100).F32(200).F32(300));
  EXPECT_EQ(SIMULATION::tracked.Size(), tracked + 1);
  auto* projectile = dynamic_cast<KV_PROJECTILE*>(object_dictionary->Find(kShot).Get());
  ASSERT_NE(projectile, nullptr);
  EXPECT_EQ(projectile->targetId, kOtherGhost);
  EXPECT_EQ(projectile->GetOwnerId(), kPlayer);

  // The server names another target for it; then one that does not exist empties the target.
  ghost_->built_in = 1;
  // A new target is taken only while the projectile has hit points; 1 is enough.
  projectile->_HitPoints = 1;
  Region(MESSAGE(109).Id(kShot).Id(kPlayer));
  EXPECT_EQ(projectile->targetId, kPlayer);
  Region(MESSAGE(109).Id(kShot).Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 4444)));
  EXPECT_TRUE(projectile->targetId.IsEmpty());
  // The target is already empty, so its staying empty shows that the spent projectile ignored the
  // message.
  projectile->_HitPoints = 0;
  Region(MESSAGE(109).Id(kShot).Id(kPlayer));
  EXPECT_TRUE(projectile->targetId.IsEmpty()) << "a spent projectile keeps its target";

  struct Bad {
    const char* name;
    std::string message;
    const char* line;
  };
  const Bad bad[] = {
      {"the shot is not a projectile", MESSAGE(7).Id(kWeapon).U8(0).Id(kPlayer).F32(0).F32(0).F32(0),
       "is not a projectile; refused"},
      {"the target does not exist", MESSAGE(7).Id(KV_OBJECT_ID(OBJECT_TYPE_PROJECTILE, 9001)).U8(1).Id(kPlayer)
                                        .Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 4444)).F32(0).F32(0).F32(0),
       "does not exist; refused"},
      {"an unknown shooter", MESSAGE(7).Id(KV_OBJECT_ID(OBJECT_TYPE_PROJECTILE, 9002)).U8(0)
                                 .Id(KV_OBJECT_ID(OBJECT_TYPE_ROVER, 4444)).F32(0).F32(0).F32(0),
       "sniper "},
      {"a target for something not a projectile", MESSAGE(109).Id(kWeapon).Id(kPlayer), "is not a projectile; refused"},
  };
  for (const Bad& b : bad) {
    // Two rows expect the same log text, so each compares with the count just before its own
    // message.
    const size_t before = LogLines(b.line).size();
    Region(b.message);
    EXPECT_EQ(LogLines(b.line).size(), before + 1) << b.name;
  }
  EXPECT_EQ(SIMULATION::tracked.Size(), tracked + 1) << "no refused shot flies";
  // The first refused shot named this weapon as its projectile; the refusal must leave it
  // resolved.
  EXPECT_EQ(weapon->GetState(), KV_OBJECT_BASE::kResolved);
}

TEST_F(RegionCombatTest, SiphonAndGearResultsPlayTheirErrorCodes) {
  Region(MESSAGE(23).U8(8).Id(kPlayer).U32(50).U8(0));
  EXPECT_EQ(Count("PlayErrorCode 8 127"), 1);
  // The calls are not cleared, so a count still at 1 means this message played nothing.
  Region(MESSAGE(23).U8(8).Id(kOtherAsPlayer).U32(50).U8(0));
  EXPECT_EQ(Count("PlayErrorCode 8 127"), 1) << "another player's refusal is silent";
  Region(MESSAGE(23).U8(0).Id(kPlayer).U32(50).U8(0));
  EXPECT_EQ(Count("PlayEffect 76"), 1);
  Region(MESSAGE(23).U8(0).Id(kWeapon).U32(50).U8(0));
  EXPECT_EQ(LogLines("is not an avatar; refused").size(), 1u);

  // A failure ends after its error code; a success carries further fields, starting with the
  // gear's id after one more byte.
  Region(MESSAGE(108).U8(9));
  EXPECT_EQ(LogLines("FIRE_GEAR failed.  errorCode 9").size(), 1u);
  EXPECT_EQ(Count("PlayErrorCode 9 127"), 1);
  Region(MESSAGE(108).U8(0).U8(0).Id(KV_OBJECT_ID(OBJECT_TYPE_GEAR, 31)).F32(0).F32(0).F32(0));
  EXPECT_EQ(LogLines(" unresolved!").size(), 1u);
  Region(MESSAGE(108).U8(0).U8(0).Id(kWeapon).F32(0).F32(0).F32(0));
  EXPECT_EQ(LogLines("is not gear; refused").size(), 1u);
}

TEST_F(RegionCombatTest, TheLocalPlayersDeathStartsTheDeathView) {
  // Offsets of 300 and 400 put the camera 500 away, the square root of 90000 + 160000, which
  // becomes the orbit radius below.
  Player()->_camera.position = VECTOR4D(Player()->position.x + 300, Player()->position.y + 400, 0, 1);
  std::vector<bool> switches;
  // The player holds its actor by plain pointer, so the old one is deleted before the recording
  // one replaces it.
  delete Player()->actor;
  Player()->actor = new SWITCH_RECORDING_ACTOR(&switches);
  SIMULATION::OnKilled();
  EXPECT_EQ(switches, std::vector<bool>{false}) << "the fallen figure holds still";
  EXPECT_EQ(Player()->_active, 0);
  EXPECT_EQ(SIMULATION::death_timer, 10.0f);
  EXPECT_FLOAT_EQ(SIMULATION::orbit_radius, 500.0f);
  EXPECT_EQ(SIMULATION::pause_flag, 1u);
  EXPECT_FALSE(CurrentRegion()->objects.Contains(kPlayer));
  // A second death is only logged; the count of 1 shows that the first went through without this
  // error.
  SIMULATION::OnKilled();
  EXPECT_EQ(LogLines("player unable to process IMDEAD routine").size(), 1u);
  // These values are static and outlive the fixture, so they are reset to keep a later test from
  // starting paused.
  SIMULATION::pause_flag = 0;
  SIMULATION::death_timer = 0.0f;
}

}  // namespace
