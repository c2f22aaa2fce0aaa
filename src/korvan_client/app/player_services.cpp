/*
 * Answers the local player's questions and carries out its requests by passing them on to the key
 * maps, the simulation, the display and the simulation's hooks. One object without state of its
 * own serves the whole process, and installing it hands its address to the player code. The
 * gameplay and shell hooks are used without a null check, so they must be connected before a
 * service that needs them is called. The edge sound is the one service that hands out a new
 * object.
 */
#include "korvan_client/app/player_services.h"

#include <memory>

#include "gui/gui_state.h"
#include "gui/key_map.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/simulation/simulation_hooks.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/sound/sound_object.h"
#include "korvan_scene/display.h"
#include "korvan_shared/building.h"
#include "platform/clock.h"
#include "shared_datatype/packet.h"

bool KV_CLIENT_PLAYER_SERVICES::HasKeyMap() { return FindKeyMap("custom") != nullptr; }

// The map is looked up on each call, so one created later is found without a new installation.
// Until a "custom" map exists, every action counts as not pressed.
bool KV_CLIENT_PLAYER_SERVICES::IsActionKeyDown(const char* action) {
  const KEY_MAP* custom = FindKeyMap("custom");
  return custom && custom->IsActionKeyDown(action);
}

bool KV_CLIENT_PLAYER_SERVICES::IsTradeOpen() {
  GAMEPLAY_HOOKS* gameplay = SimulationHooks().gameplay;
  // The trade session is asked about only once the game-play state is known to exist.
  return gameplay->GamePlayStateExists() && gameplay->IsTradeSessionOpen();
}

void KV_CLIENT_PLAYER_SERVICES::SendJump() {
  REF_HANDLE<PACKET> jump(new PACKET);
  jump->PutByte(KORVAN_MESSAGE_TYPE_JUMP);
  SIMULATION::SendToRegion(*jump);
}

void KV_CLIENT_PLAYER_SERVICES::SendObjectPosition(const KV_REFERENCE& player) {
  SIMULATION::SendObjectPosition(player);
}

void KV_CLIENT_PLAYER_SERVICES::SendMoveObject(const KV_REFERENCE& player, double seconds) {
  SIMULATION::SendMoveObject(player, seconds);
}

void KV_CLIENT_PLAYER_SERVICES::SetFieldOfView(float radians) { DISPLAY::SetFieldOfView(radians); }

void KV_CLIENT_PLAYER_SERVICES::Warn(const std::string& voice, int priority, const std::string& text) {
  SIMULATION_HOOKS& hooks = SimulationHooks();
  hooks.shell->PlayVoiceOver(voice, priority);
  hooks.gameplay->PrintGameMessage(text, 1);
}

uint64_t KV_CLIENT_PLAYER_SERVICES::NowMicroseconds() { return static_cast<uint64_t>(platform::monotonic_us()); }

// -1 stands for no game-play state, so a caller must test for it before using the result as a view
// mode.
int32_t KV_CLIENT_PLAYER_SERVICES::ViewMode() {
  return SimulationHooks().gameplay->GamePlayStateExists() ? current_view_mode : -1;
}

// The camp view takes the pointer while the game-play state's view takes 3D input.
bool KV_CLIENT_PLAYER_SERVICES::IsJitterListMode() { return IsPlayfieldInputOn(); }

void KV_CLIENT_PLAYER_SERVICES::GetPointer(int32_t& x, int32_t& y) {
  const POINT pointer = GuiPointerPosition();
  x = pointer.x;
  y = pointer.y;
}

void KV_CLIENT_PLAYER_SERVICES::GetScreenScale(double& sx, double& sy) { GuiGetScreenScale(&sx, &sy); }

int32_t KV_CLIENT_PLAYER_SERVICES::PreferredFogMode() { return DISPLAY::GetSettings().FogMode(); }
void KV_CLIENT_PLAYER_SERVICES::UpdateFog(int32_t mode, float end) { DISPLAY::UpdateFog(mode, end); }
void KV_CLIENT_PLAYER_SERVICES::ApplyFrustum() { DISPLAY::ApplyFrustum(); }
void KV_CLIENT_PLAYER_SERVICES::SetFarClipping(float distance) { DISPLAY::SetFarClipping(distance); }
// On false, without a camera, start and end are left as the caller had them and must not be read
// as a segment.
bool KV_CLIENT_PLAYER_SERVICES::PointerSegment(float start[3], float end[3]) {
  if (!DISPLAY::GetCamera()) return false;
  PointerWorldSegment(start, end);
  return true;
}

KV_BUILDING* KV_CLIENT_PLAYER_SERVICES::ResolvedBuildProxy() {
  // The cast gives null both when there is no resolved object and when the object is not a
  // building, so callers need only one check.
  return dynamic_cast<KV_BUILDING*>(Resolved(SIMULATION::build_proxy));
}

KV_BUILDING* KV_CLIENT_PLAYER_SERVICES::ResolvedRelocatedBuilding() {
  return dynamic_cast<KV_BUILDING*>(Resolved(SIMULATION::relocation_proxy));
}

void KV_CLIENT_PLAYER_SERVICES::DrawPlacementBox(KV_JITTER& object, const float colour[3]) {
  SimulationHooks().gameplay->DrawPlacementBox(KV_REFERENCE(&object), colour);
}

namespace {

// The world-edge sound over a positional sound object of the sound manager.
class EDGE_SOUND : public PLAYER_SOUND {
 public:
  // Takes ownership of the sound, which must not be null: the other methods use it unchecked.
  explicit EDGE_SOUND(SoundObject* sound) : sound_(sound) {}
  // This body runs before the unique_ptr deletes the sound, so playback is stopped and the sample
  // released while the object still exists.
  ~EDGE_SOUND() override {
    sound_->StopNow();
    sound_->ReleaseSample();
  }
  EDGE_SOUND(const EDGE_SOUND&) = delete;
  EDGE_SOUND& operator=(const EDGE_SOUND&) = delete;
  bool IsPlaying() override { return sound_->IsPlaying(); }
  void Stop() override { sound_->Stop(); }
  // The caller's value is ignored, and the sound object is given 0 each time.
  void Update(double) override { sound_->Update(0); }
  void Start(const VECTOR4D& position, float volume) override {
    // Loop count, position and volume are set before Start, so the sound does not begin with the
    // values of an earlier run.
    sound_->SetLoopCount(0);
    sound_->SetPosition(position);
    sound_->SetVolume(volume);
    sound_->Start(true);
  }
  void SetVolume(float volume) override { sound_->SetVolume(volume); }

 private:
  std::unique_ptr<SoundObject> sound_;
};

// Has static storage, so the address given to SetPlayerServices stays valid until the process ends
// and nobody deletes it.
KV_CLIENT_PLAYER_SERVICES client_player_services;

}  // namespace

PLAYER_SOUND* KV_CLIENT_PLAYER_SERVICES::LoadEdgeSound() {
  SoundObject* sound = GlobalSoundManager ? GlobalSoundManager->LoadEffect(kEdgeSoundEffect) : nullptr;
  // No pointer to the new wrapper is kept here, so the receiver has to delete it, which also stops
  // the sound.
  return sound ? new EDGE_SOUND(sound) : nullptr;
}

void KV_InstallPlayerServices() { SetPlayerServices(&client_player_services); }
void KV_RemovePlayerServices() { SetPlayerServices(nullptr); }
