#pragma once
// WorldView: the world map window of the nerve-center map views. A panel right of the 3D view
// with the map tools, the selected camp's data and the player's camp marks; it owns the map level
// view behind it (the globe at the quadrant level, the terrain map at the sector and camp levels),
// keeps the selection (quadrant, sector, camp), asks the world-map cache for data and sends the
// player's map requests (stake claim, teleport, find camp, player information).
//
// World coordinates: 40 by 10 quadrants, 5 by 5 sectors in each, 10 by 10 camps in each sector,
// every column and row counted from 1. The first region of a quadrant (sector and camp (1,1))
// stands for the quadrant in the cache's requests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gui/container_widget.h"
#include "gui/event_timer.h"
#include "korvan_client/ui/listener_face.h"
#include "korvan_client/simulation/wire/packet_fields.h"
#include "korvan_shared/region_number.h"
#include "shared_kernel/ref_counted.h"

class BitmapButton;
class CampMarksList;
class CRendererPixelMap;
class GlobeView;
class KorvanGuiButton;
class KorvanGuiCampMark;
class TerrainMapView;

// The map's event codes besides the cache's: a selection reported by a map level view (the value
// points at the new column/row pair), a double click on it, and the level change sent to the
// window's listener (value: the new level).
constexpr uint32_t kEventQuad = GuiFourCC("quad");
constexpr uint32_t kEventSect = GuiFourCC("sect");
constexpr uint32_t kEventCamp = GuiFourCC("camp");
constexpr uint32_t kEventZoom = GuiFourCC("zoom");
constexpr uint32_t kEventWorldZoom = GuiFourCC("wZom");

// A map level view's double click, passed to its listener as 'zoom' with the click's position,
// flags, tick and value.
void SendZoom(WIDGET* view, const WIDGET_EVENT& click);

// The first region of a quadrant: its sector (1,1), camp (1,1).
uint32_t QuadrantFirstRegion(REGION_PAIR quadrant);
// The quadrant's number, 1..400 (what the cache's open flags and shares are kept by).
int32_t QuadrantNumber(REGION_PAIR quadrant);
// The find-camp text as a decimal integer: optional leading blanks and a sign, then digits; 0
// when there are none.
int32_t FindCampNumber(const char* text);

class WorldView : public CONTAINER_WIDGET {
 public:
  // The children's command values.
  enum : intptr_t {
    kCampMarkHandle = 1,
    kZoomOut = 2,
    kZoomIn = 3,
    kStakeClaim = 4,
    kTeleport = 5,
    kDisplayCampData = 7,
    kDisplayTeleportData = 8,
    kStatisticsTimer = 9,
    kFindCamp = 10,
    kPlayerInfo = 11,
  };
  static constexpr int32_t kHandleTop = 206;
  static constexpr int32_t kHandleBottom = 314;
  static constexpr int64_t kDefaultStatisticsInterval = 180000000;
  // The toolkit's double-click interval while the map is shown, and after it was hidden.
  static constexpr uint32_t kShownDoubleClick = 100;
  static constexpr uint32_t kHiddenDoubleClick = 20;

  // owner: the game-play screen window, which also owns the map level views.
  WorldView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // The map level view and the timer go; the camp marks list saves the marks as it goes.
  ~WorldView() override;

  // A map view was entered: shown, the level restored without notification.
  void Refresh();
  // A map view was left for another mode: hidden, the map level view destroyed.
  void Hide();
  // The quadrant view's frame: the globe turns and is drawn.
  void DrawGlobe();
  // Quadrant, sector, camp, quadrant again; each with notification.
  void CycleLevel();
  // Selects the camp and shows its teleport data at the camp level.
  void ShowCamp(uint32_t region);
  // A new camp mark at the top of the list, or at its bottom with `below` (CampMarksList::Add).
  void AddCampMark(uint32_t camp, uint32_t region, const char* name, uint32_t corporation, bool below = false);
  // The next statistics timer made runs every `seconds`; the timer is armed.
  void SetStatisticsInterval(uint32_t seconds);
  // The manager reports a region became locked: the quadrant's data is asked for again.
  void RequestQuadrantUpdate();
  // The manager answered the stake claim.
  void OnStakeClaimResult();
  // The teleport lock or a lost connection: the teleport information box goes.
  void CloseTeleportInfo();
  // The box listing what a teleport carries along, with the paddock's count and bulk; only over a
  // resolved camp whose nerve center is linked.
  void BuildTeleportInfo();
  // Level 0 quadrant (globe), 1 sector, 2 camp; deeper levels refused on a closed quadrant.
  void SetLevel(int32_t level, bool notify);
  // false camp data, true teleport data; only at the camp level.
  void SetDataMode(bool teleport_data);

  void Draw(DRAW_PORT* port, RECT rect) override;

  // The notifications of the children, the map level view, the timer and the cache.
  int32_t OnListenerEvent(WIDGET_EVENT* event);
  EVENT_HANDLER* ListenerFace() { return &listener_face_; }

  // --- state, read by the panel drawing, the camp marks and the tests ---
  int32_t GetLevel() const { return level_; }
  REGION_PAIR GetQuadrant() const { return quadrant_; }
  REGION_PAIR GetSector() const { return sector_; }
  REGION_PAIR GetCamp() const { return camp_; }
  uint32_t SelectedRegion() const;
  const std::optional<REGION_RECORD>& GetRecord() const { return record_; }
  bool GetDataMode() const { return data_mode_; }
  bool IsReloadPending() const { return reload_quadrant_; }
  bool IsStatisticsPending() const { return statistics_pending_; }
  int64_t GetStatisticsInterval() const { return statistics_interval_; }
  EVENT_TIMER* GetStatisticsTimer() const { return statistics_timer_.Get(); }
  bool IsClaimPending() const { return claim_pending_; }
  int32_t GetRoversInPaddock() const { return rovers_in_paddock_; }
  WIDGET* GetTeleportInfo() const { return teleport_info_; }
  char* FindCampText() { return find_camp_text_; }
  char* PlayerInfoText() { return player_info_text_; }
  WIDGET* GetButton(intptr_t value) const;
  KorvanGuiCampMark* GetCampMarkHandle() const { return handle_; }
  CampMarksList* GetCampMarks() const { return camp_marks_; }
  GlobeView* GetGlobeView() const { return globe_view_; }
  TerrainMapView* GetTerrainView() const { return terrain_view_; }

  // The level text of the panel: the quadrant's name at level 0, "Sector%03d-%02d" at level 1,
  // nothing at level 2.
  std::string LevelText() const;
  // The rows of the camp data ("Camp%d", "OPEN"/"LOCKED", owner, "%d Day%s").
  static std::string AgeText(uint32_t age);
  // The teleport cost shown: the current region's distance cost as an unsigned 16-bit number.
  static uint16_t ShownTeleportCost(int32_t cost) { return static_cast<uint16_t>(cost); }
  int32_t TransportBulk() const;
  int32_t TeleportCost() const;

 private:
  void OnCommand(WIDGET_EVENT* event);
  void ArmStatisticsTimer();
  void ReleaseStatisticsTimer();
  void DestroyGlobe();
  void DestroyTerrainView();
  // Lays the camp area out for the handle's top.
  void LayoutCampArea(int32_t top);
  void RequestQuadrant(bool force);
  void StakeClaim();
  void FindCamp();
  void PlayerInfo();
  void PlayClick();

  LISTENER_FACE<WorldView> listener_face_{this};
  int32_t level_ = -1;
  REGION_PAIR quadrant_{1, 1};
  REGION_PAIR sector_{1, 1};
  REGION_PAIR camp_{1, 1};
  std::optional<REGION_RECORD> record_;
  int32_t rovers_in_paddock_ = 0;
  bool reload_quadrant_ = false;
  bool data_mode_ = false;
  bool statistics_pending_ = false;
  int64_t statistics_interval_ = kDefaultStatisticsInterval;
  char find_camp_text_[22] = {};
  char player_info_text_[22] = {};
  std::unique_ptr<CRendererPixelMap> background_art_, zoom_art_, stake_art_, teleport_art_, teleport_info_art_,
      header_art_, teleport_group_art_, data_info_art_, input_art_, comm_art_, world_icon_, quadrant_icon_,
      sector_icon_;
  KorvanGuiButton* find_camp_box_ = nullptr;
  KorvanGuiButton* player_info_box_ = nullptr;
  KorvanGuiCampMark* handle_ = nullptr;
  CampMarksList* camp_marks_ = nullptr;
  BitmapButton* zoom_out_ = nullptr;
  BitmapButton* zoom_in_ = nullptr;
  BitmapButton* display_camp_data_ = nullptr;
  BitmapButton* display_teleport_data_ = nullptr;
  BitmapButton* stake_claim_ = nullptr;
  BitmapButton* teleport_ = nullptr;
  GlobeView* globe_view_ = nullptr;
  TerrainMapView* terrain_view_ = nullptr;
  WIDGET* teleport_info_ = nullptr;
  REF_HANDLE<EVENT_TIMER> statistics_timer_;
  bool claim_pending_ = false;
};

// The paddock bulk: what the rovers listed in the teleport information box add to a load.
extern int32_t paddock_bulk;
