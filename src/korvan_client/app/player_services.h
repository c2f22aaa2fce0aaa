#pragma once
// The client's services to the local player: the "custom" key map, the trade window, the region
// link's jump and motion messages, the display's field of view, fog and clipping, the pointer,
// and the game-play screen's view mode and warnings. Installed once with the simulation and removed at shutdown.
#include "korvan_shared/player_control.h"

class KV_CLIENT_PLAYER_SERVICES : public PLAYER_SERVICES {
 public:
  bool HasKeyMap() override;
  bool IsActionKeyDown(const char* action) override;
  bool IsTradeOpen() override;
  void SendJump() override;
  void SendObjectPosition(const KV_REFERENCE& player) override;
  void SendMoveObject(const KV_REFERENCE& player, double seconds) override;
  void SetFieldOfView(float radians) override;
  void Warn(const std::string& voice, int priority, const std::string& text) override;
  uint64_t NowMicroseconds() override;
  int32_t ViewMode() override;
  bool IsJitterListMode() override;
  void GetPointer(int32_t& x, int32_t& y) override;
  void GetScreenScale(double& sx, double& sy) override;
  int32_t PreferredFogMode() override;
  void UpdateFog(int32_t mode, float end) override;
  void ApplyFrustum() override;
  void SetFarClipping(float distance) override;
  bool PointerSegment(float start[3], float end[3]) override;
  KV_BUILDING* ResolvedBuildProxy() override;
  KV_BUILDING* ResolvedRelocatedBuilding() override;
  void DrawPlacementBox(KV_JITTER& object, const float colour[3]) override;
  // Sound effect 50 from the sound manager; null without the manager or the sample.
  PLAYER_SOUND* LoadEdgeSound() override;
  static constexpr int kEdgeSoundEffect = 50;
};

void KV_InstallPlayerServices();
void KV_RemovePlayerServices();
