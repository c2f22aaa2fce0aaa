#include "gui/font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "gui/widget.h"
#include "platform/font.h"
#include "shared_kernel/exception.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/kernel_debug_stream.h"

namespace {

ILIST& FontList() {
  static ILIST list;
  return list;
}
int32_t g_font_count = 0;

// value + 0.5 truncated, held inside the range of an int32.
int32_t RoundSize(double value) {
  const double v = value + 0.5;
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

int32_t Truncate(double value) {
  if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

int32_t CeilToGui(double value) {
  return Truncate(std::ceil(value));
}

bool IsBreakingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

FONT::FONT(const char* face, int16_t size, int32_t kind) : face_(face), kind_(kind) {
  link_.font = this;
  pixel_size_ = base_size_ = size;
  UpdateMetrics();
  double sx = 1.0, sy = 1.0;
  GuiGetScreenScale(&sx, &sy);
  scale_x_ = sx;
  inverse_x_ = 1.0 / sx;
  scale_y_ = sy;
  inverse_y_ = 1.0 / sy;
  Resize(RoundSize(size * sy));
  if (!link_.IsLinked()) {
    FontList().PushBack(&link_);
    ++g_font_count;
  }
}

FONT::~FONT() {
  ReleaseHandles();
  if (link_.IsLinked()) {
    link_.Unlink();
    --g_font_count;
  }
}

int32_t FONT::Count() { return g_font_count; }

void FONT::Resize(int32_t pixel_size) {
  if (pixel_size == pixel_size_) return;
  ReleaseHandles();
  pixel_size_ = pixel_size;
  UpdateMetrics();
}

platform::Font* FONT::GetGdiFont(int16_t style) {
  const int index = style & 7;
  if (handles_[index] || kind_ != kFontKindGdi) return handles_[index].get();
  platform::FontRequest request;
  request.face = face_ ? face_ : "";
  request.pixel_height = pixel_size_;
  request.bold = (index & 1) != 0;
  request.italic = (index & 2) != 0;
  request.underline = (index & 4) != 0;
  bool substituted = false;
  handles_[index] = platform::create_font(request, &substituted);
  if (substituted || !handles_[index]) {
    // Drawing and measuring code never expects a failure here: the font is replaced by the
    // standard face (or draws and measures nothing when none exists) and the miss is logged.
    char text[512];
    CResourceNotFoundException missing(request.face.c_str(), "font");
    KERNEL_LOG(missing.GetDescription(text, sizeof text)
               << (handles_[index] ? "; the standard face is used" : "; no face can be made"));
  }
  return handles_[index].get();
}

void FONT::UpdateMetrics() {
  if (kind_ != kFontKindGdi) return;
  if (platform::Font* font = GetGdiFont(0)) {
    const platform::FontMetrics& m = font->metrics();
    ascent_ = static_cast<int16_t>(m.ascent);
    descent_ = static_cast<int16_t>(m.descent);
    leading_ = static_cast<int16_t>(m.external_leading);
  } else {
    ascent_ = descent_ = leading_ = 0;
  }
}

void FONT::ReleaseHandles() {
  for (auto& handle : handles_) handle.reset();
}

int32_t FONT::GetAscent() {
  if (!handles_[0]) UpdateMetrics();
  return CeilToGui(ascent_ * inverse_y_);
}

int32_t FONT::GetDescent() {
  if (!handles_[0]) UpdateMetrics();
  return CeilToGui(descent_ * inverse_y_);
}

int32_t FONT::GetLeading() {
  if (!handles_[0]) UpdateMetrics();
  return CeilToGui(leading_ * inverse_y_);
}

int32_t FONT::Length(const char* text, int32_t length) {
  if (!text) return 0;
  if (length < 0) return static_cast<int32_t>(std::strlen(text));
  return length;
}

int32_t FONT::GetTextWidth(const char* text, int32_t length, int16_t style) {
  length = Length(text, length);
  platform::Font* font = GetGdiFont(style);
  if (!font) return 0;
  return CeilToGui(static_cast<double>(font->text_width(text, length)) * inverse_x_);
}

int32_t FONT::FitCount(const char* text, int32_t width, int32_t length, int16_t style) {
  length = Length(text, length);
  platform::Font* font = GetGdiFont(style);
  if (!font) return length;
  const int64_t limit = Truncate(width * scale_x_);
  if (limit < 0) return 0;
  return font->placement(text, length, limit, 0, nullptr, nullptr);
}

int32_t FONT::CharIndexAtX(const char* text, int32_t x, int32_t length, int16_t style) {
  length = Length(text, length);
  platform::Font* font = GetGdiFont(style);
  if (!font) return length;
  const int64_t position = Truncate(x * scale_x_ + 0.5);
  std::vector<int64_t> carets;
  font->placement(text, length, -1, 0, nullptr, &carets);
  // Every caret position is a candidate, the end first; a later one must be strictly nearer.
  const int64_t full = font->text_width(text, length);
  int32_t best = length;
  int64_t distance = std::llabs(full - position);
  for (int32_t i = 0; i < length; ++i) {
    const int64_t d = std::llabs(carets[static_cast<size_t>(i)] - position);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

int32_t FONT::LineBreak(const char* text, int32_t width, int32_t length, int16_t style, bool force_break) {
  length = Length(text, length);
  platform::Font* font = GetGdiFont(style);
  if (!font) return length;
  const int64_t limit = Truncate(width * scale_x_);
  std::vector<int> widths;
  const int32_t fit = limit < 0 ? 0 : font->placement(text, length, limit, 0, &widths, nullptr);
  int32_t opportunity = -1;
  int64_t sum = 0;
  for (int32_t i = 0; i < fit; ++i) {
    const char c = text[i];
    sum += widths[static_cast<size_t>(i)];
    if (IsBreakingSpace(c)) {
      opportunity = i + 1;
      if (c == '\n' || c == '\r') return i + 1;
      continue;  // spaces hang past the edge
    }
    if (c == '-') opportunity = i + 1;
    if (sum < limit) continue;
    if (opportunity < 0 && force_break) return i;
    if (sum == limit && i == length - 1) return length;
    return opportunity < 0 ? 0 : opportunity;
  }
  if (opportunity < 0 && force_break) return fit;
  if (fit == length) return length;
  return opportunity < 0 ? 0 : opportunity;
}

void FONT::SetPointSize(int16_t size) {
  base_size_ = size;
  Resize(RoundSize(size * scale_y_));
}

void FONT::SetFace(const char* name) {
  const char* a = name ? name : "";
  const char* b = face_ ? face_ : "";
  if (std::strcmp(a, b) == 0) return;
  ReleaseHandles();
  face_ = name;
  UpdateMetrics();
}

void FONT::RescaleAll(double scale_x, double scale_y) {
  for (ILIST_NODE* n = FontList().First(); !ILIST::IsEnd(n); n = n->next) {
    FONT* font = static_cast<LINK*>(n)->font;
    font->scale_x_ = scale_x;
    font->inverse_x_ = 1.0 / scale_x;
    font->scale_y_ = scale_y;
    font->inverse_y_ = 1.0 / scale_y;
    font->Resize(RoundSize(font->base_size_ * scale_y));
  }
}
