/*
 * Draws the interface's shapes, text and pictures onto a pixel map's surface, taking positions in
 * GUI units and holding its own geometry in surface pixels. While drawing is deferred, most calls
 * are packed as 32-bit words into one buffer, which Flush replays in order; otherwise they act at
 * once through the same low-level methods. State changes such as colours, transfer mode and clip
 * go through the buffer too, so each replayed shape sees the state set before it. The low-level
 * methods unlock the map's pixels before using the surface and lock them again afterwards if the
 * map's lock count asks for it. All ports sit in one list, so a change of scale can reach each of
 * them.
 */
#include "gui/renderer_draw_port.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_texture_font.h"
#include "engine/ut_debug.h"
#include "gui/font.h"
#include "gui/pixel_map.h"
#include "gui/widget.h"
#include "platform/font.h"
#include "platform/surface_paint.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/kernel_debug_stream.h"

namespace {

// A function-local static is built at its first use, so a port constructed during static
// initialisation still finds a list.
ILIST& PortList() {
  static ILIST list;
  return list;
}
int32_t g_port_count = 0;
GuiTextCameraHook g_text_camera = nullptr;

// Word 0 of each command, followed by its operands: one word for a colour, mode or style, two for
// a pixel (three with its colour), four for a line, fill or clip, six for a frame, seven for a
// blit. Text has four before its characters, continued text two. The recording method and the
// matching case in Flush must agree on these sizes.
enum : uint32_t {
  kOpForeColour = 1,
  kOpBackColour = 2,
  kOpTransferMode = 3,
  kOpTextStyle = 4,
  kOpPixel = 5,
  kOpPixelColour = 6,
  kOpFill = 7,
  kOpFrame = 8,
  kOpLine = 9,
  kOpText = 10,
  kOpTextContinued = 11,
  kOpBlit = 12,
  kOpClip = 13,
};

// The range is tested before the cast because converting an out-of-range double to an integer is
// undefined. The first test is written negated so that NaN also fails it and yields the minimum.
int32_t Saturate(double value) {
  if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// value x scale, rounded half away from zero (truncated after adding or taking 0.5).
int32_t Convert(int32_t value, double scale) {
  // With a scale of 0.5, 5 gives 2.5 + 0.5 = 3 and -5 gives -2.5 - 0.5 = -3, so positions mirrored
  // around zero stay mirrored.
  const double v = value * scale;
  return Saturate(value >= 0 ? v + 0.5 : v - 0.5);
}

// Turns position and size into left, top, right and bottom edges. The sums are made in 64 bits so
// that a large position plus a large size does not overflow a signed int.
platform::Rect ToPlatform(const RECT& r) {
  return platform::Rect{r.x, r.y, static_cast<int>(static_cast<int64_t>(r.x) + r.width),
                        static_cast<int>(static_cast<int64_t>(r.y) + r.height)};
}

// Characters are packed four to a word, rounded up: 5 characters take 2 words, 0 take none.
int32_t TextWords(int32_t length) { return (length + 3) / 4; }

}  // namespace

// The rectangles start out in GUI units as handed in, and the closing SetScale turns them into
// pixels. The port joins the list here, so later RescaleAll calls include it.
CRendererDrawPort::CRendererDrawPort(CRendererPixelMap* map, const RECT& bounds)
    : clip_(bounds), effective_(bounds), map_(map), bounds_(bounds) {
  link_.port = this;
  PortList().PushBack(&link_);
  ++g_port_count;
  double sx = 1.0, sy = 1.0;
  GuiGetScreenScale(&sx, &sy);
  SetScale(sx, sy);
}

// Unlinking is required: RescaleAll would otherwise follow a link into a destroyed port.
CRendererDrawPort::~CRendererDrawPort() {
  link_.Unlink();
  --g_port_count;
}

int32_t CRendererDrawPort::Count() { return g_port_count; }

// The factors are relative, new scale over old, because SetScale multiplies them into the scale
// each port already has.
void CRendererDrawPort::RescaleAll(double factor_x, double factor_y) {
  for (ILIST_NODE* n = PortList().First(); !ILIST::IsEnd(n); n = n->next)
    static_cast<LINK*>(n)->port->SetScale(factor_x, factor_y);
}

// Null without a map or when the map has no surface, so the drawing methods test for it directly
// or through GetPortDC.
platform::Surface* CRendererDrawPort::Surface() const { return map_ ? map_->GetSurface() : nullptr; }

// ---- conversions ----

int32_t CRendererDrawPort::XToPixels(int32_t x) { return scaled_ ? Convert(x, scale_x_) : x; }
int32_t CRendererDrawPort::XToGui(int32_t x) { return scaled_ ? Convert(x, inverse_x_) : x; }
int32_t CRendererDrawPort::YToPixels(int32_t y) { return scaled_ ? Convert(y, scale_y_) : y; }
int32_t CRendererDrawPort::YToGui(int32_t y) { return scaled_ ? Convert(y, inverse_y_) : y; }
POINT CRendererDrawPort::PointToGui(POINT p) { return POINT{XToGui(p.x), YToGui(p.y)}; }
POINT CRendererDrawPort::PointToPixels(POINT p) { return POINT{XToPixels(p.x), YToPixels(p.y)}; }
// Width and height are converted on their own, not through the edges, so a round trip may change a
// size: at scale 0.5, x 1 and width 1 become pixel 1 and width 0, which comes back as 0.
RECT CRendererDrawPort::RectToGui(const RECT& r) { return RECT{XToGui(r.x), YToGui(r.y), XToGui(r.width), YToGui(r.height)}; }
// The right and bottom edges are scaled as the left and top are, not the size: rectangles that meet
// in GUI units meet in pixels (a window drawn from two pictures shows no seam where they join).
RECT CRendererDrawPort::RectToPixels(const RECT& r) {
  // At scale 1.5, a rectangle at x 1 of width 1 covers pixels 2 to 3 and its neighbour at x 2
  // covers 3 to 5. Their widths differ, 1 and 2, but no gap or overlap appears.
  const int32_t left = XToPixels(r.x), top = YToPixels(r.y);
  return RECT{left, top, XToPixels(r.Right()) - left, YToPixels(r.Bottom()) - top};
}

int32_t CRendererDrawPort::ScaleValue(int32_t value, double factor) const { return Saturate(value * factor + 0.5); }

// Multiplies the factors into the total scale and moves all stored pixel geometry along with it.
// Factors must not be zero, since the inverse scales are computed by division.
void CRendererDrawPort::SetScale(double factor_x, double factor_y) {
  scale_x_ *= factor_x;
  scale_y_ *= factor_y;
  inverse_x_ = 1.0 / scale_x_;
  inverse_y_ = 1.0 / scale_y_;
  origin_ = POINT{ScaleValue(origin_.x, factor_x), ScaleValue(origin_.y, factor_y)};
  pen_ = POINT{ScaleValue(pen_.x, factor_x), ScaleValue(pen_.y, factor_y)};
  // Right and bottom edges scale like the left and top, so a rectangle at 0, 0 gets its rounded
  // scaled size (the screen port's 640 by 480 becomes the window's size).
  auto scale_rect = [&](RECT& r) {
    const int32_t left = ScaleValue(r.x, factor_x), top = ScaleValue(r.y, factor_y);
    const int32_t right = ScaleValue(r.Right(), factor_x), bottom = ScaleValue(r.Bottom(), factor_y);
    r = RECT{left, top, right - left, bottom - top};
  };
  scale_rect(bounds_);
  scale_rect(clip_);
  scale_rect(effective_);
  // Set once and not cleared here: after a return to exactly 1.0 the conversions still run, but
  // they give back the same values.
  if (scale_x_ != 1.0 || scale_y_ != 1.0) scaled_ = true;
}

// ---- state ----

RECT CRendererDrawPort::GetBounds() { return RectToGui(bounds_); }
POINT CRendererDrawPort::GetOrigin() { return PointToGui(origin_); }
// The origin is not recorded. Drawing calls add it to their coordinates before recording, so
// moving it leaves commands already in the buffer where they were. The clip is stored in surface
// pixels and does not move with it either.
void CRendererDrawPort::SetOrigin(int32_t x, int32_t y) { origin_ = POINT{XToPixels(x), YToPixels(y)}; }
POINT CRendererDrawPort::GetPenPos() { return PointToGui(pen_); }

// Produces two forms of one 0xRRGGBB colour: the pixel value in the map's format, and a reference
// with red in the lowest byte. For example 0xFF8000 on a kind 4 map gives pixel 0xF80, with the
// alpha bits left zero, and reference 0x0080FF.
void CRendererDrawPort::ConvertColour(uint32_t colour, uint32_t& pixel, uint32_t& ref) {
  const uint32_t r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
  ref = r | (g << 8) | (b << 16);
  switch (map_ ? map_->GetKind() : 0) {
    case 1:
      pixel = colour;
      // In a palette map the colour is an index, and the 1 in the top byte marks the reference as
      // such; PixelOfRef relies on this mark.
      ref = 0x01000000u | (colour & 0xffff);
      break;
    case 2: pixel = PackPixel(2, PIXEL_RGBA{r, g, b, 0}); break;
    case 3: pixel = PackPixel(3, PIXEL_RGBA{r, g, b, 0}); break;
    case 4: pixel = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    default: pixel = colour; break;
  }
}

// The way back from a reference to a pixel value: a marked index is returned as it is (0x01000005
// gives 5), otherwise red and blue are swapped back and the colour is packed again for the map's
// format.
uint32_t CRendererDrawPort::PixelOfRef(uint32_t ref) {
  if ((ref >> 24) == 1) return ref & 0xffff;
  uint32_t pixel = 0, unused = 0;
  ConvertColour(((ref & 0xff) << 16) | (ref & 0xff00) | ((ref >> 16) & 0xff), pixel, unused);
  return pixel;
}

// While deferred, only the command is stored and fore_ keeps its old value until Flush reaches it;
// shapes recorded earlier thus keep the earlier colour. The other recorded setters work the same
// way.
void CRendererDrawPort::SetForeColor(uint32_t colour) {
  if (!Record({kOpForeColour, colour})) ConvertColour(colour, fore_, fore_ref_);
}

void CRendererDrawPort::SetBackColor(uint32_t colour) {
  if (!Record({kOpBackColour, colour})) ConvertColour(colour, back_, back_ref_);
}

void CRendererDrawPort::SetKeyColor(uint32_t colour) {
  // Zero gives a key and a reference of 0 for every pixel kind; ConvertColour would set the index
  // mark on a palette map.
  if (colour == 0) {
    key_ = key_ref_ = 0;
    return;
  }
  ConvertColour(colour, key_, key_ref_);
}

void CRendererDrawPort::SetTransferMode(int32_t mode) {
  if (!Record({kOpTransferMode, static_cast<uint32_t>(mode)})) transfer_mode_ = mode;
}

void CRendererDrawPort::SetTextStyle(int16_t style) {
  if (!Record({kOpTextStyle, static_cast<uint32_t>(style)})) text_style_ = style;
}

RECT CRendererDrawPort::GetClip() { return RectToGui(clip_.Moved(-origin_.x, -origin_.y)); }

void CRendererDrawPort::SetClip(const RECT& rect) { SetClipPixels(RectToPixels(rect)); }

// Intersects with the clip as it was last requested, not with the part inside the bounds, after
// making both relative to the origin.
void CRendererDrawPort::IntersectClip(const RECT& rect) {
  SetClipPixels(IntersectRect(RectToPixels(rect), clip_.Moved(-origin_.x, -origin_.y)));
}

// Keeps two clips: clip_ is the requested one and changes at once, so GetClip and IntersectClip
// are right even while deferred. effective_ is its part inside the bounds, the one drawing obeys,
// and it changes in command order. A clip that misses the bounds leaves nothing to draw.
void CRendererDrawPort::SetClipPixels(RECT relative) {
  clip_ = relative.Moved(origin_.x, origin_.y);
  const RECT effective = IntersectRect(clip_, bounds_);
  if (!Record({kOpClip, static_cast<uint32_t>(effective.x), static_cast<uint32_t>(effective.y),
               static_cast<uint32_t>(effective.width), static_cast<uint32_t>(effective.height)}))
    effective_ = effective;
}

// ---- the command buffer ----

uint32_t* CRendererDrawPort::Append(int32_t count) {
  // A full buffer is replayed to make room, which keeps the drawing order. The count must not
  // exceed kBufferWords, and the caller must fill all the words it gets, since Flush will read
  // them.
  if (end_ + count > kBufferWords) Flush();
  uint32_t* at = &words_[static_cast<size_t>(end_)];
  end_ += count;
  return at;
}

// Returns false when drawing is immediate, which tells the caller to carry out the action itself.
bool CRendererDrawPort::Record(std::initializer_list<uint32_t> words) {
  if (!Deferred()) return false;
  uint32_t* at = Append(static_cast<int32_t>(words.size()));
  std::copy(words.begin(), words.end(), at);
  return true;
}

// A pointer may not fit in a 32-bit word, so it goes into a parallel array at the same index and
// the word itself stays zero. The pointer is only borrowed: the font or pixel map must live until
// the next Flush.
void CRendererDrawPort::AppendPointer(uint32_t* at, const void* pointer) {
  *at = 0;
  pointers_[static_cast<size_t>(at - words_.data())] = pointer;
}

// Restores a lock that was dropped only for the time of a drawing operation: the lock count is
// still positive, so its holder expects reachable pixels.
void CRendererDrawPort::Relock() {
  if (map_ && map_->LockCount() > 0 && !map_->IsLocked()) map_->Lock();
}

// Opens a drawing session that runs of pixels, lines and text share; a repeated call returns at
// once. The clip is copied when the session opens. A missing or lost surface gives false, and
// callers then skip their drawing.
bool CRendererDrawPort::GetPortDC() {
  if (dc_held_) return true;
  if (map_ && map_->IsLocked()) map_->Unlock();
  platform::Surface* s = Surface();
  const bool ok = s && !s->is_lost();
  if (ok) {
    dc_held_ = true;
    dc_clip_ = effective_;
  }
  Relock();
  return ok;
}

void CRendererDrawPort::ReleasePortDC() {
  dc_held_ = false;
  Relock();
}

// Replays the buffer from its start and empties it. Each case must advance by exactly the words
// its command was recorded with, or operands would be read as opcodes. The methods called from
// here do not append, so the buffer stays put while it is read.
void CRendererDrawPort::Flush() {
  if (map_ && map_->IsLocked()) map_->Unlock();
  int32_t i = 0;
  int32_t text_x = text_x_, text_y = text_y_;
  while (i < end_) {
    const uint32_t* w = &words_[static_cast<size_t>(i)];
    switch (w[0]) {
      case kOpForeColour:
        ConvertColour(w[1], fore_, fore_ref_);
        i += 2;
        break;
      case kOpBackColour:
        ConvertColour(w[1], back_, back_ref_);
        i += 2;
        break;
      case kOpTransferMode:
        transfer_mode_ = static_cast<int32_t>(w[1]);
        i += 2;
        break;
      case kOpTextStyle:
        text_style_ = static_cast<int16_t>(w[1]);
        i += 2;
        break;
      case kOpClip:
        effective_ = RECT{static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]), static_cast<int32_t>(w[3]),
                          static_cast<int32_t>(w[4])};
        // A session may already be open with a copy of the old clip, so that copy is replaced as
        // well.
        dc_clip_ = effective_;
        i += 5;
        break;
      case kOpPixel:
      case kOpPixelColour: {
        const bool coloured = w[0] == kOpPixelColour;
        if (GetPortDC()) {
          const int32_t x = static_cast<int32_t>(w[1]), y = static_cast<int32_t>(w[2]);
          // set_pixel is given no clip, so the point is tested here.
          if (dc_clip_.Contains(POINT{x, y})) Surface()->set_pixel(x, y, coloured ? PixelOfRef(w[3]) : fore_);
        }
        i += coloured ? 4 : 3;
        break;
      }
      case kOpLine:
        if (GetPortDC())
          platform::draw_line(*Surface(), static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]),
                              static_cast<int32_t>(w[3]), static_cast<int32_t>(w[4]), PixelOfRef(fore_ref_),
                              ToPlatform(dc_clip_));
        i += 5;
        break;
      case kOpFill:
        // Fill manages the map's lock itself, so the session is closed first; frames and blits do
        // the same.
        ReleasePortDC();
        Fill(RECT{static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]), static_cast<int32_t>(w[3]),
                  static_cast<int32_t>(w[4])});
        i += 5;
        break;
      case kOpFrame:
        ReleasePortDC();
        Frame(RECT{static_cast<int32_t>(w[1]), static_cast<int32_t>(w[2]), static_cast<int32_t>(w[3]),
                   static_cast<int32_t>(w[4])},
              static_cast<int32_t>(w[5]), static_cast<int32_t>(w[6]));
        i += 7;
        break;
      case kOpBlit:
        ReleasePortDC();
        Blit(static_cast<PIXEL_MAP*>(const_cast<void*>(PointerAt(i + 1))), static_cast<int32_t>(w[2]),
             static_cast<int32_t>(w[3]),
             RECT{static_cast<int32_t>(w[4]), static_cast<int32_t>(w[5]), static_cast<int32_t>(w[6]),
                  static_cast<int32_t>(w[7])});
        i += 8;
        break;
      case kOpText:
      case kOpTextContinued: {
        FONT* font = static_cast<FONT*>(const_cast<void*>(PointerAt(i + 1)));
        const bool continued = w[0] == kOpTextContinued;
        // Continued text carries no position and starts where the previous piece ended, which is
        // known only now that the piece has been drawn.
        if (!continued) {
          text_x = static_cast<int32_t>(w[2]);
          text_y = static_cast<int32_t>(w[3]);
        }
        const int32_t length = static_cast<int32_t>(w[continued ? 2 : 4]);
        const int32_t head = continued ? 3 : 5;
        const char* text = reinterpret_cast<const char*>(w + head);
        text_x = DrawText(font, text_x, text_y, text, length);
        // A first piece of 5 characters takes 5 + 2 = 7 words, a continued one 3 + 2 = 5.
        i += head + TextWords(length);
        break;
      }
      default: i = end_; break;  // never recorded: stop rather than read operands as opcodes
    }
  }
  // The end of the text outlives the buffer, so a string continued after a flush still joins the
  // piece drawn before it.
  text_x_ = text_x;
  text_y_ = text_y;
  end_ = 0;
  ReleasePortDC();
}

void CRendererDrawPort::EndDeferred() {
  // Flushing comes before the level drops, so the commands are drawn at the end of an inner level
  // too. The depth does not go below zero.
  Flush();
  if (depth_ > 0) --depth_;
}

// ---- drawing ----

GuiTextCameraHook GuiSetTextCamera(GuiTextCameraHook hook) {
  const GuiTextCameraHook previous = g_text_camera;
  g_text_camera = hook;
  return previous;
}

// Draws at a baseline position in surface pixels and returns the x where the next piece starts.
// Whatever prevents drawing (no font, another kind, no surface) returns x unchanged, so following
// text is not displaced.
int32_t CRendererDrawPort::DrawText(FONT* font, int32_t x, int32_t y, const char* text, int32_t length) {
  if (font && font->GetKind() == kFontKindTexture) return DrawTextureText(font, x, y, text, length);
  if (!font || font->GetKind() != kFontKindGdi) return x;
  platform::Font* face = font->GetGdiFont(text_style_);
  if (!face || !GetPortDC()) return x;
  const platform::FontMetrics& m = face->metrics();
  const int extra = static_cast<int>(spacing_);
  const uint32_t background = back_;
  // The face takes the top of the text, hence the baseline minus the ascent. In keyed mode no
  // background colour is passed.
  const int64_t extent = face->draw_text(*Surface(), x, y - m.ascent, text, length, PixelOfRef(fore_ref_),
                                         transfer_mode_ == kTransferKeyed ? nullptr : &background, extra,
                                         ToPlatform(dc_clip_));
  // The overhang is taken off so that the next piece joins closely: from x 100, an extent of 42
  // with an overhang of 2 ends at 140.
  return Saturate(static_cast<double>(x) + static_cast<double>(extent) - m.overhang);
}

int32_t CRendererDrawPort::DrawTextureText(FONT* font, int32_t x, int32_t y, const char* text, int32_t length) {
  ReleasePortDC();
  geCamera* camera = g_text_camera ? g_text_camera() : nullptr;
  geFont* face = font->GetTextureFont(text_style_);
  if (!camera || !face) return x;
  // The engine draws in the camera's viewport: the whole window for the interface's text.
  int32_t view_x = 0, view_y = 0, view_width = 0, view_height = 0;
  geGetCameraViewport(camera, &view_x, &view_y, &view_width, &view_height);
  // The viewport is widened to the camera's whole surface, so that port pixels serve as text
  // positions, and is put back below whether or not the drawing succeeded.
  geSetCameraViewport(camera, 0, 0, camera->surfaceWidth, camera->surfaceHeight);
  geTextPosition position{x, y - face->ascent, x};
  // The foreground COLORREF is 0x00BBGGRR; the engine takes 0xAARRGGBB.
  const uint32_t colour = 0xFF000000u | ((fore_ref_ & 0xFF) << 16) | (fore_ref_ & 0xFF00) | ((fore_ref_ >> 16) & 0xFF);
  const int32_t result = geDrawText(camera, text, length, &position, colour, face);
  geSetCameraViewport(camera, view_x, view_y, view_width, view_height);
  return result == kGeNoError ? position.endX : x;
}

// A negative length means up to the terminating zero; null text is ignored. Consecutive calls
// without a pen movement between them form one running line.
void CRendererDrawPort::DrawString(const char* text, int32_t length) {
  if (!text) return;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  if (!Deferred()) {
    if (!font_) return;
    const int32_t end = DrawText(font_, origin_.x + pen_.x, origin_.y + pen_.y, text, length);
    ReleasePortDC();
    // DrawText works in surface pixels while the pen is relative to the origin. The absolute end
    // is kept as well, for a deferred piece that may continue this text.
    pen_.x = end - origin_.x;
    text_x_ = end;
    text_y_ = origin_.y + pen_.y;
    pen_continued_ = true;
    return;
  }
  // A piece that continues the last one is recorded without a position, because the width of the
  // earlier text is not known before replay.
  const int32_t head = pen_continued_ ? 3 : 5;
  const int32_t words = head + TextWords(length);
  if (words > kBufferWords) return;  // longer than the whole buffer: dropped
  uint32_t* w = Append(words);
  w[0] = pen_continued_ ? kOpTextContinued : kOpText;
  AppendPointer(w + 1, font_);
  if (pen_continued_) {
    w[2] = static_cast<uint32_t>(length);
  } else {
    w[2] = static_cast<uint32_t>(origin_.x + pen_.x);
    w[3] = static_cast<uint32_t>(origin_.y + pen_.y);
    w[4] = static_cast<uint32_t>(length);
  }
  // Clears the whole words first so that the unused bytes of the last one have a defined value. No
  // terminator is stored; the recorded length bounds the text.
  std::memset(w + head, 0, static_cast<size_t>(TextWords(length)) * 4);
  std::memcpy(w + head, text, static_cast<size_t>(length));
  pen_continued_ = true;
}

// The two lowest bits of the alignment choose left (1), right (2) or centre, the next two top (1),
// bottom (2) or centre. So 6 means right and top. dx and dy are insets from the chosen edge and
// play no part when centring.
void CRendererDrawPort::DrawStringInRect(const RECT& rect, int32_t alignment, int32_t dx, int32_t dy, const char* text,
                                         int32_t length) {
  if (!font_) return;
  const int32_t width = font_->GetTextWidth(text, length, text_style_);
  const int32_t ascent = font_->GetAscent(), descent = font_->GetDescent();
  int32_t x = 0, y = 0;
  switch (alignment & 3) {
    case 1: x = rect.x + dx; break;
    // In a rectangle at x 10 of width 100, a text 40 wide with dx 5 starts at 10 + 100 - 5 - 40 =
    // 65.
    case 2: x = rect.x + rect.width - dx - width; break;
    default: x = rect.x + (rect.width - width) / 2; break;
  }
  switch ((alignment >> 2) & 3) {
    case 1: y = rect.y + dy; break;
    case 2: y = rect.y + rect.height - dy - descent - ascent; break;
    default: y = rect.y + (rect.height - descent - ascent) / 2; break;
  }
  // The pen marks the baseline, so the ascent is added to the top of the text.
  MoveTo(x, y + ascent);
  DrawString(text, length);
}

// Stores the pen relative to the origin and ends any running text, so the next string is recorded
// with its own position.
void CRendererDrawPort::MoveTo(int32_t x, int32_t y) {
  pen_ = POINT{XToPixels(x), YToPixels(y)};
  pen_continued_ = false;
}

// Expects surface pixels with the origin already added; LineTo and Line do that conversion.
void CRendererDrawPort::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  KERNEL_LOG("CRendererDrawPort::Line is unsupported!");
  if (Record({kOpLine, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
              static_cast<uint32_t>(y1)}))
    return;
  if (GetPortDC())
    platform::draw_line(*Surface(), x0, y0, x1, y1, PixelOfRef(fore_ref_), ToPlatform(dc_clip_));
  ReleasePortDC();
}

void CRendererDrawPort::LineTo(int32_t x, int32_t y) {
  const POINT end{XToPixels(x), YToPixels(y)};
  DrawLine(origin_.x + pen_.x, origin_.y + pen_.y, origin_.x + end.x, origin_.y + end.y);
  pen_ = end;
  // The pen has left the end of the last text, so the next string must carry a position.
  pen_continued_ = false;
}

void CRendererDrawPort::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  KERNEL_LOG("CRendererDrawPort::Line is unsupported!");
  DrawLine(origin_.x + XToPixels(x0), origin_.y + YToPixels(y0), origin_.x + XToPixels(x1),
           origin_.y + YToPixels(y1));
}

// Goes through the buffer in both modes; when drawing is immediate, the flush follows at once. The
// reference is stored, and PixelOfRef turns it into a pixel value at replay.
void CRendererDrawPort::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  KERNEL_LOG("CRendererDrawPort::SetPixel is unsupported!");
  uint32_t pixel = 0, ref = 0;
  ConvertColour(colour, pixel, ref);
  uint32_t* w = Append(4);
  w[0] = kOpPixelColour;
  w[1] = static_cast<uint32_t>(origin_.x + XToPixels(x));
  w[2] = static_cast<uint32_t>(origin_.y + YToPixels(y));
  w[3] = ref;
  if (!Deferred()) Flush();
}

// Records no colour: the pixel takes the foreground colour in force when the command is replayed.
void CRendererDrawPort::SetPixel(int32_t x, int32_t y) {
  KERNEL_LOG("CRendererDrawPort::SetPixel is unsupported!");
  uint32_t* w = Append(3);
  w[0] = kOpPixel;
  w[1] = static_cast<uint32_t>(origin_.x + XToPixels(x));
  w[2] = static_cast<uint32_t>(origin_.y + YToPixels(y));
  if (!Deferred()) Flush();
}

// Takes surface pixels and cuts them to the effective clip; an empty or negative size draws
// nothing, which Frame and FrameRect rely on for very thick sides.
void CRendererDrawPort::Fill(RECT rect) {
  rect = IntersectRect(rect, effective_);
  if (rect.width < 1 || rect.height < 1) return;
  // The surface is filled while its pixels are unlocked; Relock below restores the lock if its
  // count is still positive.
  if (map_ && map_->IsLocked()) map_->Unlock();
  platform::Surface* s = Surface();
  if (s && !s->is_lost()) {
    const platform::Rect area = ToPlatform(rect);
    const platform::SurfaceResult r = s->fill(&area, fore_);
    if (r != platform::SurfaceResult::Ok)
      utDebugPrintf("%s ->(%d %d %d %d)\n", CRendererPixelMap::DDErrorText(r).c_str(), area.left, area.top,
                    area.right, area.bottom);
  }
  Relock();
}

void CRendererDrawPort::FillRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  const RECT r = RectToPixels(RECT{x, y, width, height}).Moved(origin_.x, origin_.y);
  if (!Record({kOpFill, static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y), static_cast<uint32_t>(r.width),
               static_cast<uint32_t>(r.height)}))
    Fill(r);
}

// Top and bottom run the full width and the sides fill only the rows between, so they do not
// overlap: a frame 10 high with ty 2 has sides 6 high.
void CRendererDrawPort::Frame(RECT r, int32_t tx, int32_t ty) {
  Fill(RECT{r.x, r.y, r.width, ty});
  Fill(RECT{r.x, r.y + r.height - ty, r.width, ty});
  Fill(RECT{r.x, r.y + ty, tx, r.height - 2 * ty});
  Fill(RECT{r.x + r.width - tx, r.y + ty, tx, r.height - 2 * ty});
}

void CRendererDrawPort::FrameRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t thickness_x,
                                  int32_t thickness_y) {
  // Thicker sides than half the frame would fill outside it.
  const int32_t tx = std::clamp(thickness_x, 0, std::max(0, (width + 1) / 2));
  // Half is rounded up so that an odd size can be covered completely: height 5 allows 3, and the
  // two bars then overlap in the middle row. A negative thickness becomes 0.
  const int32_t ty = std::clamp(thickness_y, 0, std::max(0, (height + 1) / 2));
  if (!Deferred()) {
    FillRect(x, y, width, ty);
    FillRect(x, y + height - ty, width, ty);
    FillRect(x, y + ty, tx, height - 2 * ty);
    FillRect(x + width - tx, y + ty, tx, height - 2 * ty);
    return;
  }
  const RECT r = RectToPixels(RECT{x, y, width, height}).Moved(origin_.x, origin_.y);
  Record({kOpFrame, static_cast<uint32_t>(r.x), static_cast<uint32_t>(r.y), static_cast<uint32_t>(r.width),
          static_cast<uint32_t>(r.height), static_cast<uint32_t>(XToPixels(tx)), static_cast<uint32_t>(YToPixels(ty))});
}

// Copies without stretching: the source rectangle always has the destination's size. source_x and
// source_y are pixels of the source, destination is in surface pixels.
void CRendererDrawPort::Blit(PIXEL_MAP* source, int32_t source_x, int32_t source_y, RECT destination) {
  auto* from = dynamic_cast<CRendererPixelMap*>(source);
  if (!from) {
    utDebugPrintf("Invalid source pixel map\n");
    return;
  }
  const RECT d0 = destination;
  // The uncut destination is kept in d0 because the source offset is measured from it: if the clip
  // moves the left edge from 100 to 110, the source also starts 10 pixels further right.
  RECT d = IntersectRect(destination, effective_);
  if (d.width < 1 || d.height < 1) return;
  if (map_ && map_->IsLocked()) map_->Unlock();
  if (from->IsLocked()) from->Unlock();
  // The source follows what the clip cut from the destination, and is cut at its own surface.
  RECT s = d.Moved(source_x - d0.x, source_y - d0.y);
  if (platform::Surface* fs = from->GetSurface()) {
    // A source that ends early shortens the destination with it, which keeps both the same size.
    // The result can be empty, so the size is tested again before drawing.
    if (s.Right() > fs->width()) {
      s.width = fs->width() - s.x;
      d.width = s.width;
    }
    if (s.Bottom() > fs->height()) {
      s.height = fs->height() - s.y;
      d.height = s.height;
    }
  }
  platform::Surface* to = Surface();
  platform::Surface* fs = from->GetSurface();
  if (to && !to->is_lost() && d.width > 0 && d.height > 0) {
    const platform::Rect area = ToPlatform(d), source_area = ToPlatform(s);
    // Starts as a failure, so an unknown transfer mode or a source without a surface ends up in
    // the log below.
    platform::SurfaceResult r = platform::SurfaceResult::InvalidParams;
    platform::BlitOptions options;
    switch (transfer_mode_) {
      case kTransferKeyed:
        options.use_source_key = true;
        options.source_key = key_;
        [[fallthrough]];
      case kTransferCopy:
        if (fs) r = to->blit(&area, *fs, &source_area, options);
        break;
      case kTransferBlend:
        if (fs) r = platform::blend_blit(*to, area, *fs, source_area, 127, true, key_);
        break;
      case kTransferFill: r = to->fill(&area, fore_); break;  // a colour fill takes nothing of the source
      default: break;
    }
    if (r != platform::SurfaceResult::Ok)
      utDebugPrintf("%s (%d %d %d %d)->(%d %d %d %d)\n", CRendererPixelMap::DDErrorText(r).c_str(), source_area.left,
                    source_area.top, source_area.right, source_area.bottom, area.left, area.top, area.right,
                    area.bottom);
  }
  Relock();
  // The source was unlocked too and gets its lock back under the same condition as the map.
  if (from->LockCount() > 0 && !from->IsLocked()) from->Lock();
}

// The source position is scaled as a point and the destination by its edges; the copied size
// follows from the destination alone. While deferred, the source map is only borrowed and must
// outlive the next Flush.
void CRendererDrawPort::CopyBits(PIXEL_MAP* source, int32_t source_x, int32_t source_y, int32_t x, int32_t y,
                                 int32_t width, int32_t height) {
  const int32_t sx = XToPixels(source_x), sy = YToPixels(source_y);
  const RECT d = RectToPixels(RECT{x, y, width, height}).Moved(origin_.x, origin_.y);
  if (!Deferred()) {
    Blit(source, sx, sy, d);
    return;
  }
  uint32_t* w = Append(8);
  w[0] = kOpBlit;
  AppendPointer(w + 1, source);
  w[2] = static_cast<uint32_t>(sx);
  w[3] = static_cast<uint32_t>(sy);
  w[4] = static_cast<uint32_t>(d.x);
  w[5] = static_cast<uint32_t>(d.y);
  w[6] = static_cast<uint32_t>(d.width);
  w[7] = static_cast<uint32_t>(d.height);
}

// Copies from this port's surface into another map, at once in both modes. The destination
// position is scaled but gets no origin, as it belongs to the other map.
void CRendererDrawPort::CopyTo(PIXEL_MAP* destination, int32_t x, int32_t y, int32_t source_x, int32_t source_y,
                               int32_t width, int32_t height) {
  auto* to_map = dynamic_cast<CRendererPixelMap*>(destination);
  if (!to_map) {
    utDebugPrintf("Invalid source pixel map\n");
    return;
  }
  const RECT wanted = RectToPixels(RECT{source_x, source_y, width, height}).Moved(origin_.x, origin_.y);
  // Reading is limited by the port's bounds, not by its clip.
  const RECT s = IntersectRect(wanted, bounds_);
  if (s.width < 1 || s.height < 1) return;
  // Moves the destination by what was cut off: if the wanted area starts 5 pixels left of the
  // bounds, a destination at 20 starts at 25.
  const RECT d{XToPixels(x) + (s.x - wanted.x), YToPixels(y) + (s.y - wanted.y), s.width, s.height};
  if (map_ && map_->IsLocked()) map_->Unlock();
  if (to_map->IsLocked()) to_map->Unlock();
  platform::Surface* to = to_map->GetSurface();
  platform::Surface* from = Surface();
  if (to && from && !to->is_lost()) {
    const platform::Rect area = ToPlatform(d), source_area = ToPlatform(s);
    const platform::SurfaceResult r = to->blit(&area, *from, &source_area);
    if (r != platform::SurfaceResult::Ok)
      utDebugPrintf("%s (%d %d %d %d)->(%d %d %d %d)\n", CRendererPixelMap::DDErrorText(r).c_str(), source_area.left,
                    source_area.top, source_area.right, source_area.bottom, area.left, area.top, area.right,
                    area.bottom);
  }
  Relock();
  if (to_map->LockCount() > 0 && !to_map->IsLocked()) to_map->Lock();
}

// A port without a map has no format to make a picture in and returns null, so callers must allow
// for that.
PIXEL_MAP* CRendererDrawPort::NewPixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) {
  return map_ ? map_->NewPixelMap(width, height, has_key, key) : nullptr;
}

CRendererPixelMap* CRendererDrawPort::NewImagePixelMap(int32_t width, int32_t height, bool has_key, uint32_t key) {
  return map_ ? map_->NewImagePixelMap(width, height, has_key, key) : nullptr;
}
