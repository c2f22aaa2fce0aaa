/*
 * Runs the world map window: it keeps the chosen quadrant, sector, camp and zoom level and shows
 * the view and buttons that fit them. SetLevel puts a globe on the screen at level 0 and a terrain
 * map at levels 1 and 2. Events come in through OnListenerEvent: position changes from the map
 * views, records and region lists from WORLD_DATA, and button presses, which go on to OnCommand. A
 * record event fills or empties record_, and SetDataMode turns that into the choice between
 * claiming, showing camp data and teleporting. Hide deletes the map views, and Refresh builds them
 * again for the level that was kept.
 */
#include "korvan_client/worldmap/world_view.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/buttons.h"
#include "gui/gui_state.h"
#include "gui/gui_style.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/ui/art_caches.h"
#include "korvan_client/worldmap/camp_marks.h"
#include "korvan_client/worldmap/globe_view.h"
#include "korvan_client/ui/korvangui.h"
#include "korvan_client/simulation/wire/message_types.h"
#include "korvan_client/objects/object_list.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/sound/sound_manager.h"
#include "korvan_client/worldmap/terrain_map_view.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/simulation/links/world_data.h"
#include "gui/renderer_draw_port.h"
#include "gui/pixel_map.h"
#include "korvan_shared/avatar.h"
#include "korvan_shared/building.h"
#include "korvan_shared/region.h"
#include "shared_datatype/packet.h"
#include "shared_kernel/kernel.h"

// Total bulk of the units in the paddock: BuildTeleportInfo sums it up and TransportBulk reads it.
int32_t paddock_bulk = 0;

namespace {

// The marks list keeps this lower edge wherever the handle stands, so moving the handle changes
// the list's height.
constexpr int32_t kMarksListBottom = 324;

// The five points are corners within the shared art, handed to BitmapButton in its own order. The
// value is what OnCommand later switches on, and the events go to the view's listener face.
BitmapButton* MakeButton(WorldView* view, const RECT& frame, CRendererPixelMap* art, const POINT (&source)[5],
                         const char* hint, intptr_t value) {
  return new BitmapButton(view, frame, art, source[0], source[1], source[2], source[3], source[4], hint,
                          view->ListenerFace(), value);
}

void SendToManager(REF_HANDLE<PACKET> packet) {
  // Without a manager the packet is dropped, and the caller is not told.
  if (!SIMULATION::manager) return;
  packet->FinishMessage();
  SIMULATION::manager->Send(packet);
}

}  // namespace

// The quadrant's first camp stands for the whole quadrant in requests, and OnListenerEvent
// compares a region list's value with the same number.
uint32_t QuadrantFirstRegion(REGION_PAIR quadrant) {
  return static_cast<uint32_t>(MakeRegionNumber(quadrant, REGION_PAIR{1, 1}, REGION_PAIR{1, 1}));
}

// Passes a click on as a zoom request, keeping its other fields. The qualified call goes past the
// view's own HandleEvent override, which would take the event as one of its own.
void SendZoom(WIDGET* view, const WIDGET_EVENT& click) {
  WIDGET_EVENT zoom = click;
  zoom.code = kEventZoom;
  zoom.source = view;
  view->EVENT_HANDLER::HandleEvent(&zoom);
}

int32_t QuadrantNumber(REGION_PAIR quadrant) { return SectorIndex(quadrant); }

// Reads a leading number as atoi does: " -42x" gives -42, and text without a leading number gives
// 0, which FindCamp takes as nothing to look for.
int32_t FindCampNumber(const char* text) {
  // atoi's reading, without its overflow: more digits than an int holds saturate.
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*text))) {
    value = value * 10 + (*text++ - '0');
    // Limiting the value after each digit keeps the next step within 64 bits: 3000000000 becomes
    // 2147483647, and further digits leave it there.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Loads data and art, then creates the controls and sends the first requests. No map view exists
// yet: Refresh creates it through SetLevel.
WorldView::WorldView(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value)
    : CONTAINER_WIDGET(owner, frame, listener, value) {
  WORLD_DATA::Init();
  LoadCorpIcons();
  AcquirePdaArt();
  background_art_.reset(LoadInterfaceArt("art\\pda_rt.BMP"));
  zoom_art_.reset(LoadInterfaceArt("art\\zoom_tool.bmp"));
  stake_art_.reset(LoadInterfaceArt("art\\stake_claim.bmp"));
  teleport_art_.reset(LoadInterfaceArt("art\\teleport.bmp"));
  teleport_info_art_.reset(LoadInterfaceArt("art\\teleport_info.bmp"));
  header_art_.reset(LoadInterfaceArt("art\\view_header.bmp"));
  teleport_group_art_.reset(LoadInterfaceArt("art\\teleport_group.bmp"));
  data_info_art_.reset(LoadInterfaceArt("art\\data_info.bmp"));
  input_art_.reset(LoadInterfaceArt("art\\world_input.bmp"));
  comm_art_.reset(LoadInterfaceArt("art\\comm_buttons.bmp"));
  world_icon_.reset(LoadInterfaceArt("art\\icons\\world.bmp"));
  quadrant_icon_.reset(LoadInterfaceArt("art\\icons\\quadrant.bmp"));
  sector_icon_.reset(LoadInterfaceArt("art\\icons\\sector.bmp"));

  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  FONT* font = port ? port->GetFont() : nullptr;
  // White letters on the input art, inside its frame.
  static MARGIN_STYLE entry_style(0xFFFFFF, 0xFF0000, 0, 0, kEntryArtFrame, kEntryArtFrame);
  // The box works on the window's own text buffer, which FindCamp reads when the command arrives;
  // the player box below does the same for PlayerInfo.
  find_camp_box_ = new KorvanGuiButton(this, &entry_style, RECT{74, 86, 90, 14}, POINT{0, 0}, POINT{0, 14}, font,
                                       find_camp_text_, sizeof find_camp_text_, input_art_.get(), ListenerFace(),
                                       kFindCamp);
  player_info_box_ = new KorvanGuiButton(this, &entry_style, RECT{74, 66, 90, 14}, POINT{0, 0}, POINT{0, 14},
                                         font, player_info_text_, sizeof player_info_text_, input_art_.get(),
                                         ListenerFace(), kPlayerInfo);
  handle_ = new KorvanGuiCampMark(this, RECT{12, kHandleTop, 161, 10}, ListenerFace(), kCampMarkHandle);
  camp_marks_ = new CampMarksList(this, RECT{11, kHandleTop + 10, 161, kMarksListBottom - (kHandleTop + 10)},
                                  ListenerFace(), 0);
  // Both zoom buttons use one bitmap: zooming out takes the column at 24 and zooming in the one at
  // 0, with rows 23 pixels apart.
  zoom_out_ = MakeButton(this, RECT{11, 111, 24, 23}, zoom_art_.get(), {{24, 0}, {24, 23}, {24, 46}, {24, 23}, {24, 69}},
                         "Zoom Out", kZoomOut);
  zoom_in_ = MakeButton(this, RECT{37, 111, 24, 23}, zoom_art_.get(), {{0, 0}, {0, 23}, {0, 46}, {0, 23}, {0, 69}},
                        "Zoom In", kZoomIn);
  // Zoom In, the two data buttons and Stake Claim all start at (37, 111), so SetLevel and
  // SetDataMode must show no more than one of them at a time.
  display_camp_data_ = MakeButton(this, RECT{37, 111, 63, 23}, teleport_art_.get(),
                                  {{0, 0}, {0, 46}, {0, 23}, {0, 46}, {0, 0}}, "Display Camp Data", kDisplayCampData);
  display_camp_data_->SetVisible(false, false);
  display_teleport_data_ =
      MakeButton(this, RECT{37, 111, 97, 23}, teleport_info_art_.get(), {{0, 0}, {0, 46}, {0, 23}, {0, 46}, {0, 0}},
                 "Display Teleport Data", kDisplayTeleportData);
  stake_claim_ = MakeButton(this, RECT{37, 111, 96, 23}, stake_art_.get(), {{0, 0}, {0, 46}, {0, 23}, {0, 46}, {0, 0}},
                            "Stake Claim", kStakeClaim);
  stake_claim_->SetVisible(false, false);
  teleport_ = MakeButton(this, RECT{102, 111, 63, 23}, teleport_art_.get(),
                         {{65, 0}, {65, 46}, {65, 23}, {65, 46}, {65, 0}}, "Teleport", kTeleport);
  teleport_->SetVisible(false, false);

  level_ = 0;
  const uint32_t first = QuadrantFirstRegion(quadrant_);
  WORLD_DATA::RequestRegion(first, ListenerFace(), true);
  WORLD_DATA::RequestAll();
  WORLD_DATA::RequestDetail(static_cast<uint16_t>(first), static_cast<uint16_t>(first));
  claim_pending_ = false;
}

WorldView::~WorldView() {
  // The globe and terrain views are children of the screen, not of this window, so the loop over
  // the children below would not reach them and they are deleted here by name.
  ReleaseStatisticsTimer();
  DestroyGlobe();
  DestroyTerrainView();
  CloseTeleportInfo();
  // The children (the camp marks list saves the marks) go before the art they draw with.
  while (WIDGET* child = FrontChild()) delete child;
  camp_marks_ = nullptr;
  ReleasePdaArt();
  ReleaseCorpIcons();
  WORLD_DATA::Release();
}

uint32_t WorldView::SelectedRegion() const {
  return static_cast<uint32_t>(MakeRegionNumber(quadrant_, sector_, camp_));
}

WIDGET* WorldView::GetButton(intptr_t value) const {
  switch (value) {
    case kZoomOut: return zoom_out_;
    case kZoomIn: return zoom_in_;
    case kStakeClaim: return stake_claim_;
    case kTeleport: return teleport_;
    case kDisplayCampData: return display_camp_data_;
    case kDisplayTeleportData: return display_teleport_data_;
    case kFindCamp: return find_camp_box_;
    case kPlayerInfo: return player_info_box_;
    default: return nullptr;
  }
}

void WorldView::PlayClick() {
  if (GlobalSoundManager) GlobalSoundManager->PlayEffect(69);
}

// Both requests are made for quadrant_, so a caller that changes the quadrant must store it first.
void WorldView::RequestQuadrant(bool force) {
  const uint32_t first = QuadrantFirstRegion(quadrant_);
  WORLD_DATA::RequestRegion(first, ListenerFace(), force);
  WORLD_DATA::RequestDetail(static_cast<uint16_t>(first), static_cast<uint16_t>(first));
}

// May be called with no globe present. The null pointer tells SetLevel to create a new one; the
// terrain view follows the same rule.
void WorldView::DestroyGlobe() {
  delete globe_view_;
  globe_view_ = nullptr;
}

void WorldView::DestroyTerrainView() {
  delete terrain_view_;
  terrain_view_ = nullptr;
}

// Moves the handle and fits the marks list below it. With top 200 the list starts at 210 and is
// 324 - 210 = 114 high. Each widget is invalidated before and after the move, so that both the
// area it leaves and the one it takes are painted again.
void WorldView::LayoutCampArea(int32_t top) {
  if (!handle_ || handle_->GetFrame().y == top) return;
  handle_->InvalidateSelf();
  handle_->SetFrame(RECT{12, top, 161, 10});
  handle_->InvalidateSelf();
  if (camp_marks_) {
    camp_marks_->InvalidateSelf();
    camp_marks_->SetFrame(RECT{11, top + 10, 161, kMarksListBottom - (top + 10)});
    camp_marks_->InvalidateSelf();
  }
}

// Enters a level or, called with the current one, sets up its views and buttons again, which is
// how Refresh uses it. Levels outside 0 to 2 are ignored, so callers can pass level_ - 1 or level_
// + 1 without a check of their own.
void WorldView::SetLevel(int32_t level, bool notify) {
  if (level < 0 || level > 2) return;
  // A closed quadrant stops zooming in, while zooming out and setting up the current level again
  // still work.
  if (!WORLD_DATA::RegionFlag(static_cast<uint16_t>(QuadrantNumber(quadrant_))) && level > level_) return;
  // The notice goes out before anything changes: level_ still holds the old level here.
  if (notify) SendEvent(kEventWorldZoom, level, kEventNotification);
  CHILD_OWNER* screen = GetOwner();
  if (level == 0) {
    DestroyTerrainView();
    if (!globe_view_) {
      globe_view_ = new GlobeView(screen, RECT{0, 0, 640, 360}, ListenerFace(), 0);
      // The view is a sibling on the same screen, so it goes below this window to keep the
      // controls on top.
      globe_view_->MoveBelow(this);
    }
    globe_view_->SetSelected(quadrant_.column, quadrant_.row);
    zoom_out_->SetEnabled(false, true);
    zoom_in_->SetEnabled(true, true);
    zoom_in_->SetVisible(true, true);
    for (WIDGET* hidden : {static_cast<WIDGET*>(display_camp_data_), static_cast<WIDGET*>(display_teleport_data_),
                           static_cast<WIDGET*>(stake_claim_), static_cast<WIDGET*>(teleport_), teleport_info_})
      if (hidden) hidden->SetVisible(false, true);
    camp_marks_->SetAddEnabled(false);
    LayoutCampArea(kHandleTop);
  } else if (level == 1) {
    zoom_out_->SetEnabled(true, true);
    zoom_in_->SetEnabled(true, true);
    zoom_in_->SetVisible(true, true);
    for (WIDGET* hidden : {static_cast<WIDGET*>(teleport_), static_cast<WIDGET*>(stake_claim_),
                           static_cast<WIDGET*>(display_camp_data_), static_cast<WIDGET*>(display_teleport_data_),
                           teleport_info_})
      if (hidden) hidden->SetVisible(false, true);
    camp_marks_->SetAddEnabled(false);
    LayoutCampArea(kHandleTop);
  } else {
    zoom_out_->SetEnabled(true, true);
    zoom_in_->SetVisible(false, true);
    // Coming from another level starts with the camp data; setting up level 2 again keeps the mode
    // that was chosen.
    if (level_ != 2) data_mode_ = false;
    // The mode's buttons follow the level being entered.
    const int32_t previous = level_;
    // SetDataMode does nothing unless level_ is 2, so the new level is set just for this call. The
    // old one is put back because the comparison at the end needs it to notice the change.
    level_ = 2;
    SetDataMode(data_mode_);
    level_ = previous;
    WORLD_DATA::NotifyRecord(SelectedRegion(), ListenerFace());
    camp_marks_->SetAddEnabled(true);
  }
  if (level != 0) {
    DestroyGlobe();
    // One terrain view serves levels 1 and 2: going between them just gives it a new level and
    // position.
    if (!terrain_view_) {
      terrain_view_ = new TerrainMapView(screen, RECT{0, 0, 640, 360}, ListenerFace(), 0);
      terrain_view_->MoveBelow(this);
    }
    terrain_view_->SetView(level, quadrant_, sector_, camp_);
  }
  InvalidateSelf();
  // With an unchanged level there is no click, so Refresh stays silent.
  if (level != level_) {
    PlayClick();
    level_ = level;
  }
}

// Goes 0, 1, 2 and back to 0. In a closed quadrant SetLevel refuses the step up, and the level
// stays.
void WorldView::CycleLevel() { SetLevel(level_ == 2 ? 0 : level_ + 1, true); }

// Shows the window again after Hide, which marked the quadrant for reloading and deleted the map
// views. At level 0 the mark is kept, and the request waits for the zoom event.
void WorldView::Refresh() {
  if (level_ != 0 && reload_quadrant_) {
    if (WORLD_DATA::RegionFlag(static_cast<uint16_t>(QuadrantNumber(quadrant_)))) RequestQuadrant(true);
    reload_quadrant_ = false;
  }
  BringToFront();
  SetVisible(true, true);
  // The level is the same, but the call is needed because it creates the view that Hide deleted.
  SetLevel(level_, false);
  GuiSetDoubleClickInterval(kShownDoubleClick);
  if (statistics_pending_) {
    WORLD_DATA::RequestAll();
    ArmStatisticsTimer();
  }
}

// The level and position stay for the next Refresh. The double click interval is set for the whole
// GUI, so it has to change here and in Refresh as a pair.
void WorldView::Hide() {
  reload_quadrant_ = true;
  GuiSetDoubleClickInterval(kHiddenDoubleClick);
  SetVisible(false, true);
  DestroyTerrainView();
  DestroyGlobe();
  CloseTeleportInfo();
  ReleaseStatisticsTimer();
  rovers_in_paddock_ = 0;
}

void WorldView::DrawGlobe() {
  if (globe_view_) globe_view_->DrawGlobe();
}

void WorldView::ArmStatisticsTimer() {
  if (!statistics_timer_) statistics_timer_ = new EVENT_TIMER(statistics_interval_, ListenerFace(), kStatisticsTimer);
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Register(statistics_timer_.Get());
}

// Does nothing without a timer, so Hide and the destructor can both call it. The timer leaves the
// dispatcher before the handle is dropped.
void WorldView::ReleaseStatisticsTimer() {
  if (!statistics_timer_) return;
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(statistics_timer_.Get());
  statistics_timer_.Reset();
}

void WorldView::SetStatisticsInterval(uint32_t seconds) {
  // Seconds become microseconds. The cast comes before the multiplication, since 4295 seconds
  // would already overflow 32 bits.
  statistics_interval_ = static_cast<int64_t>(seconds) * 1000000;
  ArmStatisticsTimer();
}

void WorldView::AddCampMark(uint32_t camp, uint32_t region, const char* name, uint32_t corporation, bool below) {
  if (camp_marks_)
    camp_marks_->Add(static_cast<int32_t>(camp), static_cast<int32_t>(region), name, static_cast<int32_t>(corporation),
                     below);
}

void WorldView::RequestQuadrantUpdate() { WORLD_DATA::RequestRegion(QuadrantFirstRegion(quadrant_), ListenerFace(), true); }

// Ends the wait that StakeClaim began. Until then SetDataMode leaves the claim button as it is and
// StakeClaim sends nothing more.
void WorldView::OnStakeClaimResult() {
  stake_claim_->SetEnabled(true, true);
  claim_pending_ = false;
  WORLD_DATA::RequestCurrent();
}

// Deletes the list, where SetLevel and SetDataMode merely hide it. The next switch to teleport
// data then builds a new one from the paddock's contents at that time.
void WorldView::CloseTeleportInfo() {
  delete teleport_info_;
  teleport_info_ = nullptr;
  rovers_in_paddock_ = 0;
}

// Moves the window to a camp given by its region number and opens its teleport data. Nothing
// happens if that camp's record is already the one held.
void WorldView::ShowCamp(uint32_t region) {
  if (record_ && record_->region_number == region) return;
  // A number off the map (a camp mark's or the manager's) names no camp to show.
  if (region < kFirstLocation || region > kLastLocation) return;
  // The helpers' names differ from the ones used here: the sector position is the quadrant, the
  // block position the sector and the cell position the camp.
  const REGION_PAIR quadrant = RegionSectorPosition(static_cast<int32_t>(region));
  sector_ = RegionBlockPosition(static_cast<int32_t>(region));
  camp_ = RegionCellPosition(static_cast<int32_t>(region));
  if (quadrant == quadrant_) {
    // Within the same quadrant the record is asked for at once. For another one the quadrant is
    // requested, and its region list event then asks for the record.
    WORLD_DATA::NotifyRecord(region, ListenerFace());
  } else {
    quadrant_ = quadrant;
    RequestQuadrant(true);
  }
  SetLevel(2, true);
  // This has to follow SetLevel, which goes back to camp data when level 2 is entered from another
  // level. If SetLevel refused a closed quadrant from a lower level, the call does nothing.
  SetDataMode(true);
}

// Shows the buttons for camp data or for teleport data, going by record_, the local avatar and the
// claim state. It is called again after each record event, since a new or missing record changes
// the choice. Outside level 2 it returns without storing the mode.
void WorldView::SetDataMode(bool teleport_data) {
  if (level_ != 2) return;
  KV_AVATAR* avatar = SIMULATION::LocalAvatar();
  if (!teleport_data) {
    display_camp_data_->SetVisible(false, true);
    display_teleport_data_->SetVisible(record_.has_value(), true);
    teleport_->SetVisible(false, true);
    // Claiming needs a place without a record and a resolved player who holds a land deed.
    const bool may_claim = !record_ && avatar && SIMULATION::local_player.GetState() == KV_RESOLVABLE::kResolved &&
                           avatar->_land_deed != 0;
    if (!may_claim) {
      stake_claim_->SetVisible(false, true);
    } else if (!claim_pending_) {
      stake_claim_->SetVisible(true, true);
      stake_claim_->SetEnabled(true, true);
    }
    if (teleport_info_) teleport_info_->SetVisible(false, true);
    LayoutCampArea(kHandleTop);
  } else {
    display_camp_data_->SetVisible(true, true);
    display_teleport_data_->SetVisible(false, true);
    stake_claim_->SetVisible(false, true);
    if (!record_) {
      teleport_->SetVisible(false, true);
    } else if (avatar) {
      // With a land deed the player teleports only from a camp that he operates.
      auto* region = dynamic_cast<KV_JITTER*>(SIMULATION::current_region.Get());
      const bool operates = region && region->GetContainerId() == avatar->GetId();
      teleport_->SetVisible(!(avatar->_land_deed != 0 && !operates), true);
    }
    // The list may still be missing after this call, as BuildTeleportInfo gives up when the
    // current region is not ready, so the pointer is tested again.
    if (!teleport_info_) BuildTeleportInfo();
    if (teleport_info_) {
      teleport_info_->SetVisible(true, true);
      LayoutCampArea(kHandleBottom);
      // The list ends 4 pixels above the handle: with the handle at 300 its height is 80, from 216
      // to 296. The handle must therefore be placed first.
      teleport_info_->SetFrame(RECT{13, 216, 156, handle_->GetFrame().y - 220});
    }
  }
  data_mode_ = teleport_data;
  InvalidateSelf();
}

// Lists what would travel along with the player and adds up its bulk. The totals are cleared
// before the early returns, so a build that fails leaves zeros and not the last region's figures.
void WorldView::BuildTeleportInfo() {
  rovers_in_paddock_ = 0;
  paddock_bulk = 0;
  if (SIMULATION::current_region.GetState() != KV_RESOLVABLE::kResolved) return;
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region) return;
  // The object the region links to: its nerve center, once known.
  if (!region->nerve_center || region->nerve_center.GetId().GetType() != OBJECT_TYPE_BUILDING) return;
  auto* list = new UI_ObjectList(true, this, RECT{13, 216, 156, 100}, this, 0);
  teleport_info_ = list;
  // What a teleport carries along: the units parked in the transport matrix's paddock.
  const KV_REFERENCE matrix_reference = region->GetTransportMatrix();
  if (auto* matrix = dynamic_cast<KV_BUILDING*>(matrix_reference.Get())) {
    // The references are copied first, so the loop does not walk the matrix's own container while
    // the list takes in the objects.
    const std::vector<KV_REFERENCE> parked(matrix->_paddock_objects.begin(), matrix->_paddock_objects.end());
    for (const KV_REFERENCE& member : parked) {
      list->AddObject(member.GetId(), true, false, false);
      // A unit whose object is not at hand is still listed and counted but adds no bulk.
      if (auto* object = dynamic_cast<KV_JITTER*>(member.Get())) paddock_bulk += object->bulk;
      ++rovers_in_paddock_;
    }
  }
  list->Relayout();
  list->InvalidateSelf();
}

// The player's own bulk, taken from two sources, plus the paddock's for a recorded camp whose
// number is below 1000000. With 70 and 30 for the player and 200 in the paddock that makes 300, or
// 100 for a camp number of 1000000 or more.
int32_t WorldView::TransportBulk() const {
  KV_AVATAR* avatar = SIMULATION::LocalAvatar();
  if (!avatar) return 0;
  int32_t bulk = avatar->GetBulk() + avatar->bulk;
  const bool region_resolved = SIMULATION::current_region.GetState() == KV_RESOLVABLE::kResolved;
  if (record_ && region_resolved && record_->camp_number < 1000000) bulk += paddock_bulk;
  return bulk;
}

// Measured from the current region to the recorded camp, with the bulk carried along. The result
// is also 0 when there is no record or the region is not resolved, so 0 does not have to mean a
// free teleport.
int32_t WorldView::TeleportCost() const {
  if (!record_ || SIMULATION::current_region.GetState() != KV_RESOLVABLE::kResolved) return 0;
  auto* region = dynamic_cast<KV_REGION*>(SIMULATION::current_region.Get());
  if (!region) return 0;
  return ShownTeleportCost(
      region->DistanceTo(static_cast<int32_t>(record_->region_number), record_->corporation, TransportBulk()));
}

void WorldView::StakeClaim() {
  // One claim at a time: a second waits for the manager's answer to the first. A claim names the
  // player and his corporation: none goes without him (during a teleport).
  KV_AVATAR* avatar = SIMULATION::ResolvedLocalAvatar();
  if (record_ || claim_pending_ || !avatar) return;
  // The button and the flag change before the packet goes out, and both stay that way until
  // OnStakeClaimResult.
  stake_claim_->SetEnabled(false, true);
  claim_pending_ = true;
  REF_HANDLE<PACKET> packet(new PACKET);
  // The camp id, age and locked fields are not the window's to fill: they go as 0.
  packet->PutByte(KORVAN_MESSAGE_TYPE_SELECT_REGION)
      .PutLong(SelectedRegion())
      .PutLong(0)
      .PutLong(0)
      .PutByte(avatar->_Corporation)
      .PutString(avatar->_name)
      .PutByte(0);
  SendToManager(packet);
  // The quadrant is requested after the claim has been sent, with the answer coming to this
  // window.
  WORLD_DATA::RequestRegion(QuadrantFirstRegion(quadrant_), ListenerFace(), true);
}

void WorldView::FindCamp() {
  const int32_t number = FindCampNumber(find_camp_text_);
  // Zero stands for an empty box as well as for text that is no number.
  if (number == 0) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_FIND_CAMP).PutLong(static_cast<uint32_t>(number));
  SendToManager(packet);
}

void WorldView::PlayerInfo() {
  // Needs at least two characters. The box may hold a camp owner's name that a record event put
  // there, so a request can go out without any typing.
  if (std::strlen(player_info_text_) < 2) return;
  REF_HANDLE<PACKET> packet(new PACKET);
  packet->PutByte(KORVAN_MESSAGE_TYPE_PLAYER_INFO).PutString(player_info_text_);
  SendToManager(packet);
}

// The source widget's value tells which control was used. The zoom commands play no click here
// because SetLevel plays it when the level really changes.
void WorldView::OnCommand(WIDGET_EVENT* event) {
  const intptr_t command = event->source ? event->source->GetValue() : 0;
  switch (command) {
    case kCampMarkHandle: {
      PlayClick();
      // The handle sends the top that it was dragged to, which is held between its two limits. The
      // teleport list is resized with the same 4-pixel gap that SetDataMode uses.
      int32_t top = static_cast<int32_t>(event->value);
      if (top < kHandleTop) top = kHandleTop;
      if (top > kHandleBottom) top = kHandleBottom;
      if (top != handle_->GetFrame().y) {
        LayoutCampArea(top);
        if (teleport_info_) teleport_info_->SetFrame(RECT{13, 216, 156, top - 220});
      }
      break;
    }
    case kZoomOut: SetLevel(level_ - 1, true); break;
    case kZoomIn: SetLevel(level_ + 1, true); break;
    case kStakeClaim:
      PlayClick();
      StakeClaim();
      break;
    case kTeleport:
      PlayClick();
      if (record_) SIMULATION::RequestTeleportChannel(record_->camp_number, record_->corporation, 0);
      break;
    // Both buttons simply switch the mode, since just one of them is visible at a time.
    case kDisplayCampData:
    case kDisplayTeleportData:
      PlayClick();
      SetDataMode(!data_mode_);
      break;
    case kFindCamp:
      PlayClick();
      FindCamp();
      break;
    case kPlayerInfo:
      PlayClick();
      PlayerInfo();
      break;
    default: break;
  }
}

// The window's one entry for events from its controls, the map views and WORLD_DATA. Codes it does
// not know go to HandleEvent.
int32_t WorldView::OnListenerEvent(WIDGET_EVENT* event) {
  switch (event->code) {
    case WORLD_DATA::kEventRecord: {
      // The value points to a record, or is null when the place has none. The record is copied, so
      // the pointer is not needed after this call.
      const auto* record = reinterpret_cast<const REGION_RECORD*>(event->value);
      if (record) {
        record_ = *record;
        // The owner's name whole, or nothing: a name the box cannot hold (too long, or with a zero
        // byte that would end it early) empties it, so that the box never shows, nor Player Info
        // asks about, the last owner or a name cut down to another player's.
        if (player_info_box_) {
          const std::string& owner = record_->owner;
          const bool whole = owner.find('\0') == std::string::npos &&
                             player_info_box_->SetText(owner.data(), static_cast<int32_t>(owner.size()));
          if (!whole) player_info_box_->SetText("", 0);
        }
        InvalidateSelf();
      } else {
        if (record_) {
          record_.reset();
          InvalidateSelf();
        }
        // Without a record there is nothing to teleport to, so the mode goes back to camp data,
        // where a claim may be offered.
        data_mode_ = false;
      }
      SetDataMode(data_mode_);
      return 0;
    }
    case WORLD_DATA::kEventRegionList:
      // A list for a quadrant that the player has since left is ignored, as is one that arrives
      // while the window is hidden.
      if (IsVisible() && static_cast<uint32_t>(event->value) == QuadrantFirstRegion(quadrant_)) {
        WORLD_DATA::NotifyRecord(SelectedRegion(), ListenerFace());
        if (terrain_view_) terrain_view_->InvalidateSelf();
        InvalidateSelf();
      }
      return 0;
    case kEventETEX:
      if (IsVisible()) {
        WORLD_DATA::RequestAll();
        ArmStatisticsTimer();
      } else {
        // While hidden the timer is dropped instead of registered again, so the requests stop; the
        // flag makes Refresh start them anew.
        statistics_timer_.Reset();
        statistics_pending_ = true;
      }
      return 0;
    case kEventQuad: {
      quadrant_ = *reinterpret_cast<const REGION_PAIR*>(event->value);
      InvalidateSelf();
      if (WORLD_DATA::RegionFlag(static_cast<uint16_t>(QuadrantNumber(quadrant_)))) {
        // At level 0 the quadrant is just marked, and its data is requested when the player zooms
        // in. At the other levels the map shows the cells already, so the request goes out now.
        if (level_ == 0) reload_quadrant_ = true;
        else RequestQuadrant(false);
      }
      return 0;
    }
    case kEventSect:
      sector_ = *reinterpret_cast<const REGION_PAIR*>(event->value);
      InvalidateSelf();
      // At level 1 no single camp is chosen, so no record is needed.
      if (level_ == 2) WORLD_DATA::NotifyRecord(SelectedRegion(), ListenerFace());
      return 0;
    case kEventCamp:
      camp_ = *reinterpret_cast<const REGION_PAIR*>(event->value);
      InvalidateSelf();
      // The terrain map reports the quadrant and sector before the camp, so the region number is
      // complete here.
      WORLD_DATA::NotifyRecord(SelectedRegion(), ListenerFace());
      return 0;
    case kEventZoom:
      if (reload_quadrant_ && WORLD_DATA::RegionFlag(static_cast<uint16_t>(QuadrantNumber(quadrant_))))
        RequestQuadrant(false);
      reload_quadrant_ = false;
      // At level 2 this asks for level 3, which SetLevel ignores, so a double click on a camp
      // changes nothing.
      SetLevel(level_ + 1, true);
      return 0;
    case kEventVAL0:
      OnCommand(event);
      return 0;
    default: return HandleEvent(event);
  }
}
