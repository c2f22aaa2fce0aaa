// KV_PLAYER: the local player's per-frame step, key poll, motion reports by dead reckoning, its
// cameras and its low-transium warnings.
#include <numbers>
#include <algorithm>
#include <cmath>
#include <utility>

#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/collision_context.h"
#include "korvan_shared/context.h"
#include "korvan_shared/grid.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/physics.h"
#include "korvan_shared/local_player.h"
#include "korvan_shared/player_control.h"
#include "korvan_shared/player_tuning.h"
#include "korvan_shared/region.h"
#include "korvan_shared/scene_base.h"
#include "shared_kernel/kernel.h"

namespace {

// A placement stays this far inside the playfield's edge: within 40000 of the map's centre.
constexpr double kPlacementMargin = 20000.0;
constexpr float kDefaultFov = 1.0471976f;
// Both factors are applied to the field of view once per poll while zooming; a smaller field of
// view is a closer view.
constexpr float kZoomIn = 0.95f;
constexpr float kZoomOut = 1.1080333f;
constexpr double kLookRate = 0.3926990816987;
// Look limits are in radians: 67.5 degrees either way on foot, and 0.01 short of a right angle in
// the other modes.
constexpr double kOnFootLookLimit = 1.1780972450961482;
constexpr double kLookLimit = 1.5607963267948965;
// The longest step the reported motion takes at once (ReportMotion).
constexpr double kLongestReportedStep = 0.25;
// The tangent of this is about 0.668, so the chase camera's 700 units shrink to 233 at the least
// and it stays behind the player.
constexpr double kThirdPersonLookLimit = 0.5890486240386963;
constexpr double kEyeHeight = 166.0;
// The playfield's limit, and how far inside it (in thousands) the edge sound starts.
constexpr double kPlayfieldLimit = 60000.0;
constexpr double kEdgeSoundReach = 10.0;
// A roll beyond this plays the lean animation.
constexpr double kLeanRoll = 0.1;
// The paddock tracking looks at two touching bodies; a building's paddock box has this kind.
constexpr int kPaddockContacts = 2;
constexpr int32_t kPaddockBoxKind = 1;
constexpr double kChaseDistance = 700.0;
constexpr double kCampCeiling = 32000.0;
constexpr double kCampFloor = 500.0;
constexpr double kCampMargin = 5000.0;
// In microseconds: five minutes between two warnings of a kind.
constexpr uint64_t kWarningRepeat = 300000000;
constexpr uint32_t kLastCamp = 1000000;
constexpr int32_t kCampView = 201;
constexpr double kCampFogPitch = 1.1780972450961482;
constexpr float kCampFarClipping = 160000.0f;
constexpr float kCampPitchEdgeRate = 0.05f;
constexpr float kCampPitchLow = 0.1308997f;
constexpr float kCampPitchHigh = 1.5607964f;
constexpr float kCampTurnEdgeRate = 5.0f;

// In use until other services are installed, so that PlayerServices has an object to return from
// the start.
PLAYER_SERVICES neutral_services;
PLAYER_SERVICES* installed_services = &neutral_services;

// An angle at or beyond pi either way, brought into [-pi, pi).
double PlayerWrap(double a) {
  // Example: 4.0 becomes about -2.283, and pi itself becomes -pi.
  if (a <= -std::numbers::pi || a >= std::numbers::pi) a -= (2.0 * std::numbers::pi) * std::floor((a + std::numbers::pi) / (2.0 * std::numbers::pi));
  return a;
}

// Within counts the limits themselves, Inside does not; both answer false for a NaN.
bool Within(double v, double limit) { return -limit <= v && v <= limit; }
bool Inside(double v, double limit) { return -limit < v && v < limit; }

double ScaleOf(double a) {
  a = std::fabs(a);
  if (a > std::numbers::pi / 2) return 2.0;
  if (a > 3 * std::numbers::pi / 8) return 1.75;
  if (a > std::numbers::pi / 4) return 1.5;
  if (a > std::numbers::pi / 8) return 1.25;
  return 1.0;
}

// The same for a distance in world units: 120 gives 1.5, and exactly 50 still gives 1.
double DistanceScale(double d) {
  if (d > 300) return 3.0;
  if (d > 250) return 2.5;
  if (d > 200) return 2.0;
  if (d > 150) return 1.75;
  if (d > 100) return 1.5;
  if (d > 50) return 1.25;
  return 1.0;
}

}  // namespace

// Built on the first call and shared from then on, so a field changed by one caller is changed for
// all of them.
PLAYER_CONTROL& PlayerControl() {
  static PLAYER_CONTROL control;
  return control;
}

PLAYER_SERVICES& PlayerServices() { return *installed_services; }
// Ownership stays with the caller, and the object has to live as long as it is installed. Null
// goes back to the neutral services.
void SetPlayerServices(PLAYER_SERVICES* services) { installed_services = services ? services : &neutral_services; }

float KV_PLAYER::current_fov = kDefaultFov;
float KV_PLAYER::default_fov = kDefaultFov;
float KV_PLAYER::minimum_fov = 0.14f * kDefaultFov;
int32_t KV_PLAYER::zoom_state = 0;
int32_t KV_PLAYER::last_zoom_state = 0;
uint8_t KV_PLAYER::zoom_key_held = 0;
uint8_t KV_PLAYER::attack_mode_key_held = 0;
uint8_t KV_PLAYER::auto_level_request = 0;
uint8_t KV_PLAYER::motion_history_index = 0;
uint16_t KV_PLAYER::camp_view_distance = 16000;
float KV_PLAYER::camp_pitch_rate = 0.0f;
float KV_PLAYER::camp_turn_rate = 0.0f;
int32_t KV_PLAYER::camp_look_saved_mode = 0;
bool KV_PLAYER::camp_fog_chosen = false;
int32_t KV_PLAYER::camp_fog_mode = 0;

// Scaled by the field of view, so that a zoomed view turns more slowly: half the field of view
// gives half the sensitivity.
float GetMouseSensitivity() { return KV_PLAYER::current_fov * player_tuning.mouse_sensitivity; }

KV_PLAYER::KV_PLAYER() {
  _move_forward = _move_backward = _turn_right = _turn_left = _strafe_right = _strafe_left = 0;
  orientation = VECTOR4D(0.0, 0.0, 0.0, 0.0);
  position = VECTOR4D(0.0, 0.0, 0.0, 0.0);
  _camera.position = position;
  _camera.position.z += kEyeHeight;
  _camera.orientation = orientation;
  _edge_sound.reset(PlayerServices().LoadEdgeSound());
  // The field of view is static, so building a player drops any zoom in effect.
  current_fov = default_fov;
}

// Alignment runs on each call; the rest is skipped for an object already resolved. The local
// player's own body is hidden while view_toggle is 0, because the first-person camera sits at its
// eyes.
void KV_PLAYER::OnResolved() {
  AlignToTerrain(1.0);
  if (state_ == kResolved) return;
  KV_AVATAR::OnResolved();
  if (local_player && local_player.GetId() == GetId() && PlayerControl().view_toggle == 0) SetActorVisible(0);
}

// Takes effect in the next PollMovementKeys that gets past its trade check, which then clears the
// flag. Outside on-foot mode the request is dropped.
void KV_PLAYER::RequestAutoLevel() {
  if (PlayerControl().command_mode == COMMAND_MODE_ON_FOOT) auto_level_request = 1;
}

// Keys are polled before the motion and camera steps, so that input acts in the frame it was read.
// A player without hit points takes no input here, but the edge sound and the warnings still run.
void KV_PLAYER::Update(double dt) {
  KV_AVATAR::Update(dt);
  PLAYER_CONTROL& control = PlayerControl();
  if (_HitPoints > 0) {
    // While orders are given, the step of the saved mode goes on running.
    const int32_t mode = control.command_mode == COMMAND_MODE_ORDER ? control.saved_command_mode : control.command_mode;
    auto on_foot = [&] {
      PollMovementKeys(dt);
      if (control.view_toggle == 0) {
        UpdateFirstPersonCamera(dt);
        // The third-person camera calls this itself in the middle of its work, so the other branch
        // has no call.
        ReportMotion(dt);
      } else {
        UpdateThirdPersonCamera(dt);
      }
    };
    auto camp = [&] {
      PollCampInput(dt);
      UpdateCampCamera(dt);
    };
    switch (mode) {
      case COMMAND_MODE_ON_FOOT:
      case COMMAND_MODE_INVENTORY:
        on_foot();
        break;
      case COMMAND_MODE_CAMP:
      case COMMAND_MODE_ORDER:
      case COMMAND_MODE_CAMP_LOOK:
      case COMMAND_MODE_CAMP_INVENTORY:
        camp();
        break;
      case COMMAND_MODE_PLACING:
        TrackBuildProxy();
        if (control.saved_command_mode == COMMAND_MODE_ON_FOOT) {
          on_foot();
        } else if (control.saved_command_mode == COMMAND_MODE_CAMP || control.saved_command_mode == COMMAND_MODE_ORDER ||
                   control.saved_command_mode == COMMAND_MODE_CAMP_LOOK) {
          camp();
        }
        break;
      default:
        KERNEL_LOG("simulation stuck in unknown mode!");
        break;
    }
  }
  UpdateEdgeSound(dt);
  WarnLowTransium();
}

// The distance to the nearest edge, in thousands, divides the volume: at x = 55000 it is 5 and the
// volume 25.4. In the last 1000 units the divisor stays at 1 and the volume at 127; farther in
// than 10000 the sound is stopped.
void KV_PLAYER::UpdateEdgeSound(double dt) {
  const double m = std::max(std::fabs(position.x), std::fabs(position.y));
  const double f = std::max(1.0, (kPlayfieldLimit - m) * 0.001);
  if (!_edge_sound) return;
  if (f > kEdgeSoundReach) {
    _edge_sound->Stop();
    _edge_sound->Update(dt);
    return;
  }
  const float volume = static_cast<float>(127.0 / f);
  if (!_edge_sound->IsPlaying()) _edge_sound->Start(position, volume);
  _edge_sound->SetVolume(volume);
}

// Lays the building being placed under the pointer: the pointer's segment is cut with the terrain,
// the hit is snapped to a grid square, and the proxy is set down there and tested. Without
// terrain, a hit or a proxy nothing moves.
void KV_PLAYER::TrackBuildProxy() {
  KV_CONTEXT* context = GetContext();
  const HEIGHTMAP* terrain = context ? context->HeightMap() : nullptr;
  if (!terrain) return;
  PLAYER_SERVICES& services = PlayerServices();
  float start[3], end[3], t = 0.0f;
  // t is the fraction of the segment at which the terrain is met; 1 or more is treated as no hit.
  if (!services.PointerSegment(start, end) || !terrain->IntersectSegment(start, end, &t) || t >= 1.0f) return;
  KV_BUILDING* proxy = services.ResolvedBuildProxy();
  if (!proxy) return;
  const VECTOR4D hit(start[0] + t * (end[0] - start[0]), start[1] + t * (end[1] - start[1]),
                     start[2] + t * (end[2] - start[2]), 1.0);
  const VECTOR4D point = LimitPosition(hit, kPlacementMargin).position;
  const GRID_SQUARE square = GRID::PointToSquare(point);
  // Set before the fit test below, which gets the proxy itself and no separate square.
  proxy->_building_mask.row = square.row;
  proxy->_building_mask.column = square.column;
  proxy->position = square.ToWorld();
  VECTOR4D& shown = proxy->_model_position;
  shown = VECTOR4D(proxy->position.x + proxy->_mask_offset.x, proxy->position.y + proxy->_mask_offset.y,
                   proxy->position.z + proxy->_mask_offset.z, 1.0);
  // The proxy stands on the lowest of the terrain under its four corners.
  const double r = proxy->GetRadius();
  double lowest = terrain->GetHeight(shown.x - r, shown.y - r);
  // The corner at (-r, -r) is already in lowest; these are the other three.
  for (const auto& [dx, dy] : {std::pair{r, -r}, std::pair{-r, r}, std::pair{r, r}})
    lowest = std::min(lowest, terrain->GetHeight(shown.x + dx, shown.y + dy));
  shown.z = proxy->position.z = lowest + 5.0;
  proxy->SetScenePose(shown, proxy->orientation);
  // The context is not null here, since the terrain came from it. The grid may be missing, and
  // then nothing fits.
  GRID* grid = context->Grid();
  // The box shows what a confirmation here would be answered: a relocation's old squares too.
  const bool fits = grid && PlacementFits(*grid, *proxy, services.ResolvedRelocatedBuilding());
  static constexpr float kFits[3] = {0.0f, 1.0f, 0.0f};
  static constexpr float kBlocked[3] = {1.0f, 0.0f, 0.0f};
  services.DrawPlacementBox(*proxy, fits ? kFits : kBlocked);
}

// Reads the keys into the movement flags, then handles jump, zoom and look pitch. While a trade is
// open it returns at once and the flags keep their last values.
void KV_PLAYER::PollMovementKeys(double dt) {
  PLAYER_SERVICES& services = PlayerServices();
  PLAYER_CONTROL& control = PlayerControl();
  if (services.IsTradeOpen()) return;
  bool look_up = false, look_down = false, jump = false;
  if (services.HasKeyMap()) {
    // Answers 1 or 0, so that a key and its alternative can be joined with a bitwise or.
    auto held = [&services](const char* action) { return services.IsActionKeyDown(action) ? 1 : 0; };
    _move_forward = held("MoveForward") | held("AltMoveForward");
    _move_backward = held("MoveBackward") | held("AltMoveBackward");
    _turn_right = held("TurnRight") | held("AltTurnRight");
    _turn_left = held("TurnLeft") | held("AltTurnLeft");
    _strafe_right = held("StrafeRight") | held("AltStrafeRight");
    _strafe_left = held("StrafeLeft") | held("AltStrafeLeft");
    look_up = held("LookUp");
    look_down = held("LookDown");
    jump = held("Jump");
    attack_mode_key_held = held("AttackModeToggle");
    zoom_key_held = held("Zoom");
  }
  // Opposite keys held together cancel out, so the steps that read the flags need not choose
  // between them.
  if (_move_forward && _move_backward) _move_forward = _move_backward = 0;
  if (_turn_right && _turn_left) _turn_right = _turn_left = 0;
  if (_strafe_right && _strafe_left) _strafe_right = _strafe_left = 0;

  // The cooldown stops a held key from sending a jump in each frame. It is compared with exactly
  // 0, so whatever counts it down has to end on 0.
  if (jump && onGround && control.command_mode == COMMAND_MODE_ON_FOOT && control.jump_cooldown == 0.0f) {
    services.SendJump();
    control.jump_cooldown = control.jump_time;
  }

  // The sniper zoom of the "Marksman" weapon.
  if (control.command_mode != COMMAND_MODE_ON_FOOT && control.command_mode != COMMAND_MODE_ORDER) {
    current_fov = default_fov;
  } else {
    KV_REFERENCE weapon = FindContentOfType(OBJECT_TYPE_WEAPON);
    std::string name;
    if (KV_JITTER* w = Resolved(weapon)) w->GetName(name);
    if (name != "Marksman") {
      current_fov = default_fov;
    } else if (zoom_key_held) {
      // The state advances when it equals last_zoom_state, which catches up on release, so one
      // press moves one state on however long it is held. From 0 the first press zooms in, release
      // keeps the view, and the next press goes to 2 and zooms back out.
      if (zoom_state == last_zoom_state) {
        last_zoom_state = zoom_state;
        zoom_state = (zoom_state + 1) % 3;
      }
      if (zoom_state == 1) {
        current_fov = std::max(minimum_fov, current_fov * kZoomIn);
      } else if (zoom_state == 2) {
        current_fov *= kZoomOut;
        if (current_fov > default_fov) {
          current_fov = default_fov;
          zoom_state = 0;
        }
      }
    } else {
      // Letting go halfway through zooming out jumps to the default view and ends the cycle.
      if (zoom_state == 2) {
        current_fov = default_fov;
        zoom_state = 0;
      }
      last_zoom_state = zoom_state;
    }
  }
  services.SetFieldOfView(current_fov);

  // Looking up lowers the pitch; both keys together leave it alone.
  if (look_up != look_down) control.look_pitch += (look_up ? -1.0 : 1.0) * dt * kLookRate;
  const double limit = control.command_mode == COMMAND_MODE_ON_FOOT ? kOnFootLookLimit : kLookLimit;
  // Clamped on each poll and not just after a key, since the limit narrows when the mode changes
  // to on foot.
  control.look_pitch = std::clamp(control.look_pitch, -limit, limit);
  // Comes after the keys and the clamp, so levelling wins over a look key held in the same frame.
  if (auto_level_request) {
    control.look_pitch = 0.0;
    auto_level_request = 0;
  }
}

// A filter for QueryContacts that lets everything through; StepMotion sorts the contacts by kind
// itself.
bool AcceptAnyContact(KV_JITTER* /*self*/, KV_JITTER* /*other*/) { return true; }

// Moves first and asks for contacts afterwards, so that the paddock follows the new position.
void KV_PLAYER::StepMotion(double dt) {
  Integrate(dt);
  // Paddock tracking: a paddock box touching the player lets it into that building's paddock; once
  // nothing touches it, it leaves the paddock it was in.
  CONTACT_ENTRY contacts[kPaddockContacts];
  const int n = body.QueryContacts(contacts, kPaddockContacts, &AcceptAnyContact);
  if (n > 0) {
    for (int i = 0; i < n; ++i) {
      if (contacts[i].kind != kPaddockBoxKind || !contacts[i].body) continue;
      auto* building = dynamic_cast<KV_BUILDING*>(contacts[i].body->object);
      if (building && building->EnterPaddock(KV_REFERENCE(this))) paddock = KV_REFERENCE(building);
    }
    // Touching anything at all keeps the present paddock, even when no contact is a paddock box.
    return;
  }
  KV_JITTER* held = Resolved(paddock);
  if (!held) return;
  auto* building = dynamic_cast<KV_BUILDING*>(held);
  if (!building || held->GetId().GetType() != OBJECT_TYPE_BUILDING) {
    KERNEL_LOG("ERROR!!! _paddock points to " << held->GetId());
    return;
  }
  building->ExitPaddock(KV_REFERENCE(this));
  paddock = nullptr;
}

// Keeps _reported_motion, a second motion that chases the player's, and steers it by velocities
// worked out from the gap between the two. While the two agree closely, one final position goes
// out and then nothing; otherwise each frame sends a move.
void KV_PLAYER::ReportMotion(double dt) {
  PLAYER_CONTROL& control = PlayerControl();
  PHYSICS& r = _reported_motion;
  // A heading given by the server outside [-pi, pi) is brought into range; a motion that is not a
  // number is never reported.
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(orientation.y) ||
      !std::isfinite(control.look_pitch) || !std::isfinite(velocity.x) || !std::isfinite(velocity.y)) {
    KERNEL_LOG("ERROR: the local player's motion is not a number; not reported");
    return;
  }
  orientation.y = PlayerWrap(orientation.y);
  if (!std::isfinite(r.position.x) || !std::isfinite(r.position.y) || !std::isfinite(r.orientation.y) ||
      !std::isfinite(r.orientation.x)) {
    // A reported motion that has gone bad restarts at the player's place and at rest; otherwise
    // the differences below would be useless in later frames too.
    r.position = position;
    r.orientation = VECTOR4D(control.look_pitch, orientation.y, 0.0, 1.0);
    r.velocity = r.angularVelocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  }
  const double L = control.look_pitch;
  const double dx = position.x - r.position.x;
  const double dy = position.y - r.position.y;
  const double dh = PlayerWrap(orientation.y - r.orientation.y);
  const double dp = PlayerWrap(L - r.orientation.x);
  const double dvx = velocity.x - r.velocity.x;
  const double dvy = velocity.y - r.velocity.y;
  // Turns the gap into the reported motion's own frame. With heading 0 and the player 100 units
  // toward -y, atan2 gives -pi/2, b is pi/2, forward is 0 and side is 100, which fits a body y
  // axis that points clockwise from the heading.
  const double b = PlayerWrap(r.orientation.y - std::atan2(dy, dx));
  const double dist = std::sqrt(dx * dx + dy * dy);
  const double forward = dist * std::cos(b);
  const double side = dist * std::sin(b);
  VECTOR4D* history = control.motion_history;

  // Quiet means that velocity, heading and pitch agree. Position is not part of this test and is
  // taken over below when it is near as well.
  if (Within(dvx, 5) && Within(dvy, 5) && Within(dh, 0.001) && Within(dp, 0.001)) {
    if (Inside(dx, 5) && Inside(dy, 5)) {
      r.position = position;
      r.velocity = VECTOR4D(0.0, 0.0, 0.0, 1.0);
    }
    if (Inside(dh, 0.001)) {
      r.orientation.y = orientation.y;
      r.angularVelocity.y = 0.0;
      // Old heading corrections left in the history would start a turn again at the next move.
      for (int i = 0; i < 4; ++i) history[i].z = 0.0;
    }
    if (Inside(dp, 0.001)) {
      r.orientation.x = L;
      r.angularVelocity.x = 0.0;
    }
    // The time is 0 in the first quiet frame after a move and grows from there, so the resting
    // position goes out once.
    if (_quiet_time == 0.0f) PlayerServices().SendObjectPosition(KV_REFERENCE(this));
    _quiet_time = static_cast<float>(_quiet_time + dt);
  } else {
    // The last two corrections are averaged with the new one at double weight, which smooths the
    // speed. Example: 40 and 40 before and 60 now give (80 + 120) / 4 = 50.
    const double sx = history[0].x + history[1].x;
    const double sy = history[0].y + history[1].y;
    const double sh = history[0].z + history[1].z;
    // Fixed gains for frames longer than an eighth of a second; shorter frames scale theirs by the
    // size of the gap.
    double md = 4.0, mh = 3.0, mp = 3.0;
    if (!(dt > 0.125)) {
      mh = ScaleOf(dh);
      mp = ScaleOf(dp);
      md = DistanceScale(dist);
    }
    const double f = md * forward, s = md * side, h = mh * dh, p = mp * dp;
    r.velocity.x = (sx + 2 * f) * 0.25;
    r.velocity.y = (sy + 2 * s) * 0.25;
    r.angularVelocity.y = (sh + 2 * h) * 0.25;
    r.angularVelocity.x = (positionExtra + 2 * p) * 0.25;
    VECTOR4D& entry = history[motion_history_index];
    entry.x = f;
    entry.y = s;
    entry.z = h;
    // Two entries are used in turn, so the next correction overwrites the older one.
    motion_history_index = motion_history_index == 0 ? 1 : 0;
    _quiet_time = 0.0f;
    PlayerServices().SendMoveObject(KV_REFERENCE(this), dt);
  }
  // Integrate leaves a gravity term in acceleration.z when the motion is not at rest; without this
  // line it would go into the next frame's velocity.
  r.acceleration = VECTOR4D(0.0, 0.0, 0.0, 1.0);
  // The reported motion moves on by a quarter of a second at the most. Its correction is made
  // for frames of about an eighth: carried over a whole long frame (a slow machine's, up to the
  // second a frame may take), it overshoots the player's place by as much as it made up, circles
  // it for good, and a player who stopped would never be reported at rest.
  r.PHYSICS::Integrate(std::min(dt, kLongestReportedStep));
}

// Steps the motion, then sets the camera at eye height with a bob of up to 5 units. The camera's
// pitch is the look pitch plus a damped spring that follows half the body's pitch.
void KV_PLAYER::UpdateFirstPersonCamera(double dt) {
  StepMotion(dt);
  const double L = PlayerControl().look_pitch;
  _camera.position = position;
  _camera.position.z = position.z + kEyeHeight - 5.0 * std::sin(_bob_phase - 3.0 * dt);
  // Last frame's look pitch is taken off so that the spring sees its own offset alone, and this
  // frame's is added back. From rest, with a target of 0.1 and dt of 0.1, e is 0.01 and the offset
  // moves by 0.0005.
  const double c = _camera.orientation.x - _last_look_pitch;
  const double v = _camera.pitch_velocity;
  const double target = 0.5 * orientation.x;
  const double e = dt * (target - c - 0.975 * v);
  _camera.orientation.x = c + dt * (v + e / 2) + L;
  _camera.pitch_velocity = v + e;
  _last_look_pitch = static_cast<float>(L);
  _camera.orientation.y = orientation.y;
  _camera.orientation.z = _lean;
}

// The motion is stepped and fitted to the terrain before it is reported, and the camera is then
// placed from the result.
void KV_PLAYER::UpdateThirdPersonCamera(double dt) {
  StepMotion(dt);
  AlignToTerrain(dt);
  if (onGround) UpdateLean();
  ACTOR_BASE* actor_body = GetActor();
  // Lift on a slope: nothing when level, 50 units at a pitch of 60 degrees.
  position.z += 50.0 / std::cos(orientation.x) - 50.0;
  ReportMotion(dt);

  PLAYER_CONTROL& control = PlayerControl();
  double L = std::clamp(control.look_pitch, -kOnFootLookLimit, kOnFootLookLimit);
  // The chest bends with the look before the camera's own, narrower limit applies.
  static constexpr float kChestAxis[3] = {0.0f, 1.0f, 0.0f};
  if (actor_body) actor_body->RotateNode("chest", kChestAxis, -L);
  L = std::clamp(L, -kThirdPersonLookLimit, kThirdPersonLookLimit);
  // Written back, so the narrower limit still holds right after a switch to first person.
  control.look_pitch = L;
  // The camera comes closer as it rises or sinks. At L = 0.3 this is 216, so it stands 484 units
  // behind the player.
  const double k = std::trunc(std::fabs(std::tan(L) * kChaseDistance));
  const double d = kChaseDistance - k;
  _camera.position.x = position.x - d * std::cos(orientation.y);
  _camera.position.y = position.y - d * std::sin(orientation.y);
  double eye = static_cast<float>(position.z + kEyeHeight);
  if (onGround) eye -= 10.0 * std::sin(_bob_phase - 3.0 * dt);
  _camera.position.z = std::max(position.z, eye + kChaseDistance * std::tan(L));
  _camera.position.w = position.w;
  // The camera's height already gives an angle of L, so the wanted pitch is twice L unless the
  // camera is held at position.z: 0.6 for L = 0.3.
  const double desired = std::atan2(_camera.position.z - eye, kChaseDistance) + L;
  // Bounds the change of pitch in one frame, so that the view swings over instead of jumping.
  const double step = 5.0 * player_tuning.pitch * dt;
  _camera.orientation.x += std::clamp(desired - _camera.orientation.x, -step, step);
  _camera.orientation.y = std::atan2(position.y - _camera.position.y, position.x - _camera.position.x);
  _camera.orientation.z = 0.0;
  _camera.orientation.w = 1.0;
  _last_look_pitch = static_cast<float>(L);
}

void KV_PLAYER::UpdateLean() {
  // Turn right or left played as far as the roll goes, fully from 0.4 rad on; level again, the
  // default animation.
  ACTOR_BASE* actor_body = GetActor();
  const double roll = orientation.z;
  if (roll > kLeanRoll || roll < -kLeanRoll) {
    // The flag makes the animation start once, after which the roll sets its phase directly: a
    // roll of 0.2 gives about 0.51.
    if (!_turn_animating && actor_body) actor_body->PlayAnimation(roll > kLeanRoll ? 2 : 1, 1, -1);
    _turn_animating = 1;
    if (actor_body) actor_body->SetAnimationPhase(static_cast<float>(std::min(1.0, std::fabs(roll) * 8.0 / std::numbers::pi)));
  } else if (_turn_animating) {
    _turn_animating = 0;
    if (actor_body) actor_body->PlayAnimation(0, 4, -1);
  } else if (actor_body) {
    actor_body->PlayAnimationIfIdle(0, 4, -1);
  }
}

// Turns keys and pointer into input that UpdateCampCamera applies afterwards. The movement keys
// are read first, because the edge scrolling below adds to the flags they set.
void KV_PLAYER::PollCampInput(double dt) {
  PLAYER_SERVICES& services = PlayerServices();
  if (services.ViewMode() != kCampView) return;
  PollMovementKeys(dt);
  if (services.IsTradeOpen()) return;
  // "Jump" and "NCDown" lift and lower the camera, between the ground plus 500 and 32000.
  auto climb = [&] {
    const double step = 8.0 * static_cast<int16_t>(movement);
    if (services.IsActionKeyDown("Jump")) position.z += step;
    if (services.IsActionKeyDown("NCDown")) position.z -= step;
    KV_CONTEXT* context = GetContext();
    const HEIGHTMAP* ground = context ? context->HeightMap() : nullptr;
    const double floor = (ground ? ground->GetHeight(position.x, position.y) : 0.0) + kCampFloor;
    // The floor is applied first and the ceiling last, so over ground higher than 31500 the
    // ceiling wins.
    position.z = std::max(position.z, floor);
    if (position.z > kCampCeiling) position.z = kCampCeiling;
  };
  PLAYER_CONTROL& control = PlayerControl();

  if (!services.IsJitterListMode()) {
    // Keys alone: looking down steeply enough sees the whole camp without fog.
    climb();
    // The preferred fog mode is asked for once and kept, so that it can be restored after a steep
    // look down has switched the fog off.
    if (!camp_fog_chosen) {
      camp_fog_chosen = true;
      camp_fog_mode = services.PreferredFogMode();
    }
    if (control.look_pitch < kCampFogPitch) {
      services.UpdateFog(camp_fog_mode, 0.0f);
      services.ApplyFrustum();
    } else {
      services.UpdateFog(0, 0.0f);
      services.SetFarClipping(kCampFarClipping);
    }
    return;
  }

  // The pointer: edge scrolling, and mouse look while "MouseLook" or a look key is held.
  int32_t x = 0, y = 0;
  services.GetPointer(x, y);
  // -1 in both marks a pointer not read yet; without this the first frame would see a jump from
  // there to the real place.
  if (_last_mouse_x == -1 && _last_mouse_y == -1) {
    _last_mouse_x = x;
    _last_mouse_y = y;
  }
  double scale_x = 1.0, scale_y = 1.0;
  services.GetScreenScale(scale_x, scale_y);
  // Old minus new: a pointer moving right or down gives negative values.
  const float dx = static_cast<float>((_last_mouse_x - x) * scale_x);
  float dy = static_cast<float>((_last_mouse_y - y) * scale_y);
  _last_mouse_x = x;
  _last_mouse_y = y;
  int32_t screen[4];
  services.GetScreenRect(screen);
  const int32_t left = screen[0], width = screen[2];

  const bool up = services.IsActionKeyDown("LookUp");
  const bool down = services.IsActionKeyDown("LookDown");
  const bool mouse_look = services.IsActionKeyDown("MouseLook");
  climb();
  bool look = false;
  if (up && !down) {
    look = true;
    dy += 12.0f;
  } else if (down && !up) {
    look = true;
    dy -= 12.0f;
  } else {
    acceleration.z = 0.0;
  }

  // With no look held, the mode saved when looking began is put back once, and the pointer scrolls
  // the view at the screen's edges.
  if (!mouse_look && !look) {
    if (_mouse_look_active) {
      control.command_mode = camp_look_saved_mode;
      _mouse_look_active = 0;
    }
    // One edge at a time: right, left, bottom, top.
    if (x > left + width - 2) _strafe_right = 1;
    else if (x < left + 1) _strafe_left = 1;
    else if (y > 478) _move_backward = 1;
    else if (y < 1) _move_forward = 1;
    return;
  }
  // The first frame of looking saves the mode and goes no further, so the pointer's motion up to
  // then does not tilt the view.
  if (!_mouse_look_active) {
    _mouse_look_active = 1;
    camp_look_saved_mode = control.command_mode;
    control.command_mode = COMMAND_MODE_CAMP_LOOK;
    return;
  }
  // At an edge the pointer can move no farther, so the tilt goes on at 0.05 per call; a faster
  // rate already reached in that direction is kept.
  if (y > 478) {
    if (-kCampPitchEdgeRate < camp_pitch_rate && camp_pitch_rate <= 0.0f) camp_pitch_rate = -kCampPitchEdgeRate;
  } else if (y < 1) {
    if (0.0f <= camp_pitch_rate && camp_pitch_rate < kCampPitchEdgeRate) camp_pitch_rate = kCampPitchEdgeRate;
  } else {
    camp_pitch_rate = static_cast<float>(dy * dt * 0.02);
  }
  const float before = _camp_pitch;
  _camp_pitch = std::clamp(_camp_pitch - camp_pitch_rate, kCampPitchLow, kCampPitchHigh);
  _camp_height = static_cast<float>(std::tan(_camp_pitch) * camp_view_distance);
  // At a distance of 16000 the ceiling of 32000 is met at a tangent of 2, about 1.107 radians.
  // Past it the pitch goes back to its last value.
  if (_camp_height > kCampCeiling) {
    _camp_pitch = before;
    _camp_height = static_cast<float>(kCampCeiling);
  }
  if (mouse_look) _camp_turn_input = dx;
}

// Works out the camp camera's next place from the movement flags and the look input. The position
// is returned and not stored, but heading, turn rate and acceleration do advance, so a second call
// in one frame would turn the camera twice.
LIMITED_POSITION KV_PLAYER::PredictCampCamera(double dt) {
  const double L = PlayerControl().look_pitch;
  // Height speeds up scrolling twice, through s and through hf. At 10000 high with a scroll speed
  // of 1, s is 800 and level forward motion comes to 10000 * 800 / 1800, about 4444.
  const double hf = std::max(position.z, 4000.0);
  const double s = std::max(position.z * 0.05, 800.0) * player_tuning.camp_scroll_speed;
  double forward = 0, climb = 0, side = 0;
  if (_move_forward) {
    // Forward follows the line of sight: the steeper the look down, the more of the speed goes
    // into losing height.
    forward = s * std::cos(L);
    climb = -s * std::sin(L);
  } else if (_move_backward) {
    forward = -s * std::cos(L);
    climb = s * std::sin(L);
  }
  if (_strafe_right) {
    side = s * player_tuning.slide_ratio;
  } else if (_strafe_left) {
    side = -s * player_tuning.slide_ratio;
  }
  if (_mouse_look_active) {
    // Mouse look turns the camera by the pointer's motion, or steadily against a side edge.
    int32_t x = 0, y = 0, screen[4];
    PLAYER_SERVICES& services = PlayerServices();
    services.GetPointer(x, y);
    services.GetScreenRect(screen);
    if (x > screen[0] + screen[2] - 2) {
      // The pointer's differences are old minus new, so the right edge takes the negative rate.
      if (-kCampTurnEdgeRate < camp_turn_rate && camp_turn_rate <= 0.0f) camp_turn_rate = -kCampTurnEdgeRate;
    } else if (x < screen[0] + 2) {
      if (0.0f <= camp_turn_rate && camp_turn_rate < kCampTurnEdgeRate) camp_turn_rate = kCampTurnEdgeRate;
    } else {
      camp_turn_rate = _camp_turn_input;
    }
    orientation.y += camp_turn_rate * dt / 15;
  } else {
    angularAcceleration.y = _turn_left ? 8 * std::numbers::pi : _turn_right ? -8 * std::numbers::pi : 0.0;
  }
  // With no turn rate yet, a held turn key gives 8 pi * 0.1, about 2.51 radians per second
  // squared.
  angularAcceleration.y = (angularAcceleration.y + player_tuning.terrain_friction_orthogonal * angularVelocity.y) * 0.1;
  forward = hf * forward / 1800;
  side = hf * side / 900;
  climb = 3 * climb;
  onGround = 1;
  acceleration.x = forward;
  acceleration.y = side;
  acceleration.z = climb;
  // Uses the turn rate from before this step plus half the acceleration, so it has to come before
  // the rate is advanced.
  orientation.y = PlayerWrap(orientation.y + dt * (angularVelocity.y + dt * angularAcceleration.y / 2));
  angularVelocity.y = PlayerWrap(angularVelocity.y + dt * angularAcceleration.y);
  cosHeading = std::cos(orientation.y);
  sinHeading = std::sin(orientation.y);
  const double h = orientation.y;
  VECTOR4D next = position;
  // Same axes as UpdateDerived: side points clockwise from the heading, hence the minus sign in y.
  next.x += dt * (std::sin(h) * side + std::cos(h) * forward) / 2;
  next.y += dt * (std::sin(h) * forward - std::cos(h) * side) / 2;
  next.z += dt * climb;
  // The margin holds the camera within 55000 of the centre in x and y.
  return LimitPosition(next, kCampMargin);
}

void KV_PLAYER::UpdateCampCamera(double dt) {
  position = PredictCampCamera(dt).position;
  if (_camp_pitch == kCampPitchUnset) {
    _camp_pitch = 1.301f;
    _camp_height = static_cast<float>(position.z);
  }
  const double L = PlayerControl().look_pitch;
  _camera.position = position;
  _camera.orientation = VECTOR4D(L, orientation.y, 0.0, 1.0);
  orientation.x = L;
}

// Watches the region's store when the player acts as its owner, otherwise the player's own.
// Regions with a tag other than 0 or a number above kLastCamp give no warnings.
void KV_PLAYER::WarnLowTransium() {
  KV_CONTEXT* context = GetContext();
  auto* region = context ? dynamic_cast<KV_REGION*>(context->CurrentRegion().Get()) : nullptr;
  const bool operates = region && region->GetActingOwnerId() == GetId();
  const uint32_t t = operates ? region->stored_transium : _transium;
  bool apply = region && region->GetId().GetTag() == 0 && region->GetId().number <= kLastCamp;
  if (apply && operates) {
    auto* center = dynamic_cast<KV_JITTER*>(region->FindObjectOfType(OBJECT_TYPE_BUILDING).Get());
    // An owner whose building is missing, unresolved or still under construction is not warned.
    apply = center && center->GetState() == kResolved && center->buildTimer <= 0.0f;
  }
  if (!apply) {
    // Zeroed, so that the next time warnings apply they need not wait out the five minutes since
    // an earlier one.
    _low_warning_time = _depleted_warning_time = 0;
    return;
  }
  PLAYER_SERVICES& services = PlayerServices();
  const uint64_t now = services.NowMicroseconds();
  // The first test guards the unsigned subtraction. A time of 0 counts as old once the clock
  // itself has passed five minutes.
  auto older = [now](uint64_t when) { return now > when && now - when > kWarningRepeat; };
  if (t >= 600) {
    // A refilled store does not wipe a recent warning, so an amount going up and down around 600
    // does not repeat it.
    if (_low_warning_time != 0 && older(_low_warning_time)) _low_warning_time = 0;
    if (_depleted_warning_time != 0 && older(_depleted_warning_time)) _depleted_warning_time = 0;
  } else if (t > 50) {
    if (older(_low_warning_time)) {
      services.Warn("comp_19", 2, "Transium reserves low.\n");
      _low_warning_time = now;
    }
  } else if (older(_depleted_warning_time)) {
    services.Warn("comp_20", 1, "Transium reserves depleted.\n");
    // Both times are set, so that a small gain, say from 50 to 60, does not bring the low warning
    // right after this one.
    _low_warning_time = _depleted_warning_time = now;
  }
}
