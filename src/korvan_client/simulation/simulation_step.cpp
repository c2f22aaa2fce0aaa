// SIMULATION::Update, the per-frame step: the teleport countdown and the cooldowns, then, while
// the local player takes part in the playfield, every object's step, the region, the path finder,
// the removal queue and the graphics; the death view while the player is dead; the nerve-center
// view that follows a rover; once a game-clock second, the repair of the buildings under repair.
// Also message 44's body, an avatar leaving the nerve center.
#include <cmath>
#include <string>
#include <vector>

#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/simulation/world.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/prototype.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "shared_kernel/kernel.h"

double SIMULATION::game_clock = 0.0;
float& SIMULATION::jump_cooldown = PlayerControl().jump_cooldown;
float SIMULATION::death_timer = 0.0f;
float SIMULATION::orbit_radius = 0.0f;
uint32_t SIMULATION::pause_flag = 0;
float SIMULATION::camera_height_correction = 0.0f;

namespace {

// The death view turns a full circle in ten seconds.
constexpr double kOrbitTurnRate = 0.6283185307179586;
constexpr double kOrbitGrowth = 100.0;
constexpr double kOrbitLift = 100.0;
constexpr double kFadeStep = 0.005;
constexpr double kFadeFloor = 0.01;
constexpr int kDeathAnimation = 6;
// The rover-following camera keeps at least this height above the rover.
constexpr double kFollowHeight = 200.0;
constexpr double kPauseCameraDistance = 400.0;
constexpr float kTrailOffset = -120.0f;
// A building under repair gains this many hit points a second, for as much of the region's
// transium, drawn in the repair mode.
constexpr int16_t kRepairStep = 5;
constexpr int32_t kRepairMode = 2;

KV_PLAYER* LocalPlayer() { return dynamic_cast<KV_PLAYER*>(SIMULATION::local_player.Get()); }

void Print(const std::string& text, int colour) { SimulationHooks().gameplay->PrintGameMessage(text, colour); }

double GroundHeight(double x, double y) { return terrain_height_map ? terrain_height_map->GetHeight(x, y) : 0.0; }

// A copy of a set's members, so that a step may change the set while the copy is walked.
std::vector<KV_REFERENCE> Members(const KV_SET& set) {
  std::vector<KV_REFERENCE> out;
  for (const KV_REFERENCE& object : set) out.push_back(object);
  return out;
}

// Steps the set's resolved objects; a playfield object is stepped once in the frame however many
// sets and holders list it.
void UpdateResolved(const KV_SET& set, double dt) {
  for (const KV_REFERENCE& object : Members(set)) {
    if (KV_JITTER* jitter = Resolved(object))
      jitter->StepOnce(dt);
    else if (object.GetState() == KV_OBJECT_BASE::kResolved)
      object->Update(dt);
  }
}

void UpdateGraphicsOf(const KV_SET& set) {
  for (const KV_REFERENCE& object : Members(set))
    if (object.GetState() == KV_OBJECT_BASE::kResolved) object->UpdateGraphics();
}

void UpdateWorldGraphics() {
  if (KV_REGION* region = SIMULATION::CurrentRegion(); region && region->GetState() == KV_OBJECT_BASE::kResolved)
    UpdateGraphicsOf(region->objects);
  UpdateGraphicsOf(SIMULATION::tracked);
}

// The playfield's step while the local player is active.
void StepPlayfield(double dt) {
  // One frame for every step below: the nerve center's ghosts are stepped apart from the region,
  // and what they hold may stand in the region as well.
  const KV_JITTER::STEP_FRAME frame;
  if (KV_JITTER* proxy = Resolved(SIMULATION::build_proxy)) proxy->Update(dt);

  const double before = SIMULATION::game_clock;
  SIMULATION::game_clock += dt;
  if (std::floor(SIMULATION::game_clock) > std::floor(before)) SIMULATION::RepairTick();

  UpdateResolved(SIMULATION::tracked, dt);
  UpdateResolved(SIMULATION::nerve_center_set, dt);
  KV_REGION* region = SIMULATION::CurrentRegion();
  if (region) {
    for (const KV_REFERENCE& object : Members(SIMULATION::nerve_center_set))
      if (region->objects.Contains(object.GetId())) region->Remove(object);
    region->Update(dt, region->perf_log != 0);
  }
  SIMULATION::pathfinder.Update();

  for (const KV_REFERENCE& object : Members(SIMULATION::removal_queue)) {
    if (object.GetId().GetType() == OBJECT_TYPE_PROJECTILE) {
      SIMULATION::tracked.Erase(object);
    } else if (region) {
      region->Remove(object);
    }
  }
  SIMULATION::removal_queue.Empty();

  UpdateWorldGraphics();
}

// The death view: the camera circles the fallen player while its actor fades; at the end the
// player goes home.
void StepDeath(KV_PLAYER& player, double dt) {
  SIMULATION::death_timer = static_cast<float>(SIMULATION::death_timer - dt);
  // A frame that ends exactly on 0 ends the view too: a timer of 0 counts as idle, and the
  // player would otherwise never go home.
  if (SIMULATION::death_timer <= 0.0f) {
    if (SIMULATION::pause_flag == 1) SIMULATION::pause_flag = 0;
    if (player.body.context) player.body.Unlink();
    player.ReleaseSceneObject();
    player.StopAllSounds();
    SIMULATION::EmergencyTeleport();
    SIMULATION::death_timer = 0.0f;
    return;
  }
  SIMULATION::orbit_radius = static_cast<float>(SIMULATION::orbit_radius + kOrbitGrowth * dt);
  PLAYER_CAMERA& camera = player._camera;
  const double angle = kOrbitTurnRate * dt + camera.orientation.y;
  const double r = SIMULATION::orbit_radius;
  camera.position = VECTOR4D(player.position.x - std::cos(angle) * r, player.position.y - std::sin(angle) * r,
                             player.position.z + kOrbitLift, camera.position.w);
  camera.orientation = VECTOR4D(0.0, angle, 0.0, camera.orientation.w);
  if (KV_REGION* region = SIMULATION::CurrentRegion()) region->Update(dt, region->perf_log != 0);
  player.UpdateGraphics();
  SIMULATION::pathfinder.Update();
  UpdateWorldGraphics();

  // The fade reaches the actor's model, every level of it, through the actor's own opacity.
  if (ACTOR_BASE* actor = player.GetActor()) {
    if (SIMULATION::fading) {
      SIMULATION::fade_level = std::max(kFadeFloor, SIMULATION::fade_level - kFadeStep);
      actor->SetAlpha(static_cast<float>(SIMULATION::fade_level));
    } else {
      actor->PlayAnimation(kDeathAnimation, 1, -1);
      actor->SetAlpha(static_cast<float>(SIMULATION::fade_level));
      SIMULATION::fading = true;
      UpdateWorldGraphics();
    }
  }
}

// The nerve-center view over a followed rover.
void FollowRover(KV_PLAYER& player) {
  KV_REFERENCE& followed = SIMULATION::followed_rover;
  if (!followed) return;
  if (followed.GetId().GetType() != OBJECT_TYPE_ROVER) {
    followed = nullptr;
    return;
  }
  KV_JITTER* rover = AsJitter(followed);
  if (!rover) {
    followed = nullptr;
    return;
  }
  PLAYER_CAMERA& camera = player._camera;
  const double d = SIMULATION::view_distance;
  const double h = player.orientation.y;
  const double above = camera.position.z - GroundHeight(camera.position.x, camera.position.y) -
                       SIMULATION::camera_height_correction;
  camera.position.x = rover->position.x - d * std::cos(h);
  camera.position.y = rover->position.y - d * std::sin(h);
  double z = above + GroundHeight(camera.position.x, camera.position.y);
  const double least = rover->position.z + kFollowHeight;
  if (z < least) {
    SIMULATION::camera_height_correction = static_cast<float>(SIMULATION::camera_height_correction + (least - z));
    z = least;
  } else {
    SIMULATION::camera_height_correction = 0.0f;
  }
  camera.position.z = z;
  if (!rover->IsBuilt()) followed = nullptr;
}

}  // namespace

int SIMULATION::repair_ticks = 0;

void SIMULATION::RepairTick() {
  ++repair_ticks;
  auto* region = dynamic_cast<KV_REGION*>(current_region.Get());
  if (!region || current_region.GetState() != KV_OBJECT_BASE::kResolved) return;
  const std::vector<KV_REFERENCE> repairing(repair_set.begin(), repair_set.end());
  for (const KV_REFERENCE& member : repairing) {
    KV_JITTER* building = Resolved(member);
    if (!building || region->stored_transium < static_cast<uint32_t>(kRepairStep)) continue;
    region->UseTransium(kRepairStep, kRepairMode);
    building->AddHitPoints(kRepairStep);
    if (building->GetHitPoints() < building->GetMaxHitPoints()) continue;
    repair_set.Erase(member.GetId());
    KV_CONTEXT* context = building->GetContext();
    if (building->GetActor() && context && context->Scene()) context->Scene()->KillFxOfOwner(building->GetActor());
  }
}

void SIMULATION::EmergencyTeleport() {
  KERNEL_LOG("EMERGENCY TELEPORT ACTIVATED!");
  const auto* player = LocalPlayer();
  SendTeleport(player ? player->_home_region : KV_OBJECT_ID(), 1);
}

void SIMULATION::RunTeleportCountdown(double dt) {
  if (teleport_countdown == -1.0f) return;
  const int whole = static_cast<int>(teleport_countdown);
  teleport_countdown = static_cast<float>(teleport_countdown + dt);
  const KV_PLAYER* player = LocalPlayer();
  const KV_REGION* region = SIMULATION::CurrentRegion();
  const bool operates = player && region && player->GetId() == region->owner_id;
  if (teleport_countdown - whole > 1.0f && teleport_countdown < 5.0f && !operates)
    Print("Teleport timer counting down to " + std::to_string(4 - whole) + "\n", 0);
  if (teleport_countdown > 5.0f) {
    teleport_countdown = -1.0f;
    // Only a request that waited for the countdown goes out now; one sent at once has had its
    // answer time, and the channel is simply free again.
    if (!pending_teleport_target.IsEmpty()) SendTeleport(pending_teleport_target, perimeter_lock);
    pending_teleport_target = KV_OBJECT_ID();
    perimeter_lock = 0;
  }
  if (!player || !perimeter_lock) return;
  const LIMITED_POSITION limited = LimitPosition(player->position, kPerimeterMargin);
  if (limited.limitCode == LIMITED_POSITION::kInside) {
    KERNEL_LOG("aborted teleport.");
    Print("Teleport lock lost! Teleport aborted at " + std::to_string(5 - whole) + "!!!!\n", 0);
    teleport_countdown = -1.0f;
    pending_teleport_target = KV_OBJECT_ID();
    perimeter_lock = 0;
  }
}

void SIMULATION::Update(double dt) {
  RunTeleportCountdown(dt);

  KV_PLAYER* player = LocalPlayer();
  if (weapon_change_countdown > 0.0f) {
    weapon_change_countdown = static_cast<float>(weapon_change_countdown - dt);
    if (weapon_change_countdown <= 0.0f) {
      if (player) player->NextWeapon();
      weapon_change_countdown = 0.0f;
    }
  }
  if (jump_cooldown > 0.0f) {
    jump_cooldown = static_cast<float>(jump_cooldown - dt);
    if (jump_cooldown <= 0.0f) jump_cooldown = 0.0f;
  }
  // A negative movement value is not a speed above the maximum: only a value over it is capped.
  if (player) {
    const auto movement = static_cast<int16_t>(player->movement);
    if (movement > 0 && static_cast<uint32_t>(movement) > max_movement_speed) {
      player->movement = static_cast<uint16_t>(max_movement_speed);
      player->Notify();
    }
  }

  if (!player || player->GetState() != KV_OBJECT_BASE::kResolved) return;
  if (player->_active) {
    StepPlayfield(dt);
  } else if (death_timer > 0.0f) {
    StepDeath(*player, dt);
  }
  if (command_mode == 1 || command_mode == 5) FollowRover(*player);
  // The player's camera is the scene's: the display renders the next frame from it.
  SimulationHooks().scene->PlaceCamera(player->_camera.position, player->_camera.orientation);
}

void SIMULATION::LeaveNerveCenter(const KV_REFERENCE& object, const VECTOR4D& point, float heading) {
  auto* jitter = Resolved(object);
  if (!jitter) return;
  KV_PLAYER* player = LocalPlayer();
  const bool local = object == local_player;
  if (local) {
    saved_command_mode = command_mode;
    command_mode = 0;
  }
  jitter->orientation = VECTOR4D(0.0, heading, 0.0, 1.0);
  jitter->SetBuilt(1);
  jitter->RefreshModel(1);
  if (auto* avatar = dynamic_cast<KV_AVATAR*>(jitter)) avatar->ResetMotion();
  view_tilt = 0.0;
  jitter->onGround = 1;
  jitter->position = point;
  if (jitter->body.context) jitter->body.Unlink();
  collision_context.Place(jitter->body, point);
  // The point may be taken by another body: the object steps aside to a free spot near it.
  const COLLISION_FILTER filter =
      dynamic_cast<KV_AVATAR*>(jitter) ? &KV_AVATAR::AvatarCollisionFilter : &KV_JITTER::ShouldCollideWith;
  VECTOR4D free;
  if (jitter->body.FindFreeSpot(point, &free, filter)) {
    if (jitter->body.TryMove(free, filter))
      jitter->position = jitter->body.position;
    else
      KERNEL_LOG("Collision unstick error.");
  }
  jitter->SyncSceneObject();
  build_proxy = nullptr;

  const char* trail = jitter->GetPrototype() ? jitter->GetPrototype()->Get("fx_trail") : nullptr;
  if (trail && *trail && player && player->GetActor()) {
    if (KV_CONTEXT* context = jitter->GetContext(); context && context->Scene())
      context->Scene()->AddTrackingRecord(trail, player->GetActor(), "hoverboard", kTrailOffset);
  }
  if (KV_JITTER* weapon = Resolved(jitter->GetWeapon())) weapon->Mount();

  if (local && player) {
    SIMULATION_HOOKS& hooks = SimulationHooks();
    hooks.scene->ApplyFrustum();
    hooks.scene->UpdateFog(hooks.scene->FogMode(), 0.0);
    PLAYER_CAMERA& camera = player->_camera;
    camera.position = point;
    if (pause_flag == 1) {
      camera.position.x -= kPauseCameraDistance * std::cos(heading);
      camera.position.y -= kPauseCameraDistance * std::sin(heading);
    } else if (ACTOR_BASE* actor = player->GetActor()) {
      actor->SetAnimationRunning(true);
    }
    camera.orientation = VECTOR4D(0.0, heading, 0.0, 1.0);
    // The camp views carry their pitch in the look pitch, and the first-person camera adds the
    // look pitch to its own each frame: both start level again, or the view on foot would keep
    // the nerve center's downward look.
    camera_pitch = 0.0;
    player->_last_look_pitch = 0.0f;
    camera.pitch_velocity = 0.0;
    player->_reported_motion.position = point;
    player->_reported_motion.velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    player->_reported_motion.angularVelocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    player->_reported_motion.orientation = VECTOR4D(0.0, heading, 0.0, 1.0);
    hooks.gameplay->UpdateMouseLook();
    hooks.gameplay->LeftNerveCenter();
  }
  if (KV_REGION* region = SIMULATION::CurrentRegion()) region->Insert(object);
  nerve_center_set.Erase(object);
}
