#pragma once
// What the local player's input shares with the simulation and the game-play screens, and what it
// asks of the client. The state lives here, below both; the simulation's own names refer to it.
// The client installs its PLAYER_SERVICES at start-up; until then the base answers neutrally
// (no key map, no trade, nothing sent).
#include <cstdint>
#include <string>

#include "shared_kernel/vector4d.h"

class KV_BUILDING;
class KV_JITTER;
class KV_REFERENCE;

// The command modes the player's update dispatches on.
enum : int32_t {
  COMMAND_MODE_ON_FOOT = 0,
  COMMAND_MODE_CAMP = 1,
  COMMAND_MODE_PLACING = 2,
  COMMAND_MODE_ORDER = 3,
  COMMAND_MODE_CAMP_LOOK = 5,
  COMMAND_MODE_INVENTORY = 6,
  COMMAND_MODE_CAMP_INVENTORY = 7,
};

// A looping positional sound the local player owns (the world-edge warning); the client's sound
// system makes it. Deleting it stops it at once and lets its sample go.
class PLAYER_SOUND {
 public:
  virtual ~PLAYER_SOUND() = default;
  virtual bool IsPlaying() = 0;
  // Ends the sound after its current loop.
  virtual void Stop() = 0;
  // The sound's per-frame update.
  virtual void Update(double seconds) = 0;
  // Plays it endlessly at the position with the volume (0 to 127).
  virtual void Start(const VECTOR4D& position, float volume) = 0;
  virtual void SetVolume(float volume) = 0;
};

struct PLAYER_CONTROL {
  int32_t command_mode = COMMAND_MODE_ON_FOOT;
  int32_t saved_command_mode = COMMAND_MODE_ON_FOOT;
  // 0 first person, 1 third person.
  uint8_t view_toggle = 0;
  // Radians; negative looks up.
  double look_pitch = 0.0;
  // Seconds until the player may ask to jump again, and the cooldown a request starts.
  float jump_cooldown = 0.0f;
  float jump_time = 0.0f;
  // The motion corrections last sent: x forward, y side, z heading change.
  VECTOR4D motion_history[8] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1},
                                {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
};
PLAYER_CONTROL& PlayerControl();

class PLAYER_SERVICES {
 public:
  virtual ~PLAYER_SERVICES() = default;
  // Whether the key map "custom" exists, and whether a key bound to the action is held in it.
  virtual bool HasKeyMap() { return false; }
  virtual bool IsActionKeyDown(const char* /*action*/) { return false; }
  virtual bool IsTradeOpen() { return false; }
  // Region message 54, the type byte alone.
  virtual void SendJump() {}
  // Region messages 4 and 5 of the local player.
  virtual void SendObjectPosition(const KV_REFERENCE& /*player*/) {}
  virtual void SendMoveObject(const KV_REFERENCE& /*player*/, double /*seconds*/) {}
  // The display's field of view, radians.
  virtual void SetFieldOfView(float /*radians*/) {}
  // A spoken warning and its line in the game-play message window.
  virtual void Warn(const std::string& /*voice*/, int /*priority*/, const std::string& /*text*/) {}
  // The microsecond clock of the transium warnings.
  virtual uint64_t NowMicroseconds() { return 0; }
  // The game-play screen's view mode (201 the camp view); -1 without the screen.
  virtual int32_t ViewMode() { return -1; }
  // Whether the camp view takes the pointer: edge scrolling and mouse look instead of the keys
  // alone.
  virtual bool IsJitterListMode() { return false; }
  // The pointer, and the screen as left, top, width, height, in interface units.
  virtual void GetPointer(int32_t& x, int32_t& y) { x = y = 0; }
  virtual void GetScreenRect(int32_t rect[4]) {
    rect[0] = rect[1] = 0;
    rect[2] = 640;
    rect[3] = 480;
  }
  // The screen's pixels per interface unit, across and down: mouse look turns by the pointer's
  // motion in the screen's pixels, so the same motion of the mouse turns the view as far at any
  // screen size.
  virtual void GetScreenScale(double& sx, double& sy) { sx = sy = 1.0; }
  // The display's fog mode by its preference (1 or 2), its fog, projection and far clipping.
  virtual int32_t PreferredFogMode() { return 2; }
  virtual void UpdateFog(int32_t /*mode*/, float /*end*/) {}
  virtual void ApplyFrustum() {}
  virtual void SetFarClipping(float /*distance*/) {}
  // The world segment under the pointer, from the camera to the far plane; false without a view.
  virtual bool PointerSegment(float /*start*/[3], float /*end*/[3]) { return false; }
  // The building being placed, while a placement is under way.
  virtual KV_BUILDING* ResolvedBuildProxy() { return nullptr; }
  // The placed building being moved, while a relocation is under way.
  virtual KV_BUILDING* ResolvedRelocatedBuilding() { return nullptr; }
  // The placement box of the object in a colour (red, green, blue), drawn with this frame.
  virtual void DrawPlacementBox(KV_JITTER& /*object*/, const float /*colour*/[3]) {}
  // The world-edge warning sound (sound effect 50), owned by the caller; null when it cannot be
  // loaded.
  virtual PLAYER_SOUND* LoadEdgeSound() { return nullptr; }
};
PLAYER_SERVICES& PlayerServices();
// Installs the client's services; null puts the neutral base back.
void SetPlayerServices(PLAYER_SERVICES* services);
