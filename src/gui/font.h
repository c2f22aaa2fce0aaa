#pragma once
// FONT: the interface's font, a face name and a point size, made in up to eight style variants
// (1 bold, 2 italic, 4 underline) on first use. Metrics and measurements answer in GUI units of
// the 640 by 480 space; the fonts themselves are made at the point size times the display's
// vertical scale, and every font follows the window size through RescaleAll.
//
// Kind 2 fonts are the platform's fonts (drawn by the draw port on its pixel map's surface);
// kind 3 are the engine's texture fonts, made at the point size itself (texture text does not
// grow with the window) and handed to the renderers through the hooks the display installs.
// A texture font the engine cannot make leaves an empty handle; a font of another kind has no
// handles, measures nothing and draws nothing.
#include <cstdint>
#include <memory>

#include "shared_kernel/ilist.h"

namespace platform {
class Font;
}
struct geFont;

constexpr int32_t kFontKindGdi = 2;
constexpr int32_t kFontKindTexture = 3;

// What the display does with every texture font made and dropped: adds it to every renderer
// (with the renderers' flag) so it can be drawn, and removes it again.
using TextureFontAddHook = void (*)(geFont* font, int32_t flag);
using TextureFontRemoveHook = void (*)(geFont* font);
void GuiSetTextureFontHooks(TextureFontAddHook add, TextureFontRemoveHook remove);
// Whether both are installed.
bool GuiHasTextureFontHooks();

class FONT {
 public:
  // `face` is not copied: the caller keeps it alive as long as the font.
  FONT(const char* face, int16_t size, int32_t kind);
  virtual ~FONT();
  FONT(const FONT&) = delete;
  FONT& operator=(const FONT&) = delete;

  virtual int32_t GetKind() { return kind_; }
  // A negative length measures up to the terminating zero.
  virtual int32_t GetTextWidth(const char* text, int32_t length, int16_t style);
  // How many leading characters fit in `width` GUI units.
  virtual int32_t FitCount(const char* text, int32_t width, int32_t length, int16_t style);
  // The caret index (0 .. length) nearest to x GUI units.
  virtual int32_t CharIndexAtX(const char* text, int32_t x, int32_t length, int16_t style);
  // How many characters go on a line `width` GUI units wide.
  virtual int32_t LineBreak(const char* text, int32_t width, int32_t length, int16_t style, bool force_break);
  virtual int32_t GetAscent();
  virtual int32_t GetDescent();
  virtual int32_t GetLeading();
  virtual void SetPointSize(int16_t size);
  virtual void SetFace(const char* name);

  // The platform font of a style (style & 7), made when missing; null for a kind without
  // platform fonts, or when no face can be made at all (logged).
  platform::Font* GetGdiFont(int16_t style);
  // The engine texture font of a style (style & 7), made when missing; null for other kinds or
  // when the engine cannot make it.
  geFont* GetTextureFont(int16_t style);
  void UpdateMetrics();
  void ReleaseHandles();
  // New absolute display scales for every font.
  static void RescaleAll(double scale_x, double scale_y);
  static int32_t Count();

  int32_t GetPixelSize() const { return pixel_size_; }
  int32_t GetBaseSize() const { return base_size_; }
  const char* GetFace() const { return face_; }
  // The pixel metrics of style 0, as measured.
  int16_t AscentPixels() const { return ascent_; }
  int16_t DescentPixels() const { return descent_; }
  double ScaleX() const { return scale_x_; }
  double ScaleY() const { return scale_y_; }
  bool HasHandle(int16_t style) const { return handles_[style & 7] != nullptr || texture_handles_[style & 7]; }

 private:
  struct LINK : ILIST_NODE {
    FONT* font = nullptr;
  };
  // The text's length (a negative length runs to the terminating zero).
  static int32_t Length(const char* text, int32_t length);
  void Resize(int32_t pixel_size);

  LINK link_;
  std::unique_ptr<platform::Font> handles_[8];
  geFont* texture_handles_[8] = {};
  int16_t ascent_ = 0;
  int16_t descent_ = 0;
  int16_t leading_ = 0;
  int32_t pixel_size_ = 0;
  int32_t base_size_ = 0;
  double scale_x_ = 1.0;
  double inverse_x_ = 1.0;
  double scale_y_ = 1.0;
  double inverse_y_ = 1.0;
  const char* face_;
  int32_t kind_;
};

