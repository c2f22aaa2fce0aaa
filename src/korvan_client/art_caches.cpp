/*
 * Keeps one shared set of PDA images loaded while the use count is above zero, and tiles an image
 * over a rectangle. AcquirePdaArt loads on the step from 0 to 1 and ReleasePdaArt deletes on the
 * step from 1 to 0. Both walk the same table, so an image listed there is loaded and freed alike.
 * A pointer read through GetPdaArt dangles after the last release, so use it only between an
 * acquire and its release.
 */
#include "korvan_client/art_caches.h"

#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "korvan_client/asset_bitmap.h"
#include "korvan_client/simtcl.h"
#include "korvan_client/user_interface.h"

namespace {

PdaArt g_pda_art;
int g_pda_count = 0;

struct PDA_IMAGE {
  CRendererPixelMap* PdaArt::*slot;
  const char* file;
  bool keyed;
  int key;
};

constexpr PDA_IMAGE kPdaImages[] = {
    {&PdaArt::record, "art\\pda_record.bmp", true, 0x17251C},
    {&PdaArt::recordSelected, "art\\pda_record_sel.bmp", true, 0x17251C},
    {&PdaArt::recordHighlight, "art\\pda_record_hi.bmp", true, 0x17251C},
    {&PdaArt::slider, "art\\sliderart.bmp", false, 0},
    {&PdaArt::horizontalSlider, "art\\hsliderart.bmp", false, 0},
    {&PdaArt::smallJitter, "art\\icons\\small_jitter.bmp", false, 0},
    {&PdaArt::numberBox, "art\\icons\\number_box.bmp", false, 0},
    {&PdaArt::corpBackground, "art\\icons\\corp_bg.bmp", true, 0x17251C},
    {&PdaArt::optionButtons, "art\\option_buttons.bmp", false, 0},
    {&PdaArt::sound, "art\\icons\\sound.bmp", false, 0},
    {&PdaArt::item, "art\\pda_item.bmp", true, 0x17251C},
    {&PdaArt::transium, "art\\icons\\s_transium.bmp", true, 0},
};

}  // namespace

void AcquirePdaArt() {
  if (g_pda_count++ != 0) return;
  CRendererDrawPort* port = USER_INTERFACE::GetScreenDrawPort();
  for (const PDA_IMAGE& image : kPdaImages)
    g_pda_art.*image.slot = LoadAssetBitmap(port, image.file, varnel_art_flag != 0, image.keyed, image.key);
}

void ReleasePdaArt() {
  if (g_pda_count-- != 1) return;
  for (const PDA_IMAGE& image : kPdaImages) {
    delete (g_pda_art.*image.slot);
    g_pda_art.*image.slot = nullptr;
  }
}

const PdaArt& GetPdaArt() { return g_pda_art; }
int PdaArtCount() { return g_pda_count; }

void TileBitmap(PIXEL_MAP* image, POINT anchor, DRAW_PORT* port, const RECT& area) {
  if (!image || !port) return;
  const int32_t w = image->NominalWidth();
  const int32_t h = image->NominalHeight();
  // The size divides and steps the loops below, so zero would divide by zero.
  if (w <= 0 || h <= 0) return;
  const RECT saved = port->GetClip();
  int32_t x0 = anchor.x;
  // Rounding up puts the start at or before the left edge: anchor 100, area 10 and width 32 give
  // 100 - 3 * 32 = 4. An anchor of -100 moves right by 3 * 32 to -4.
  if (x0 > area.x) x0 -= ((x0 - area.x + w - 1) / w) * w;
  if (x0 <= area.x - w) x0 += ((area.x - x0) / w) * w;
  int32_t y0 = anchor.y;
  if (y0 > area.y) y0 -= ((y0 - area.y + h - 1) / h) * h;
  if (y0 <= area.y - h) y0 += ((area.y - y0) / h) * h;
  port->SetClip(area);
  for (int32_t y = y0; y < area.y + area.height; y += h)
    for (int32_t x = x0; x < area.x + area.width; x += w) port->CopyBits(image, 0, 0, x, y, w, h);
  port->SetClip(saved);
}
