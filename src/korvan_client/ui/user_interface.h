#pragma once
// The interface surface every screen shares: the screen draw port (the 640 by 480 canvas over
// the display's drawing surface), the sprite layer with the tooltip box and the cursor sprite,
// and the cursor images; the cursor modes that choose the pointer's look; and the table of 3D
// view rectangles of the game-play screens.
#include <cstdint>

#include "gui/frame_ticker.h"
#include "gui/geometry.h"

class CRendererDrawPort;
class CRendererPixelMap;

// The cursor images, in loading order.
constexpr int kCursorImageCount = 18;
extern const char* const kCursorImageNames[kCursorImageCount];

// The tooltip box: a text sprite on a light green box with a dark frame.
class TOOLTIP_BOX : public TEXT_BLOCK {
 public:
  explicit TOOLTIP_BOX(FRAME_TICKER* layer) : TEXT_BLOCK(layer) {}
  void FillBackground(DRAW_PORT* draw_port, const RECT& rect) override;
};

// Counted: the first load builds the surface and loads the cursor images (the display must
// exist); later loads only count.
void LoadCursors();
namespace USER_INTERFACE {
// Undoes one load; the last frees what the first built. Also deletes the widgets still waiting
// for deletion: no dispatcher pass will come for them.
void Release();
int UseCount();
CRendererDrawPort* GetScreenDrawPort();
FRAME_TICKER* GetSpriteLayer();
TOOLTIP_BOX* GetTooltipBox();
IMAGE_CANVAS* GetCursorSprite();
// A cursor image by its index in kCursorImageNames; null when it is not loaded.
CRendererPixelMap* GetCursorImage(int index);
// The per-frame sprite work around a frame of the interface: put back what the sprites covered
// (before the interface is drawn), and draw the sprites with the cursor at the pointer's GUI
// position (after); Advance follows the present.
void BeginFrame();
void EndFrame();
void Advance();
}  // namespace USER_INTERFACE

// The pointer's look. Modes 0 to 33 have their own image, hot spot and frame; any other mode shows
// the plain pointer. Each mode also says whether the pointer can land on objects.
void SetCursorMode(int mode);
int GetCursorMode();
// Called with every mode SetCursorMode sets (none at start): the screens' tests watch the pointer
// changes through it.
using CURSOR_WATCHER = void (*)(int mode);
CURSOR_WATCHER SetCursorWatcher(CURSOR_WATCHER watcher);
// Whether the scene's pointer pick tests the objects' collision boxes (true at start).
bool GetObjectPickFlag();

// The 3D view rectangles: 0 the full-width view, 1 the view beside the right-hand panel, 2 to 6
// smaller centred views. The view size index selects one (0 at start).
RECT GetViewSizeRect();
void NextViewSize();
int GetViewSizeIndex();
RECT GetFullViewRect();
RECT GetPanelViewRect();
int32_t GetPanelViewRight();
