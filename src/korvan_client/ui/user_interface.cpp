/*
 * One counted surface holds everything the screens draw pointers and tooltips with: LoadCursors
 * builds it on the first use and USER_INTERFACE::Release takes it down on the last. In each frame
 * BeginFrame restores what the sprites covered, EndFrame moves the cursor sprite and draws the
 * layer, and Advance steps it. SetCursorMode looks a mode up in a constant table and passes its
 * look to the cursor sprite. The cursor mode, pick flag and view size are kept apart from the
 * surface, so they can be set and read while it is not built.
 */
#include "korvan_client/ui/user_interface.h"

#include <array>
#include <memory>

#include "gui/font.h"
#include "gui/gui_input.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/widget.h"
#include "korvan_client/ui/asset_bitmap.h"
#include "korvan_client/simulation/simtcl.h"
#include "korvan_scene/display.h"

const char* const kCursorImageNames[kCursorImageCount] = {
    "art\\selector.bmp",  "art\\pointer.bmp",      "art\\cursor.bmp",       "art\\cursorinvalid.bmp",
    "art\\artillary.bmp", "art\\rover_attack.bmp", "art\\rover_pickup.bmp", "art\\c_help.bmp",
    "art\\c_helpgrey.bmp", "art\\hcursor.bmp",     "art\\c_repair.bmp",     "art\\c_build.bmp",
    "art\\c_target.bmp",  "art\\c_modify.bmp",     "art\\c_rover.bmp",      "art\\c_waypoint.bmp",
    "art\\c_leader.bmp",  "art\\c_defend.bmp",
};

namespace {

// The order must match kCursorImageNames, because a look's image value directly indexes the images
// loaded from those names.
enum CursorImage {
  kSelector, kPointer, kCursor, kCursorInvalid, kArtillary, kRoverAttack, kRoverPickup, kHelp, kHelpGrey,
  kHCursor, kRepair, kBuild, kTarget, kModify, kRover, kWaypoint, kLeader, kDefend,
};

// What one cursor mode shows. The frame picks one cell of an image that holds several: mode 6
// takes {20, 0, 20, 20}, the cell to the right of mode 5's.
struct CURSOR_LOOK {
  int image;
  POINT hot_spot;
  RECT frame;  // empty: the whole image
  bool object_pick;
};

// Modes 0 to 33; every other mode looks like mode 4.
constexpr std::array<CURSOR_LOOK, 34> kCursorLooks = {{
    {kSelector, {15, 12}, {}, false},
    {kCursor, {12, 13}, {}, true},
    {kArtillary, {12, 13}, {}, true},
    {kHCursor, {9, 9}, {}, false},
    {kPointer, {0, 0}, {}, false},
    {kRepair, {0, 0}, {0, 0, 20, 20}, true},
    {kRepair, {0, 0}, {20, 0, 20, 20}, true},
    {kBuild, {0, 0}, {0, 0, 20, 20}, false},
    {kBuild, {0, 0}, {20, 0, 20, 20}, false},
    {kModify, {0, 0}, {0, 0, 20, 20}, true},
    {kModify, {0, 0}, {20, 0, 20, 20}, true},
    {kTarget, {10, 9}, {0, 0, 22, 25}, true},
    {kTarget, {10, 9}, {22, 0, 22, 25}, true},
    {kRover, {0, 0}, {0, 0, 20, 20}, false},
    {kRover, {0, 0}, {0, 0, 20, 20}, true},
    {kRover, {0, 0}, {20, 0, 20, 20}, true},
    {kWaypoint, {0, 0}, {0, 0, 22, 20}, false},
    {kWaypoint, {0, 0}, {22, 0, 22, 20}, false},
    {kWaypoint, {0, 0}, {0, 20, 22, 20}, false},
    {kWaypoint, {0, 0}, {22, 20, 22, 20}, false},
    {kWaypoint, {0, 0}, {0, 40, 22, 20}, false},
    {kWaypoint, {0, 0}, {22, 40, 22, 20}, false},
    {kWaypoint, {0, 0}, {0, 60, 22, 20}, false},
    {kWaypoint, {0, 0}, {22, 60, 22, 20}, false},
    {kWaypoint, {0, 0}, {0, 80, 22, 20}, false},
    {kWaypoint, {0, 0}, {22, 80, 22, 20}, false},
    {kLeader, {0, 0}, {0, 0, 23, 22}, true},
    {kLeader, {0, 0}, {23, 0, 23, 22}, true},
    {kDefend, {0, 0}, {0, 0, 23, 22}, false},
    {kRoverAttack, {12, 13}, {}, true},
    {kRoverPickup, {15, 12}, {}, true},
    {kHelp, {15, 12}, {}, true},
    {kHelpGrey, {15, 12}, {}, true},
    {kCursorInvalid, {12, 13}, {}, true},
}};

// From entry 2 on, each view starts 15 further right and 20 further down than the one before, and
// the space above equals the space below within the height of 360: 20 + 320 + 20, then 40 + 280 +
// 40.
constexpr RECT kViewRects[7] = {
    {0, 0, 640, 360}, {0, 0, 447, 360}, {15, 20, 420, 320}, {30, 40, 380, 280},
    {45, 60, 350, 240}, {60, 80, 320, 200}, {75, 100, 290, 160},
};

// Owns the shared objects. The layer is built on the port, and the tooltip and cursor on the
// layer, so they are freed in the opposite direction.
struct INTERFACE_SURFACE {
  int uses = 0;
  std::unique_ptr<CRendererDrawPort> port;
  // The screen font: Arial at 12 points.
  std::unique_ptr<FONT> font;
  std::array<std::unique_ptr<CRendererPixelMap>, kCursorImageCount> images;
  std::unique_ptr<FRAME_TICKER> layer;
  std::unique_ptr<TOOLTIP_BOX> tooltip;
  std::unique_ptr<IMAGE_CANVAS> cursor;
};

INTERFACE_SURFACE& Surface() {
  static INTERFACE_SURFACE surface;
  return surface;
}

int g_cursor_mode = 0;
// Stays true until the first SetCursorMode, although the look of mode 0 holds false.
bool g_object_pick = true;
int g_view_size = 0;

// The look of a mode; modes outside the table, negative ones too, are the plain pointer.
const CURSOR_LOOK& LookOf(int mode) {
  if (mode < 0 || mode >= static_cast<int>(kCursorLooks.size())) return kCursorLooks[4];
  return kCursorLooks[static_cast<size_t>(mode)];
}

void ShowLook(const CURSOR_LOOK& look) {
  INTERFACE_SURFACE& s = Surface();
  // Without a cursor sprite nothing is shown, but SetCursorMode has already stored the mode and
  // pick flag.
  if (!s.cursor) return;
  CRendererPixelMap* image = s.images[static_cast<size_t>(look.image)].get();
  // A width of 0 marks an empty frame, which means the whole image.
  if (look.frame.width == 0) s.cursor->SetImage(image, look.hot_spot);
  else s.cursor->SetImageArea(image, look.hot_spot, look.frame);
}

}  // namespace

void TOOLTIP_BOX::FillBackground(DRAW_PORT* draw_port, const RECT& rect) {
  draw_port->SetForeColor(0x99ED9F);
  draw_port->FillRect(rect.x, rect.y, rect.width, rect.height);
  // The frame is drawn after the fill, which would otherwise cover it.
  draw_port->SetForeColor(8);
  draw_port->FrameRect(rect.x, rect.y, rect.width, rect.height, 1, 1);
}

void LoadCursors() {
  INTERFACE_SURFACE& s = Surface();
  // The count rises on every call, but only the call that finds it at 0 goes on to build.
  if (s.uses++ != 0) return;
  // When there is no camera surface, the screen pixel map is left as it is and the port is still
  // built over it.
  if (platform::Surface* surface = DISPLAY::GetCameraSurface()) GuiScreenPixelMap().SetDDSurface(surface);
  // The port comes first because the image loading and the sprite layer below both take it.
  s.port = std::make_unique<CRendererDrawPort>(&GuiScreenPixelMap(), RECT{0, 0, kGuiScreenWidth, kGuiScreenHeight});
  s.font = std::make_unique<FONT>("Arial", 12, kFontKindGdi);
  s.port->SetFont(s.font.get());
  for (int i = 0; i < kCursorImageCount; ++i)
    s.images[static_cast<size_t>(i)].reset(LoadAssetBitmap(s.port.get(), kCursorImageNames[i], varnel_art_flag != 0, true, 0));
  s.layer = std::make_unique<FRAME_TICKER>(s.port.get(), 0, 2);
  s.tooltip = std::make_unique<TOOLTIP_BOX>(s.layer.get());
  s.cursor = std::make_unique<IMAGE_CANVAS>(s.layer.get());
  // The sprite starts with the same image and hot spot as mode 0.
  s.cursor->SetImage(s.images[kSelector].get(), POINT{15, 12});
}

namespace USER_INTERFACE {

void Release() {
  INTERFACE_SURFACE& s = Surface();
  // The test for a positive count keeps an extra Release from driving it below 0. After two loads
  // the first Release leaves 1 and frees nothing.
  if (s.uses > 0 && --s.uses == 0) {
    // Sprites go before the layer they were built on, and the layer before its port. The images go
    // after the cursor sprite, which was given plain pointers to them.
    s.cursor.reset();
    s.tooltip.reset();
    s.layer.reset();
    for (auto& image : s.images) image.reset();
    s.port.reset();
    s.font.reset();
  }
  // Runs on every call, not just the one that frees the surface.
  GuiDeletePending();
}

int UseCount() { return Surface().uses; }
CRendererDrawPort* GetScreenDrawPort() { return Surface().port.get(); }
FRAME_TICKER* GetSpriteLayer() { return Surface().layer.get(); }
TOOLTIP_BOX* GetTooltipBox() { return Surface().tooltip.get(); }
IMAGE_CANVAS* GetCursorSprite() { return Surface().cursor.get(); }

CRendererPixelMap* GetCursorImage(int index) {
  if (index < 0 || index >= kCursorImageCount) return nullptr;
  return Surface().images[static_cast<size_t>(index)].get();
}

void BeginFrame() {
  if (FRAME_TICKER* layer = GetSpriteLayer()) layer->RestoreAll();
}

void EndFrame() {
  INTERFACE_SURFACE& s = Surface();
  if (!s.layer) return;
  // The position is set before DrawAll so that the cursor is drawn where the pointer is in this
  // frame.
  if (s.cursor) s.cursor->SetPosition(GetMousePosition());
  s.layer->DrawAll();
  // The port needs no test of its own: it is built before the layer and freed after it.
  s.port->Flush();
}

void Advance() {
  if (FRAME_TICKER* layer = GetSpriteLayer()) layer->Advance();
}

}  // namespace USER_INTERFACE

namespace {
CURSOR_WATCHER g_cursor_watcher = nullptr;
}  // namespace

// Hands back the watcher it replaces, so that a caller can restore it later. Null turns watching
// off.
CURSOR_WATCHER SetCursorWatcher(CURSOR_WATCHER watcher) {
  CURSOR_WATCHER previous = g_cursor_watcher;
  g_cursor_watcher = watcher;
  return previous;
}

void SetCursorMode(int mode) {
  // The watcher runs before the mode is stored, so GetCursorMode still gives the old mode inside
  // it. It is also called when the mode does not change.
  if (g_cursor_watcher) g_cursor_watcher(mode);
  g_cursor_mode = mode;
  const CURSOR_LOOK& look = LookOf(mode);
  g_object_pick = look.object_pick;
  ShowLook(look);
}

int GetCursorMode() { return g_cursor_mode; }
bool GetObjectPickFlag() { return g_object_pick; }

RECT GetViewSizeRect() { return kViewRects[g_view_size]; }
// The index wraps from 6 to 0. Nothing else changes it, so it stays a valid index into kViewRects.
void NextViewSize() { g_view_size = (g_view_size + 1) % 7; }
int GetViewSizeIndex() { return g_view_size; }
RECT GetFullViewRect() { return kViewRects[0]; }
RECT GetPanelViewRect() { return kViewRects[1]; }
int32_t GetPanelViewRight() { return kViewRects[1].Right(); }
