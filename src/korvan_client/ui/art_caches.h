#pragma once
// The images many windows share, each set counted: loaded when the first window that needs it is
// built and unloaded when the last one goes: the statistic icons, the corporation marks and
// colours, the item and category icons and the PDA art. Beside them the small drawing helpers the
// windows share (icons by name, the pointer test, TileBitmap) and the item-list button layout.
#include <cstdint>
#include <string>

#include "gui/geometry.h"

class CRendererPixelMap;
class DRAW_PORT;
class PIXEL_MAP;
class WIDGET;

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

// The keyed icon caches, each counted like the PDA art: the first load call loads it, the last
// release empties it (destroying its images, so no window may draw from a cache it released).
void LoadStatIcons();
void ReleaseStatIcons();
// The five corporation icon maps and the two colour maps.
void LoadCorpIcons();
void ReleaseCorpIcons();
void LoadSmallItemIcons();
void ReleaseSmallItemIcons();
void LoadCategoryIcons();
void ReleaseCategoryIcons();
int StatIconCount();
int CorpIconCount();
int SmallItemIconCount();
int CategoryIconCount();

// Lookups: a key the cache knows gives its image (none when its file could not be loaded); a key
// in the cache's range that it does not know gets an empty entry and gives none. Keys outside the
// range (stat keys 0..23, corporation codes 0..7, object classes 0..4095, categories 0..7) give
// none and leave the cache alone, so that values from servers or scripts cannot grow it.
CRendererPixelMap* GetStatIcon(int key);
CRendererPixelMap* GetSmallCorpIcon(int code);
CRendererPixelMap* GetSmallCorpIconC(int code);
CRendererPixelMap* GetSmallCorpIconG(int code);
CRendererPixelMap* GetLargeCorpIcon(int code);
CRendererPixelMap* GetLargeCorpIconC(int code);
// 0xRRGGBB; 0 for a code without a colour.
uint32_t GetCorpColor(int code);
uint32_t GetCorpDarkColor(int code);
CRendererPixelMap* GetItemIcon(int object_class);
CRendererPixelMap* GetCategoryIcon(int category);
// Whether the stat cache holds an entry (null or not) under the key.
bool HasStatIconEntry(int key);
bool HasCorpIconEntry(int code);

// The record frame of the object panels: the selected one or the plain one.
CRendererPixelMap* GetRecordArt(bool selected);

// "art\\icons\\" + name (black transparent); the caller owns the image; none for a name that is
// neither a BMP nor a GIF file, or that cannot be read.
CRendererPixelMap* LoadIconByName(const std::string& name);
// The greyed form: "art\\icons\\ghosted\\" + name.
CRendererPixelMap* LoadGhostedIconByName(const std::string& name);

// Whether the pointer lies on the widget's frame, made absolute through its owners; false for
// none. The right and bottom edges are outside.
bool HitTestWindow(WIDGET* widget);

// The layout of the seven item-list buttons (0 buildings .. 6 jitters): the frame and the offset
// of the button's picture in the button art strip. Lists outside 0..6 have none (null).
const RECT* GetListButtonRect(int list);
const POINT* GetListButtonArtOffset(int list);
