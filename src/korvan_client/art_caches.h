#pragma once
// The shared art of the PDA windows, counted: loaded when the first window that needs it is built
// and destroyed when the last one goes; and TileBitmap, the tiling that many windows share.
#include "gui/geometry.h"

class CRendererPixelMap;
class DRAW_PORT;
class PIXEL_MAP;

// The twelve shared PDA images (each none when it could not be loaded, or while unloaded).
struct PdaArt {
  CRendererPixelMap* record = nullptr;
  CRendererPixelMap* recordSelected = nullptr;
  CRendererPixelMap* recordHighlight = nullptr;
  CRendererPixelMap* slider = nullptr;
  CRendererPixelMap* horizontalSlider = nullptr;
  CRendererPixelMap* smallJitter = nullptr;
  CRendererPixelMap* numberBox = nullptr;
  CRendererPixelMap* corpBackground = nullptr;
  CRendererPixelMap* optionButtons = nullptr;
  CRendererPixelMap* sound = nullptr;
  CRendererPixelMap* item = nullptr;
  CRendererPixelMap* transium = nullptr;
};

// Acquire loads the art when the count was 0 before; release destroys it when the count was 1.
// Calls must be balanced: a window acquires in its constructor and releases in its destructor.
void AcquirePdaArt();
void ReleasePdaArt();
const PdaArt& GetPdaArt();
int PdaArtCount();

// Fills the area of the port with copies of the image on a grid anchored at the anchor point,
// the first tile overlapping the area's left and top edges; the port's clip is kept.
void TileBitmap(PIXEL_MAP* image, POINT anchor, DRAW_PORT* port, const RECT& area);
