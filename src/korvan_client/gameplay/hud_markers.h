#pragma once
// The HUD's help over the 3D view: in 2D the markers of the region's units and buildings with
// their edge arrows and the label of the object under the pointer; in 3D the bracket boxes, the
// rings, the waypoint lines and the ground marker under the pointer. The choices are here as
// plain functions; the passes that draw them are the game-play state's (hud_markers.cpp).
#include <cstdint>
#include <string>

#include "gui/geometry.h"

class KV_JITTER;

// The marker art's groups (columns of "art\hud_markers.bmp") and image offsets.
enum : int32_t {
  kMarkerHostile = 0,
  kMarkerAllied = 54,
  kMarkerOwn = 108,
  kMarkerOwnSelected = 174,
  kMarkerBuilding = 0,
  kMarkerRover = 11,
  kMarkerAvatar = 22,
  kMarkerHoldingFire = 33,
};

// What the marker pass knows about the frame.
struct MARKER_CONTEXT {
  const KV_JITTER* player = nullptr;
  bool own_camp = false;
  bool special_region = false;
  bool show_ally = true;
  bool show_enemy = true;
};

// The marker of one object: shown or not, its group and image offset.
struct MARKER_CHOICE {
  bool shown = false;
  int32_t group = 0;
  int32_t offset = 0;
};
// `selected`: the object is in the selection.
MARKER_CHOICE ChooseMarker(KV_JITTER& object, const MARKER_CONTEXT& context, bool selected);
// The ground-plane distance estimate max(|dx|, |dy|) + 0.5 × min(|dx|, |dy|).
double MarkerDistance(double dx, double dy);

// Where a marker goes: the image at (x, y) of the sheet's (source_x, source_y, width, height).
struct MARKER_PLACE {
  bool drawn = false;
  int32_t x = 0, y = 0;
  int32_t source_x = 0, source_y = 0, width = 0, height = 0;
};
// The projected point (x, y) of the object's top in a view of the mode; behind: nothing.
MARKER_PLACE PlaceMarker(int32_t x, int32_t y, bool behind, const RECT& view, int view_mode, int32_t group,
                         int32_t offset);

// The label's name: in another corporation's region the decoys show what they pretend to be; an
// unbuilt object is a " jitter".
std::string LabelName(KV_JITTER& object, bool foreign_region);
// The label's colour for the object as the player sees it.
uint32_t LabelColour(const KV_JITTER& object, const KV_JITTER* player);
// The health bar's fill and its length (0 to 64) for the hit points.
uint32_t HealthColour(double ratio);
int32_t HealthBarLength(uint16_t hit_points, uint16_t maximum);

// The 3D colours of a hovered object (red, green, blue).
void HoverColour(const KV_JITTER& object, const KV_JITTER* player, float colour[3]);

// The 3D overlay's drawing: line lists in a colour, and whether bracket boxes show.
class OVERLAY_CANVAS {
 public:
  virtual ~OVERLAY_CANVAS() = default;
  // Pairs of points (x, y, z each), one line per pair.
  virtual void Lines(const float colour[3], const float* points, int32_t line_count) = 0;
  virtual bool FullScreen() = 0;
  virtual double GroundHeight(double x, double y) = 0;
};
OVERLAY_CANVAS& DisplayOverlayCanvas();

void DrawGroundRing(OVERLAY_CANVAS& canvas, double x, double y, double radius, const float colour[3], double lift);
void DrawCursorMarker(OVERLAY_CANVAS& canvas, double x, double y, double z);
void DrawBracketBox(OVERLAY_CANVAS& canvas, const float minimum[3], const float maximum[3], const float colour[3]);
