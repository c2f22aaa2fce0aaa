#pragma once
// The client's services to the local player: the "custom" key map, the trade window, the region
// link's jump and motion messages, the display's field of view and the game-play screen's
// warnings. Installed once with the simulation and removed at shutdown.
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
  bool PointerSegment(float start[3], float end[3]) override;
  KV_BUILDING* ResolvedBuildProxy() override;
  void DrawPlacementBox(KV_JITTER& object, const float colour[3]) override;
};

void KV_InstallPlayerServices();
void KV_RemovePlayerServices();
