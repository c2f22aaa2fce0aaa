#pragma once
// The 2D canvas of the whole interface: every widget and screen draws through one. A draw port
// draws onto one pixel map (gui/pixel_map.h) and keeps a drawing state: origin, clip, colours,
// transfer mode, font, text style, character spacing and pen. Coordinates are GUI units of the
// 640 by 480 space relative to the origin, turned into pixels with the port's scale; colours are
// handed in as 0xRRGGBB and read back as pixel values of the port's pixel map.
//
// Drawing may be deferred (BeginDeferred ... EndDeferred): commands are then recorded and run
// together at the flush, and setters recorded meanwhile are seen by the getters only after it.
#include <cstdint>

#include "gui/geometry.h"

class FONT;
class PIXEL_MAP;

// Transfer modes of CopyBits.
constexpr int32_t kTransferCopy = 0;
constexpr int32_t kTransferKeyed = 1;
constexpr int32_t kTransferBlend = 2;
constexpr int32_t kTransferFill = 3;

// DrawStringInRect alignment: bits 0-1 horizontal, bits 2-3 vertical (0 and 3 centre).
constexpr int32_t kAlignLeft = 1;
constexpr int32_t kAlignRight = 2;
constexpr int32_t kAlignTop = 4;
constexpr int32_t kAlignBottom = 8;

class DRAW_PORT {
 public:
  virtual ~DRAW_PORT() = default;

  // The part of the pixel map the port may draw in.
  virtual RECT GetBounds() = 0;
  virtual POINT GetOrigin() = 0;
  virtual void SetOrigin(int32_t x, int32_t y) = 0;

  virtual uint32_t GetForeColor() = 0;
  virtual uint32_t GetBackColor() = 0;
  virtual uint32_t GetKeyColor() = 0;
  virtual void SetForeColor(uint32_t colour) = 0;
  virtual void SetBackColor(uint32_t colour) = 0;
  virtual void SetKeyColor(uint32_t colour) = 0;

  // 0 copy, 1 keyed, 2 blend, 3 fill.
  virtual int32_t GetTransferMode() = 0;
  virtual void SetTransferMode(int32_t mode) = 0;
  // The font style index 0-7: 1 bold, 2 italic, 4 underline.
  virtual int16_t GetTextStyle() = 0;
  virtual void SetTextStyle(int16_t style) = 0;

  // The clip relative to the origin; SetClip takes it relative to the current origin.
  virtual RECT GetClip() = 0;
  virtual void SetClip(const RECT& rect) = 0;
  virtual void IntersectClip(const RECT& rect) = 0;

  virtual FONT* GetFont() = 0;
  virtual void SetFont(FONT* font) = 0;

  virtual POINT GetPenPos() = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;

  // Extra pixels between the characters of text.
  virtual float GetCharSpacing() = 0;
  virtual void SetCharSpacing(float spacing) = 0;

  virtual void SetPixel(int32_t x, int32_t y, uint32_t colour) = 0;
  virtual void SetPixel(int32_t x, int32_t y) = 0;
  virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void FrameRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t thickness_x,
                         int32_t thickness_y) = 0;
  virtual void BeginDeferred() = 0;
  // Flushes, also when nested.
  virtual void EndDeferred() = 0;
  // A line from the pen; the pen moves to the end.
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  // Copies a rectangle of `source` (source coordinates in its GUI units) in the transfer mode.
  virtual void CopyBits(PIXEL_MAP* source, int32_t source_x, int32_t source_y, int32_t x, int32_t y, int32_t width,
                        int32_t height) = 0;
  // An off-screen pixel map in the format of the port's pixel map; the caller deletes it.
  virtual PIXEL_MAP* NewPixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) = 0;
  // Text at the pen (the pen's y is the baseline); a negative length runs to the terminating zero.
  virtual void DrawString(const char* text, int32_t length) = 0;
  // One line of text placed in a rectangle by the alignment bits, dx and dy from its edges.
  virtual void DrawStringInRect(const RECT& rect, int32_t alignment, int32_t dx, int32_t dy, const char* text,
                                int32_t length) = 0;
  virtual void BeginDrawing() = 0;
  virtual void EndDrawing() = 0;
  // Copies a rectangle of this port into another pixel map at once, deferred or not.
  virtual void CopyTo(PIXEL_MAP* destination, int32_t x, int32_t y, int32_t source_x, int32_t source_y,
                      int32_t width, int32_t height) = 0;

  virtual POINT PointToGui(POINT point) = 0;
  virtual POINT PointToPixels(POINT point) = 0;
  virtual RECT RectToGui(const RECT& rect) = 0;
  virtual RECT RectToPixels(const RECT& rect) = 0;
  virtual int32_t XToPixels(int32_t x) = 0;
  virtual int32_t XToGui(int32_t x) = 0;
  virtual int32_t YToPixels(int32_t y) = 0;
  virtual int32_t YToGui(int32_t y) = 0;
};
