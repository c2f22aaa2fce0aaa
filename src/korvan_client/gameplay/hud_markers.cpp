// The HUD's markers, labels and 3D overlays over the playfield.
#include "korvan_client/gameplay/hud_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/ge_lists.h"
#include "engine/ge_object.h"
#include "engine/ge_renderer.h"
#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/gui_state.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/gameplay/gameplay_state.h"
#include "korvan_client/gameplay/hud/hud_panels.h"
#include "korvan_client/gameplay/hud/playfield.h"
#include "korvan_client/gameplay/hud/radar.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_client/simulation/simulation.h"
#include "korvan_client/ui/user_interface.h"
#include "korvan_client/simulation/world.h"
#include "korvan_scene/display.h"
#include "korvan_scene/object.h"
#include "korvan_shared/building.h"
#include "korvan_shared/heightmap.h"
#include "korvan_shared/jitter.h"
#include "korvan_shared/region.h"
#include "korvan_shared/rover.h"

namespace {

// In world units, of which 100 make a metre, as DrawObjectLabel's distance text shows: 250 m,
// measured with MarkerDistance.
constexpr double kMarkerRange = 25000.0;
constexpr float kOwnHover[3] = {0.265625f, 0.9453125f, 0.0f};
constexpr float kAllyHover[3] = {0.0f, 0.07421875f, 0.71875f};
constexpr float kEnemyHover[3] = {0.71875f, 0.07421875f, 0.0f};
constexpr float kSelection[3] = {0.71875f, 0.07421875f, 0.0f};
constexpr float kSelectedHover[3] = {1.0f, 1.0f, 0.0f};
constexpr float kTurretRing[3] = {0.0f, 1.0f, 0.0f};
constexpr float kMatrixRing[3] = {0.8f, 0.8f, 0.0f};
constexpr float kFollowRing[3] = {0.0f, 0.0f, 0.8f};
constexpr float kPointerMarker[3] = {0.0f, 1.0f, 0.0f};
constexpr float kWaypointLine[3] = {0.265625f, 0.9453125f, 0.0f};
constexpr uint32_t kRoverStatusColour = 0x80FF80;

uint16_t TypeOf(const KV_JITTER& object) { return object.GetId().GetType(); }

// False without a player, so callers then treat the object as someone else's.
bool OwnedBy(const KV_JITTER& object, const KV_JITTER* player) {
  return player && object.GetOwnerId() == player->GetId();
}

bool ActorVisible(const KV_JITTER& object) { return object.actor && object.actor->visible; }

bool Selected(const KV_JITTER& object) { return SIMULATION::selection.Contains(object.GetId()); }

uint8_t BuildingKind(const KV_JITTER& object) {
  const auto* building = dynamic_cast<const KV_BUILDING*>(&object);
  return building ? building->_building_type : 0;
}

// The mesh's box grown as the brackets want it: 10 wider on x and y, its floor raised by 1.
bool GrownBox(KV_JITTER& object, float minimum[3], float maximum[3]) {
  auto* actor = dynamic_cast<ACTOR*>(object.actor);
  geObject* mesh = actor ? actor->GetRootMesh() : nullptr;
  float box[6];
  // The box comes back as the three minimums followed by the three maximums. On failure the
  // outputs stay unset, so callers must test the result before using them.
  if (!mesh || geGetObjectBoundingBox(mesh, box) != kGeNoError) return false;
  minimum[0] = box[0] - 10.0f;
  minimum[1] = box[1] - 10.0f;
  minimum[2] = box[2] + 1.0f;
  maximum[0] = box[3] + 10.0f;
  maximum[1] = box[4] + 10.0f;
  maximum[2] = box[5];
  return true;
}

class DISPLAY_OVERLAY_CANVAS : public OVERLAY_CANVAS {
 public:
  void Lines(const float colour[3], const float* points, int32_t line_count) override {
    geCamera* camera = DISPLAY::GetCamera();
    if (!camera || line_count <= 0) return;
    std::vector<int32_t> first, second;
    // Points come in independent pairs, 0-1, 2-3 and so on, so a corner shared by two lines has to
    // be given twice.
    for (int32_t k = 0; k < line_count; ++k) {
      first.push_back(2 * k);
      second.push_back(2 * k + 1);
    }
    geLineList list{{colour[0], colour[1], colour[2]}, 2 * line_count, line_count, points, first.data(),
                    second.data()};
    geRenderLineList(camera, &list);
  }
  bool FullScreen() override { return DISPLAY::IsFullScreen(); }
  double GroundHeight(double x, double y) override {
    if (!terrain_height_map) return 0.0;
    const double h = terrain_height_map->GetHeight(x, y);
    // Outside the map counts as height 0, the same as having no map, so the marker value never
    // reaches a vertex.
    return static_cast<float>(h) == HEIGHTMAP::kOutside ? 0.0 : h;
  }
};

}  // namespace

OVERLAY_CANVAS& DisplayOverlayCanvas() {
  static DISPLAY_OVERLAY_CANVAS canvas;
  return canvas;
}

// An estimate without a square root. It is never below the true distance and at most about 12%
// above it: (3, 4) gives 5.5 instead of 5. Near the limit this matters, as (20000, 12000) gives
// 26000 and counts as out of range though the true distance is about 23300.
double MarkerDistance(double dx, double dy) {
  const double ax = std::fabs(dx), ay = std::fabs(dy);
  return std::max(ax, ay) + 0.5 * std::min(ax, ay);
}

// Decides whether an object gets a marker and which picture. The early returns leave `shown`
// unset, and a group may already be filled in by then, so callers must look at `shown` first.
// Without a player nothing is hostile, owned or near, and the tests for other players' objects
// apply.
MARKER_CHOICE ChooseMarker(KV_JITTER& object, const MARKER_CONTEXT& context, bool selected) {
  MARKER_CHOICE choice;
  const KV_JITTER* player = context.player;
  const uint16_t type = TypeOf(object);
  const bool near = player && MarkerDistance(object.position.x - player->position.x,
                                             object.position.y - player->position.y) < kMarkerRange;
  bool holding_fire = false;
  if (player && object.IsHostile(player)) {
    if (!context.show_enemy) return choice;
    // Of the hostile buildings, only the two turret kinds are marked.
    if (type == 2 && BuildingKind(object) != BUILDING_TURRET && BuildingKind(object) != BUILDING_CHAOS_TURRET)
      return choice;
    // In the player's own camp range does not matter; elsewhere a hostile object has to be near.
    if (!context.own_camp && !near) return choice;
    choice.group = kMarkerHostile;
  } else {
    if (!context.show_ally) return choice;
    // Buildings on this side, the player's own included, are marked only while selected.
    if (type == 2 && !selected) return choice;
    if (!OwnedBy(object, player)) {
      // Type 12 is shown at any distance, unlike the other types that belong to someone else.
      if (!context.own_camp && type != 12 && !near) return choice;
      choice.group = kMarkerAllied;
    } else {
      choice.group = selected ? kMarkerOwnSelected : kMarkerOwn;
      if (type == 2) {
        KV_JITTER& building = object;
        // A building counts as holding fire only if it has a weapon that resolves; a rover below
        // needs no weapon for it, and order 10 is enough.
        holding_fire = building._cease_fire > 0.0f && Resolved(building.GetWeapon()) != nullptr;
      } else if (type == 3) {
        const auto* rover = dynamic_cast<const KV_ROVER*>(&object);
        holding_fire = (rover && rover->order == 10) || object._cease_fire > 0.0f;
      }
    }
    // Comes after the ownership choice on purpose of order: it replaces the group picked above,
    // also for the player's own buildings.
    if (type == 2 && selected && context.special_region) choice.group = kMarkerAllied;
  }
  switch (type) {
    case 2: choice.offset = kMarkerBuilding; break;
    case 3: choice.offset = kMarkerRover; break;
    case 12: choice.offset = kMarkerAvatar; break;
    default: return choice;
  }
  // Has to follow the switch, since it replaces the type's picture with the holding-fire one.
  if (holding_fire) choice.offset = kMarkerHoldingFire;
  choice.shown = true;
  return choice;
}

// Turns a projected point into a source and target rectangle. A point inside the view gets the 11
// by 16 icon; one past an edge gets an arrow at that edge. A point behind the camera leaves
// `drawn` unset, because its screen position means nothing.
MARKER_PLACE PlaceMarker(int32_t x, int32_t y, bool behind, const RECT& view, int view_mode, int32_t group,
                         int32_t offset) {
  MARKER_PLACE place;
  if (behind) return place;
  const int32_t left = view.x, top = view.y, right = view.x + view.width, bottom = view.y + view.height;
  // The groups without a holding-fire image have their arrows 11 further left.
  const int32_t arrows = group + ((group == kMarkerHostile || group == kMarkerAllied) ? -11 : 0);
  const bool within = x >= left + 5 && x <= right - 5;
  // In first person the markers sit in a row at the top of the view, so height is ignored and the
  // up and down arrows are not used. In other views the icon goes 25 pixels above the point.
  int32_t at_y = view_mode == kViewFirstPerson ? top + 3 : y - 25;
  place.drawn = true;
  if (view_mode != kViewFirstPerson) {
    // With the view's top at 0, a point at y = 40 gives 15, which is moved to 30 and becomes an up
    // arrow. If x is also outside, only the height is limited here and the side arrows below take
    // over.
    if (at_y <= top + 30) {
      at_y = top + 30;
      if (within) {
        place.x = x - 4;
        place.y = at_y;
        place.source_x = arrows + 50;
        place.source_y = 2;
        place.width = 9;
        place.height = 6;
        return place;
      }
    } else if (at_y > bottom - 40) {
      // With the bottom at 480, a point at y = 470 gives 445, past the limit of 440, so the down
      // arrow is drawn at 448.
      at_y = bottom - 40;
      if (within) {
        place.x = x - 4;
        place.y = at_y + 8;
        place.source_x = arrows + 50;
        place.source_y = 8;
        place.width = 9;
        place.height = 6;
        return place;
      }
    }
  }
  place.y = at_y;
  place.source_y = 0;
  place.height = 16;
  if (x < left + 5) {
    place.x = 3;
    place.source_x = arrows + 44;
    place.width = 6;
  } else if (x > right - 5) {
    place.x = right - 8;
    place.source_x = arrows + 59;
    place.width = 6;
  } else {
    place.x = x - 5;
    place.source_x = group + offset;
    place.width = 11;
  }
  return place;
}

// In a foreign region two decoys go by the name of the real thing. The comparison is exact, so the
// suffix for unbuilt objects must come afterwards: an unbuilt Decoy Wall reads "Hardened Wall
// jitter".
std::string LabelName(KV_JITTER& object, bool foreign_region) {
  std::string name;
  object.GetName(name);
  if (foreign_region) {
    if (name == "Decoy Wall") name = "Hardened Wall";
    else if (name == "Decoy Silo") name = "Tranisum Silo";
  }
  if (!object.IsBuilt()) name += " jitter";
  return name;
}

// Green for the player's own, for unbuilt objects and for types outside the four listed; blue for
// the same corporation; red for the rest. Without a player, a built object of the four types is
// red.
uint32_t LabelColour(const KV_JITTER& object, const KV_JITTER* player) {
  const uint16_t type = TypeOf(object);
  if (!object.IsBuilt() || (type != 1 && type != 2 && type != 3 && type != 12)) return 0x00FF00;
  if (OwnedBy(object, player)) return 0x00FF00;
  if (player && object._Corporation == player->_Corporation) return 0x0000FF;
  return 0xFF0000;
}

// The limits belong to the upper colour: a ratio of exactly 0.3333 is already yellow.
uint32_t HealthColour(double ratio) {
  if (ratio < 0.3333) return 0xCF0000;
  if (ratio < 0.6666) return 0xC8C800;
  return 0x00C800;
}

int32_t HealthBarLength(uint16_t hit_points, uint16_t maximum) {
  // No maximum: an empty bar rather than a division by zero.
  if (maximum == 0) return 0;
  // Capped at 1 so that hit points above the maximum do not overrun the 64-pixel frame. The length
  // is cut to whole pixels: 50 of 200 gives 16, while 1 of 100 gives 0.
  const double ratio = std::min(1.0, static_cast<double>(hit_points) / maximum);
  return static_cast<int32_t>(ratio * 64.0);
}

// Follows the same cases as LabelColour, so a box and its label agree; a new case belongs in both.
void HoverColour(const KV_JITTER& object, const KV_JITTER* player, float colour[3]) {
  const uint16_t type = TypeOf(object);
  const float* chosen = kOwnHover;
  if ((type == 1 || type == 2 || type == 3 || type == 12) && object.IsBuilt() && !OwnedBy(object, player))
    chosen = player && object._Corporation == player->_Corporation ? kAllyHover : kEnemyHover;
  std::copy(chosen, chosen + 3, colour);
}

// The radius is in metres and the centre in world units, hence the factor 100: radius 2 draws 200
// units out. Height is sampled at each of the 20 points, so the ring follows the slope, and lift
// raises it clear of the ground.
void DrawGroundRing(OVERLAY_CANVAS& canvas, double x, double y, double radius, const float colour[3], double lift) {
  float points[20][3];
  for (int k = 0; k < 20; ++k) {
    const double angle = k * M_PI / 10.0;
    const double px = x + std::sin(angle) * radius * 100.0, py = y + std::cos(angle) * radius * 100.0;
    points[k][0] = static_cast<float>(px);
    points[k][1] = static_cast<float>(py);
    points[k][2] = static_cast<float>(canvas.GroundHeight(px, py) + lift);
  }
  float lines[20 * 6];
  for (int k = 0; k < 20; ++k) {
    std::copy(points[k], points[k] + 3, lines + 6 * k);
    // The remainder joins point 19 back to point 0 and closes the ring.
    std::copy(points[(k + 1) % 20], points[(k + 1) % 20] + 3, lines + 6 * k + 3);
  }
  canvas.Lines(colour, lines, 20);
}

// An upside-down pyramid: a square 100 units wide, 150 above the point, with four lines running
// down to a tip on the point itself.
void DrawCursorMarker(OVERLAY_CANVAS& canvas, double x, double y, double z) {
  const float top = static_cast<float>(z + 150.0);
  const float corners[4][3] = {{static_cast<float>(x - 50), static_cast<float>(y - 50), top},
                               {static_cast<float>(x + 50), static_cast<float>(y - 50), top},
                               {static_cast<float>(x + 50), static_cast<float>(y + 50), top},
                               {static_cast<float>(x - 50), static_cast<float>(y + 50), top}};
  const float tip[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  float lines[8 * 6];
  for (int k = 0; k < 4; ++k) {
    std::copy(corners[k], corners[k] + 3, lines + 6 * k);
    std::copy(corners[(k + 1) % 4], corners[(k + 1) % 4] + 3, lines + 6 * k + 3);
    // The first 24 floats hold the square's four sides, the next 24 the slanted lines.
    std::copy(corners[k], corners[k] + 3, lines + 24 + 6 * k);
    std::copy(tip, tip + 3, lines + 24 + 6 * k + 3);
  }
  canvas.Lines(kPointerMarker, lines, 8);
}

// Draws just the corners of a box: three short lines from each of 8 corners, 24 in total. Nothing
// is drawn unless the display is full screen.
void DrawBracketBox(OVERLAY_CANVAS& canvas, const float minimum[3], const float maximum[3], const float colour[3]) {
  if (!canvas.FullScreen()) return;
  float lines[24 * 6];
  int n = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of the corner number choose the side per axis: corner 5 is maximum x, minimum y,
    // maximum z.
    const float c[3] = {corner & 1 ? maximum[0] : minimum[0], corner & 2 ? maximum[1] : minimum[1],
                        corner & 4 ? maximum[2] : minimum[2]};
    for (int axis = 0; axis < 3; ++axis) {
      float neighbour[3] = {c[0], c[1], c[2]};
      // The corner at the other end of the edge along this axis. The line covers a fifth of the
      // way there, so an edge from 0 to 100 shows 0 to 20 and 100 to 80.
      neighbour[axis] = (corner >> axis) & 1 ? minimum[axis] : maximum[axis];
      for (int k = 0; k < 3; ++k) {
        lines[6 * n + k] = c[k];
        lines[6 * n + 3 + k] = c[k] + (neighbour[k] - c[k]) / 5.0f;
      }
      ++n;
    }
  }
  canvas.Lines(colour, lines, 24);
}

// ---- the game-play state's passes ----

void GamePlayState::DrawHudMarkers() {
  // Later steps cover earlier ones: unit markers first, then rover status lines, the hovered
  // object's label and last the selection band.
  CRendererDrawPort* canvas = USER_INTERFACE::GetScreenDrawPort();
  if (!canvas || !playfield) return;
  CANVAS_STATE saved(canvas);
  const RECT view = GetViewSizeRect();
  canvas->SetClip(view);
  KV_JITTER* player = Resolved(SIMULATION::local_player);
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  // The pointer's object counts only while the pick is valid; otherwise nothing is hovered, and no
  // object loses its marker for that reason.
  KV_JITTER* hovered = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  if ((show_ally_units || show_enemy_units) && region) {
    MARKER_CONTEXT context;
    context.player = player;
    // False without a player, which keeps ChooseMarker's range tests in force.
    context.own_camp = player && region->owner_id == player->GetId();
    context.special_region = IsSpecialRegion();
    context.show_ally = show_ally_units;
    context.show_enemy = show_enemy_units;
    for (const KV_REFERENCE& member : region->objects) {
      KV_JITTER* object = Resolved(member);
      if (!object || !object->IsBuilt() || !ActorVisible(*object) || object == hovered || object == player) continue;
      const MARKER_CHOICE choice = ChooseMarker(*object, context, Selected(*object));
      if (choice.shown) DrawObjectMarker(canvas, object, choice.group, choice.offset);
    }
  }
  if (show_ally_units && show_rover_stats_flag && region) DrawRoverStatus(canvas, view, player, *region);
  // Unbuilt objects get a label only in a region the player owns, and types 14 and 15 never do.
  // The pointer must also be over the playfield itself, not over a panel on top of it.
  if (hovered && GuiGetHoverWidget() == playfield && TypeOf(*hovered) != 15 && TypeOf(*hovered) != 14 &&
      (hovered->IsBuilt() || (region && player && region->owner_id == player->GetId())) && ActorVisible(*hovered))
    DrawObjectLabel(canvas, hovered);
  if (playfield->band_active) {
    canvas->SetForeColor(0xFF0000);
    const RECT& band = playfield->band;
    canvas->FrameRect(band.x, band.y, band.width, band.height, 1, 1);
  }
}

void GamePlayState::DrawRoverStatus(DRAW_PORT* canvas, const RECT& view, KV_JITTER* player, KV_REGION& region) {
  // Each own rover's status line above it; asking for the text gathers its path into the
  // waypoint lines as well, which the 3D pass draws.
  ROVER_LINES.count = 0;
  canvas->SetForeColor(kRoverStatusColour);
  FONT* font = canvas->GetFont();
  for (const KV_REFERENCE& member : region.objects) {
    auto* rover = dynamic_cast<KV_ROVER*>(Resolved(member));
    if (!rover || !OwnedBy(*rover, player) || !ActorVisible(*rover)) continue;
    const float top[3] = {static_cast<float>(rover->position.x), static_cast<float>(rover->position.y),
                          static_cast<float>(rover->position.z + rover->GetHeight())};
    int32_t screen[2] = {0, 0}, behind = 0;
    DISPLAY::ProjectToScreen(top, screen, 1, &behind);
    // The skip comes before GetStatusText, so a rover behind the camera adds no waypoint lines
    // either.
    if (behind) continue;
    std::string text;
    rover->GetStatusText(text);
    const int32_t width = font ? font->GetTextWidth(text.c_str(), -1, 0) : 0;
    // std::clamp needs its lower limit not to exceed the upper one. The inner max ensures that
    // when the view is too small for the margins, and the top margin wins.
    const int32_t y = std::clamp(screen[1] - 20, view.y + 10, std::max(view.y + 10, view.y + view.height - 10));
    const int32_t x =
        std::clamp(screen[0] - width / 2, view.x + 5, std::max(view.x + 5, view.x + view.width - width - 5));
    canvas->MoveTo(x, y);
    canvas->DrawString(text.c_str(), -1);
  }
}

// Projects the top of the object, leaves placement to PlaceMarker and copies the picture with its
// background keyed out. The old transfer mode is put back because the canvas is shared with the
// drawing that follows.
void GamePlayState::DrawObjectMarker(DRAW_PORT* canvas, KV_JITTER* object, int32_t group, int32_t offset) {
  if (!canvas || !object || !hud_marker_art) return;
  const float top[3] = {static_cast<float>(object->position.x), static_cast<float>(object->position.y),
                        static_cast<float>(object->position.z + object->GetHeight())};
  int32_t screen[2] = {0, 0}, behind = 0;
  DISPLAY::ProjectToScreen(top, screen, 1, &behind);
  const MARKER_PLACE place =
      PlaceMarker(screen[0], screen[1], behind != 0, GetViewSizeRect(), current_view_mode, group, offset);
  if (!place.drawn) return;
  const int32_t mode = canvas->GetTransferMode();
  canvas->SetTransferMode(kTransferKeyed);
  canvas->CopyBits(hud_marker_art.get(), place.source_x, place.source_y, place.x, place.y, place.width, place.height);
  canvas->SetTransferMode(mode);
}

// Builds the label from the top of the view down: name, health bar, distance, and a thin line
// leading to the object. Everything hangs on `top`, the row of the bar's lower edge, and `ax`, the
// object's screen column.
void GamePlayState::DrawObjectLabel(DRAW_PORT* canvas, KV_JITTER* object) {
  auto* actor = object ? dynamic_cast<ACTOR*>(object->actor) : nullptr;
  double cx = 0, cy = 0, width = 0, height = 0;
  if (!canvas || !actor || !actor->visible || !DISPLAY::ProjectActorCenter(actor, &cx, &cy, &width, &height)) return;
  const RECT view = GetViewSizeRect();
  const int32_t left = view.x, right = view.x + view.width, bottom = view.y + view.height;
  const int32_t ax = static_cast<int32_t>(cx);
  // The line ends a sixth of the object's height above its centre, but at least 10 pixels above
  // the view's bottom.
  const int32_t ay = std::min(static_cast<int32_t>(cy - height / 6.0), bottom - 10);
  int32_t top = view.y + 19;
  if (current_view_mode != kViewFirstPerson) top = std::max(top, 50);
  KV_JITTER* player = Resolved(SIMULATION::local_player);
  const uint32_t colour = LabelColour(*object, player);
  canvas->SetForeColor(colour);
  // Left out when the object's column is outside the view or when fewer than 5 rows would remain
  // for it.
  if (ax >= left && ax < right && ay > top + 4) canvas->FillRect(ax, top, 1, ay - top);
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  const bool foreign = region && player && region->corporation != player->_Corporation;
  const std::string name = LabelName(*object, foreign);
  FONT* font = canvas->GetFont();
  const int32_t name_width = font ? font->GetTextWidth(name.c_str(), -1, 0) : 0;
  // At least as wide as the 64-pixel health bar, so a short name does not let the bar stick out.
  const int32_t box_width = std::max(64, name_width);
  // The button panel, while shown, holds the view's top right corner: a label whose rows meet it
  // keeps to its left, beside the buttons instead of under them.
  int32_t label_right = right;
  if (button_panel && button_panel->IsVisible()) {
    const RECT panel = button_panel->GetFrame();
    const int32_t line = font ? font->GetAscent() + font->GetDescent() : 12;
    // The rows the label takes up: the name ends at top - 6 and the distance at top + 10, with one
    // text line allowed beyond each.
    const int32_t label_top = top - 6 - line, label_bottom = top + 10 + line;
    if (label_top < panel.y + panel.height && label_bottom > panel.y) label_right = std::min(right, panel.x - 2);
  }
  const int32_t box_left =
      std::clamp(ax - box_width / 2, left + 2, std::max(left + 2, label_right - box_width - 2));
  // Distance from the player, or in the camp view from the region's nerve center.
  const KV_JITTER* from = player;
  // If the nerve center does not resolve, the distance is still taken from the player; with
  // neither it stays 0.
  if (current_view_mode == kViewCamp && region)
    if (KV_JITTER* nerve = Resolved(region->nerve_center)) from = nerve;
  double distance = 0.0;
  if (from) {
    const double dx = object->position.x - from->position.x, dy = object->position.y - from->position.y,
                 dz = object->position.z - from->position.z;
    distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const uint16_t type = TypeOf(*object);
  // Unbuilt objects and types 4 to 7 have no health bar.
  if (object->IsBuilt() && (type < 4 || type > 7)) {
    // The frame lies around the bar, one pixel outside on each side, so the inside is exactly the
    // 64 by 3 pixels that HealthBarLength can fill.
    const int32_t bar = box_left + box_width / 2 - 32;
    canvas->FillRect(bar, top - 4, 64, 1);
    canvas->FillRect(bar, top, 64, 1);
    canvas->FillRect(bar - 1, top - 3, 1, 3);
    canvas->FillRect(bar + 64, top - 3, 1, 3);
    const uint16_t maximum = object->GetMaxHitPoints();
    const double ratio = maximum ? std::min(1.0, static_cast<double>(object->GetHitPoints()) / maximum) : 0.0;
    canvas->SetForeColor(HealthColour(ratio));
    canvas->FillRect(bar, top - 3, HealthBarLength(object->GetHitPoints(), maximum), 3);
  }
  const int32_t text_left = box_left + (box_width - name_width) / 2;
  // The black copy, one pixel right and down, is a shadow and has to be drawn before the white
  // text.
  canvas->SetForeColor(0x000000);
  canvas->MoveTo(text_left + 1, top - 5);
  canvas->DrawString(name.c_str(), -1);
  canvas->SetForeColor(0xFFFFFF);
  canvas->MoveTo(text_left, top - 6);
  canvas->DrawString(name.c_str(), -1);
  char text[32];
  // World units to metres: 12340 reads "123.4 m".
  std::snprintf(text, sizeof text, "%.1f m", distance * 0.01);
  const int32_t text_width = font ? font->GetTextWidth(text, -1, 0) : 0;
  int32_t tx = ax + 3;
  // The text stands right of the leading line while it fits, otherwise left of it. If the object's
  // column is itself out of bounds, the text is set against the right limit.
  if (ax + 3 + text_width >= label_right - 5)
    tx = ax >= left && ax < label_right ? ax - text_width - 3 : label_right - text_width - 3;
  KV_JITTER* weapon = player ? Resolved(player->GetWeapon()) : nullptr;
  // Weapon ranges are in metres, so they are scaled to the distance's units. Red means the object
  // is within range; without a weapon the range is 0 and the text stays white.
  const double range = weapon ? weapon->range * 100.0 : 0.0;
  canvas->SetForeColor(distance < range ? 0xFF0000 : 0xFFFFFF);
  canvas->MoveTo(tx, top + 10);
  canvas->DrawString(text, -1);
}

void GamePlayState::Render3DOverlays() {
  OVERLAY_CANVAS& canvas = DisplayOverlayCanvas();
  KV_JITTER* picked = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  if (picked || !SIMULATION::selection.IsEmpty()) DrawSelectionOverlays();
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  // The rover must also belong to the current region, so following one elsewhere draws no rings.
  // The two rings have radii of 200 and 250 units.
  if (KV_JITTER* rover = Resolved(SIMULATION::followed_rover); rover && region && region->objects.Contains(rover->GetId())) {
    DrawGroundRing(canvas, rover->position.x, rover->position.y, 2.0, kFollowRing, 10.0);
    DrawGroundRing(canvas, rover->position.x, rover->position.y, 2.5, kFollowRing, 10.0);
  }
  const int32_t state = SIMULATION::command_input_state;
  if (pick_valid && ((state >= 1 && state <= 5) || (state >= 9 && state <= 14)))
    DrawCursorMarker(canvas, SIMULATION::pointer_point.x, SIMULATION::pointer_point.y, SIMULATION::pointer_point.z);
  // Where a selected rover would go, as the pointer's cursor showed it.
  if (VECTOR4D point; TakeGroundMarker(&point)) DrawCursorMarker(canvas, point.x, point.y, point.z);
  // The radar is drawn in command mode 0 only, and its build-up therefore stands still in the
  // others.
  if (SIMULATION::command_mode == 0 && radar) radar->Draw();
  float minimum[3], maximum[3];
  if (KV_JITTER* proxy = Resolved(placement_box); proxy && GrownBox(*proxy, minimum, maximum))
    DrawBracketBox(canvas, minimum, maximum, placement_box_colour);
  // A request lasts for one pass, so whoever wants the box to stay has to call DrawPlacementBox
  // again for the next.
  placement_box = KV_REFERENCE();
}

void GamePlayState::DrawPlacementBox(const KV_REFERENCE& object, const float colour[3]) {
  // Keeps a reference that is resolved when drawing, so an object that no longer resolves by then
  // gives no box. The colour is copied, and the caller's array need not outlive the call.
  placement_box = object;
  std::copy(colour, colour + 3, placement_box_colour);
}

void GamePlayState::DrawSelectionOverlays() {
  OVERLAY_CANVAS& canvas = DisplayOverlayCanvas();
  // The boxes, rings and lines below are given in world coordinates.
  if (geCamera* camera = DISPLAY::GetCamera()) geResetWorldTransform(camera);
  KV_JITTER* player = Resolved(SIMULATION::local_player);
  KV_REGION* region = SIMULATION::ResolvedCurrentRegion();
  KV_JITTER* hovered = pick_valid ? Resolved(SIMULATION::pointer_object) : nullptr;
  float minimum[3], maximum[3], colour[3];
  // A hovered object that is also selected is left to the loop below, which draws its box once in
  // the combined colour.
  if (hovered && playfield && GuiGetHoverWidget() == playfield && TypeOf(*hovered) != 15 &&
      (hovered->IsBuilt() || (region && player && region->owner_id == player->GetId())) && ActorVisible(*hovered) &&
      !Selected(*hovered) && GrownBox(*hovered, minimum, maximum)) {
    HoverColour(*hovered, player, colour);
    DrawBracketBox(canvas, minimum, maximum, colour);
  }
  if (show_rover_lines_flag && ROVER_LINES.count > 0) {
    // The buffer holds each segment's two ends one after the other.
    const int32_t count = std::min(ROVER_LINES.count, ROVER_LINE_LIST::kMaxSegments);
    canvas.Lines(kWaypointLine, &ROVER_LINES.vertices[0][0], count);
  }
  for (const KV_REFERENCE& member : SIMULATION::selection) {
    KV_JITTER* object = Resolved(member);
    if (!object || !ActorVisible(*object)) continue;
    if (GrownBox(*object, minimum, maximum))
      DrawBracketBox(canvas, minimum, maximum, object == hovered ? kSelectedHover : kSelection);
    auto* building = dynamic_cast<KV_BUILDING*>(object);
    // The rings are for the player's own finished buildings; a build timer that is not yet 0 holds
    // them back.
    if (!building || !OwnedBy(*object, player) || !object->IsBuilt() || object->buildTimer != 0.0f) continue;
    const uint8_t kind = building->_building_type;
    if (kind == BUILDING_TURRET || kind == BUILDING_CHAOS_TURRET) {
      // The object's own range is a fallback. A weapon that resolves replaces it, and its modifier
      // adds to it: 30 and 5 give a ring 3500 units out.
      double range = object->range;
      if (KV_JITTER* weapon = Resolved(object->GetWeapon())) {
        range = weapon->range;
        if (KV_JITTER* modifier = Resolved(weapon->GetModifier())) range += modifier->range;
      }
      DrawGroundRing(canvas, object->position.x, object->position.y, range, kTurretRing, 100.0);
    } else if (kind == BUILDING_TRANSPORT_MATRIX) {
      // Two rings 100 units apart, at 2000 and 2100, read as one double line.
      DrawGroundRing(canvas, object->position.x, object->position.y, 20.0, kMatrixRing, 10.0);
      DrawGroundRing(canvas, object->position.x, object->position.y, 21.0, kMatrixRing, 10.0);
    }
  }
}
