#pragma once
// The 2D canvas that widgets draw through. This is the part of the draw port that the widget tree
// itself uses: the settings that a piece of drawing saves and restores (CANVAS_STATE), the origin
// and the clip. Coordinates are GUI units relative to the origin; colours are handed in as
// 0xRRGGBB and read back as pixel values of the port's pixel map.
#include <cstdint>

#include "gui/geometry.h"

class FONT;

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
};
