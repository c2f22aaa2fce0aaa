#pragma once
// CRendererDrawPort: the draw port over a CRendererPixelMap. Fills and copies go to the surface
// layer; single pixels, lines and text go through a "device context" of the surface (the surface
// clipped to the port's effective clip), text in the platform's fonts (gui/font.h). Text in the
// engine's texture fonts is drawn by the engine through the display's camera, over the whole window.
//
// Deferred drawing records commands in a fixed buffer of 512 words inside the port, so recording
// allocates nothing; the flush runs them in order. Text drawn with a continued pen (no MoveTo or
// LineTo since the last text) goes on where the last text of this port ended, also across flushes.
#include <array>
#include <cstdint>
#include <initializer_list>

#include "gui/draw_port.h"
#include "gui/pixel_map.h"
#include "shared_kernel/ilist.h"

class CRendererPixelMap;
struct geCamera;
namespace platform {
class Surface;
}

// The engine camera that text in texture fonts is drawn through (the display's, whose surface
// the screen port draws on); installed by the display, none until then (such text is then not
// drawn). Answers the hook it replaces.
using GuiTextCameraHook = geCamera* (*)();
GuiTextCameraHook GuiSetTextCamera(GuiTextCameraHook hook);

// The image readers make their pixel maps through a draw port, in its pixel map's format.
class CRendererDrawPort : public DRAW_PORT, public IMAGE_PIXEL_MAP_MAKER {
 public:
  static constexpr int32_t kBufferWords = 512;

  // `bounds` in GUI units; the port follows the display's scale at once.
  CRendererDrawPort(CRendererPixelMap* map, const RECT& bounds);
  ~CRendererDrawPort() override;

  RECT GetBounds() override;
  POINT GetOrigin() override;
  void SetOrigin(int32_t x, int32_t y) override;
  uint32_t GetForeColor() override { return fore_; }
  uint32_t GetBackColor() override { return back_; }
  uint32_t GetKeyColor() override { return key_; }
  void SetForeColor(uint32_t colour) override;
  void SetBackColor(uint32_t colour) override;
  void SetKeyColor(uint32_t colour) override;
  int32_t GetTransferMode() override { return transfer_mode_; }
  void SetTransferMode(int32_t mode) override;
  int16_t GetTextStyle() override { return text_style_; }
  void SetTextStyle(int16_t style) override;
  float GetCharSpacing() override { return spacing_; }
  void SetCharSpacing(float spacing) override { spacing_ = spacing; }
  RECT GetClip() override;
  void SetClip(const RECT& rect) override;
  void IntersectClip(const RECT& rect) override;
  FONT* GetFont() override { return font_; }
  void SetFont(FONT* font) override { font_ = font; }
  void SetPixel(int32_t x, int32_t y, uint32_t colour) override;
  void SetPixel(int32_t x, int32_t y) override;
  void FillRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void FrameRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t thickness_x,
                 int32_t thickness_y) override;
  void BeginDeferred() override { ++depth_; }
  void EndDeferred() override;
  POINT GetPenPos() override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void CopyBits(PIXEL_MAP* source, int32_t source_x, int32_t source_y, int32_t x, int32_t y, int32_t width,
                int32_t height) override;
  PIXEL_MAP* NewPixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) override;
  void DrawString(const char* text, int32_t length) override;
  void DrawStringInRect(const RECT& rect, int32_t alignment, int32_t dx, int32_t dy, const char* text,
                        int32_t length) override;
  void BeginDrawing() override { BeginDeferred(); }
  void EndDrawing() override { EndDeferred(); }
  void CopyTo(PIXEL_MAP* destination, int32_t x, int32_t y, int32_t source_x, int32_t source_y, int32_t width,
              int32_t height) override;
  POINT PointToGui(POINT point) override;
  POINT PointToPixels(POINT point) override;
  RECT RectToGui(const RECT& rect) override;
  RECT RectToPixels(const RECT& rect) override;
  int32_t XToPixels(int32_t x) override;
  int32_t XToGui(int32_t x) override;
  int32_t YToPixels(int32_t y) override;
  int32_t YToGui(int32_t y) override;

  // Multiplies the scale by the factors; positions and rectangles follow.
  void SetScale(double factor_x, double factor_y);
  // Runs the recorded commands and empties the buffer.
  void Flush();
  // A device context of the surface clipped to the effective clip; false when the surface is
  // missing or lost (nothing is drawn then).
  bool GetPortDC();
  void ReleasePortDC();
  CRendererPixelMap* NewImagePixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) override;
  // SetScale on every draw port, with new scale / old scale per axis.
  static void RescaleAll(double factor_x, double factor_y);
  static int32_t Count();

  // Inspection: the recorded words, the effective clip and bounds in pixels, the scale.
  int32_t BufferedWords() const { return end_; }
  uint32_t BufferedWord(int32_t index) const { return words_[static_cast<size_t>(index)]; }
  int32_t Depth() const { return depth_; }
  RECT EffectiveClip() const { return effective_; }
  RECT BoundsPixels() const { return bounds_; }
  bool PenContinued() const { return pen_continued_; }
  uint32_t ForeColorRef() const { return fore_ref_; }
  uint32_t KeyColorRef() const { return key_ref_; }
  double ScaleX() const { return scale_x_; }
  double ScaleY() const { return scale_y_; }

 private:
  struct LINK : ILIST_NODE {
    CRendererDrawPort* port = nullptr;
  };
  bool Deferred() const { return depth_ > 0; }
  // Appends a command of `count` words (flushing first when it does not fit).
  uint32_t* Append(int32_t count);
  // Records a command when deferred; false (nothing recorded) when drawing at once.
  bool Record(std::initializer_list<uint32_t> words);
  void AppendPointer(uint32_t* at, const void* pointer);
  const void* PointerAt(int32_t index) const { return pointers_[static_cast<size_t>(index)]; }
  void ConvertColour(uint32_t colour, uint32_t& pixel, uint32_t& ref);
  uint32_t PixelOfRef(uint32_t ref);
  void SetClipPixels(RECT relative);
  void ApplyEffectiveClip(RECT clip);
  void Fill(RECT rect);
  void Frame(RECT rect, int32_t tx, int32_t ty);
  void Blit(PIXEL_MAP* source, int32_t source_x, int32_t source_y, RECT destination);
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // Draws text with its baseline at y from x on; answers the x where it ends.
  int32_t DrawText(FONT* font, int32_t x, int32_t y, const char* text, int32_t length);
  // Text in a texture font, by the engine through the text camera; answers the end x.
  int32_t DrawTextureText(FONT* font, int32_t x, int32_t y, const char* text, int32_t length);
  void Relock();
  platform::Surface* Surface() const;
  int32_t ScaleValue(int32_t value, double scale) const;

  POINT origin_;
  POINT pen_;
  uint32_t fore_ = 0;
  uint32_t back_ = 0;
  uint32_t key_ = 0;
  int32_t transfer_mode_ = 0;
  float spacing_ = 0;
  int16_t text_style_ = 0;
  bool pen_continued_ = false;
  RECT clip_;       // requested, origin added
  RECT effective_;  // clip_ within the bounds
  FONT* font_ = nullptr;
  CRendererPixelMap* map_;
  RECT bounds_;
  uint32_t fore_ref_ = 0;
  uint32_t back_ref_ = 0;
  uint32_t key_ref_ = 0;
  double scale_x_ = 1.0;
  double scale_y_ = 1.0;
  double inverse_x_ = 1.0;
  double inverse_y_ = 1.0;
  bool scaled_ = false;
  std::array<uint32_t, kBufferWords> words_{};
  std::array<const void*, kBufferWords> pointers_{};  // pointer operands, at their word's index
  int32_t end_ = 0;
  int32_t depth_ = 0;
  bool dc_held_ = false;
  RECT dc_clip_;
  // Where the last text of this port ended: continued text goes on from there.
  int32_t text_x_ = 0;
  int32_t text_y_ = 0;
  LINK link_;
};
