/*
 * Makes platform or texture fonts on demand, one handle for each of eight styles, and measures
 * text with them. Callers give and get GUI units: widths are multiplied by the screen scale to
 * compare them with pixel advances, and results are divided by it and rounded up. A new size or
 * face drops the handles and reads the metrics again. Every font is linked into one list, through
 * which a change of the screen scale reaches them all.
 */
#include "gui/font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/ge_texture_font.h"
#include "gui/widget.h"
#include "platform/font.h"
#include "shared_kernel/exception.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/kernel_debug_stream.h"

namespace {

// Made at first use, so a font built during static initialisation finds a ready list.
ILIST& FontList() {
  static ILIST list;
  return list;
}
int32_t g_font_count = 0;

// value + 0.5 truncated, held inside the range of an int32.
int32_t RoundSize(double value) {
  const double v = value + 0.5;
  // Written as a negated test so that NaN also ends here instead of reaching the cast, which is
  // undefined for it.
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Cuts towards zero: 7.9 gives 7 and -7.9 gives -7.
int32_t Truncate(double value) {
  if (!(value > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Rounds up so that text is not given too little room: 101 pixels at scale 2 are 50.5 units and
// give 51.
int32_t CeilToGui(double value) {
  return Truncate(std::ceil(value));
}

TextureFontAddHook g_add_texture_font = nullptr;
TextureFontRemoveHook g_remove_texture_font = nullptr;

// The pixel advance of every character of a text in a texture font.
std::vector<double> TextureWidths(geFont* font, const char* text, int32_t length) {
  std::vector<float> widths(static_cast<size_t>(length));
  if (length > 0) geGetStringCharWidths(font, text, length, widths.data());
  return std::vector<double>(widths.begin(), widths.end());
}

// Unlike std::isspace this does not depend on the locale and takes negative chars.
bool IsBreakingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

FONT::FONT(const char* face, int16_t size, int32_t kind) : face_(face), kind_(kind) {
  link_.font = this;
  pixel_size_ = base_size_ = size;
  // Needed even though Resize follows, because Resize returns early when the scaled size equals
  // the plain one, as at scale 1. At scale 1.5 a size of 12 becomes 18 and the metrics are read a
  // second time.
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

// The add hook runs only when a handle is made, so texture fonts that already have one are not
// announced to a hook set later.
void GuiSetTextureFontHooks(TextureFontAddHook add, TextureFontRemoveHook remove) {
  g_add_texture_font = add;
  g_remove_texture_font = remove;
}

bool GuiHasTextureFontHooks() { return g_add_texture_font && g_remove_texture_font; }

void FONT::Resize(int32_t pixel_size) {
  if (pixel_size == pixel_size_) return;
  // Drops the handles of all eight styles; UpdateMetrics makes style 0 again and the others wait
  // until they are asked for.
  ReleaseHandles();
  pixel_size_ = pixel_size;
  UpdateMetrics();
}

platform::Font* FONT::GetGdiFont(int16_t style) {
  // The low three bits pick the slot: style 5 is bold (1) and underlined (4).
  const int index = style & 7;
  // A font of another kind gets null here. A slot that could not be filled stays empty, so the
  // next call tries again.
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

// Null for a font of another kind or when the engine fails; a failure is not remembered, so a
// later call tries again.
geFont* FONT::GetTextureFont(int16_t style) {
  const int index = style & 7;
  if (texture_handles_[index] || kind_ != kFontKindTexture) return texture_handles_[index];
  geFont* font = nullptr;
  // Made at the point size: texture text keeps its size when the window grows.
  const int32_t result = geCreateFont(face_ ? face_ : "", base_size_, index, &font);
  if (result != 0) {
    KERNEL_LOG("Cannot make the texture font \"" << (face_ ? face_ : "") << "\" at " << base_size_
                                                  << " (engine error " << result << ")");
    return nullptr;
  }
  texture_handles_[index] = font;
  if (g_add_texture_font) g_add_texture_font(font, 1);
  return font;
}

// The metrics of style 0, in pixels, stand for every style. They become 0 when no font can be
// made, so text then takes no height.
void FONT::UpdateMetrics() {
  if (kind_ == kFontKindTexture) {
    geFontInfo info{};
    if (geFont* font = GetTextureFont(0); font && geGetFontInfo(font, &info) == 0) {
      ascent_ = static_cast<int16_t>(info.ascent);
      descent_ = static_cast<int16_t>(info.descent);
      leading_ = static_cast<int16_t>(info.leading);
    } else {
      ascent_ = descent_ = leading_ = 0;
    }
    return;
  }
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
  for (geFont*& font : texture_handles_) {
    if (!font) continue;
    // The hook runs before the font is destroyed, while its pointer is still valid.
    if (g_remove_texture_font) g_remove_texture_font(font);
    geDestroyFont(font);
    font = nullptr;
  }
}

int32_t FONT::GetAscent() {
  // Reads the metrics again if style 0 has no handle. An ascent of 19 pixels at scale 1.5 is 12.67
  // units and gives 13.
  if (!HasHandle(0)) UpdateMetrics();
  return CeilToGui(ascent_ * inverse_y_);
}

int32_t FONT::GetDescent() {
  if (!HasHandle(0)) UpdateMetrics();
  return CeilToGui(descent_ * inverse_y_);
}

int32_t FONT::GetLeading() {
  if (!HasHandle(0)) UpdateMetrics();
  return CeilToGui(leading_ * inverse_y_);
}

// Null text counts as empty whatever length is given. A length of 0 or more is taken as it is,
// without looking for a terminating zero.
int32_t FONT::Length(const char* text, int32_t length) {
  if (!text) return 0;
  if (length < 0) return static_cast<int32_t>(std::strlen(text));
  return length;
}

int32_t FONT::GetTextWidth(const char* text, int32_t length, int16_t style) {
  length = Length(text, length);
  if (kind_ == kFontKindTexture) {
    geFont* font = GetTextureFont(style);
    float width = 0, height = 0;
    if (!font || length == 0 || geGetStringWidth(font, text, length, &width, &height) != 0) return 0;
    return CeilToGui(width * inverse_x_);
  }
  platform::Font* font = GetGdiFont(style);
  if (!font) return 0;
  return CeilToGui(static_cast<double>(font->text_width(text, length)) * inverse_x_);
}

int32_t FONT::FitCount(const char* text, int32_t width, int32_t length, int16_t style) {
  length = Length(text, length);
  // Cut to whole pixels: a width of 33 at scale 1.5 is 49.5 and allows 49.
  const int64_t limit = Truncate(width * scale_x_);
  if (kind_ == kFontKindTexture) {
    geFont* font = GetTextureFont(style);
    // Without a font nothing can be measured, and the whole text counts as fitting.
    if (!font) return length;
    if (limit < 0) return 0;
    int32_t count = 0;
    double sum = 0;
    for (double w : TextureWidths(font, text, length)) {
      // A character that ends exactly on the limit still fits: with advances of 10 and a limit of
      // 20 the count is 2.
      if ((sum += w) > static_cast<double>(limit)) break;
      ++count;
    }
    return count;
  }
  platform::Font* font = GetGdiFont(style);
  if (!font) return length;
  if (limit < 0) return 0;
  return font->placement(text, length, limit, 0, nullptr, nullptr);
}

int32_t FONT::CharIndexAtX(const char* text, int32_t x, int32_t length, int16_t style) {
  length = Length(text, length);
  std::vector<double> carets;  // the left edge of every character, then the end
  if (kind_ == kFontKindTexture) {
    geFont* font = GetTextureFont(style);
    if (!font) return length;
    double sum = 0;
    for (double w : TextureWidths(font, text, length)) {
      carets.push_back(sum);
      sum += w;
    }
    carets.push_back(sum);
  } else {
    platform::Font* font = GetGdiFont(style);
    if (!font) return length;
    std::vector<int64_t> placed;
    font->placement(text, length, -1, 0, nullptr, &placed);
    // Takes exactly length positions, so the call above must place every character; it passes -1
    // as the limit for that.
    carets.assign(placed.begin(), placed.begin() + length);
    carets.push_back(static_cast<double>(font->text_width(text, length)));
  }
  const double position = Truncate(x * scale_x_ + 0.5);
  // Every caret position is a candidate, the end first; a later one must be strictly nearer.
  int32_t best = length;
  double distance = std::fabs(carets[static_cast<size_t>(length)] - position);
  for (int32_t i = 0; i < length; ++i) {
    const double d = std::fabs(carets[static_cast<size_t>(i)] - position);
    // With carets at 0, 10 and 20, position 15 is as near to 10 as to 20 and stays at the end,
    // index 2; position 5 ties between 0 and 10 and keeps 0.
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

// Returns how many characters belong on the line, including the space, hyphen or line end it
// breaks after. 0 means that no break was found within the width, which a caller looping over
// lines must handle.
int32_t FONT::LineBreak(const char* text, int32_t width, int32_t length, int16_t style, bool force_break) {
  length = Length(text, length);
  std::vector<double> widths;
  double limit = 0;
  if (kind_ == kFontKindTexture) {
    // Texture fonts measure in fractions of pixels: the limit is not cut to whole pixels, and
    // every character is walked.
    geFont* font = GetTextureFont(style);
    if (!font) return length;
    limit = width * scale_x_;
    widths = TextureWidths(font, text, length);
  } else {
    platform::Font* font = GetGdiFont(style);
    if (!font) return length;
    const int64_t pixels = Truncate(width * scale_x_);
    std::vector<int> advances;
    if (pixels >= 0) font->placement(text, length, pixels, 0, &advances, nullptr);
    widths.assign(advances.begin(), advances.end());
    limit = static_cast<double>(pixels);
  }
  // May be less than length for a platform font, which is measured only up to the limit; a
  // negative width leaves it at 0.
  const int32_t fit = static_cast<int32_t>(widths.size());
  int32_t opportunity = -1;
  double sum = 0;
  for (int32_t i = 0; i < fit; ++i) {
    const char c = text[i];
    sum += widths[static_cast<size_t>(i)];
    if (IsBreakingSpace(c)) {
      opportunity = i + 1;
      // A line end closes the line at once, even when the rest of the text would fit.
      if (c == '\n' || c == '\r') return i + 1;
      continue;  // spaces hang past the edge
    }
    if (c == '-') opportunity = i + 1;
    if (sum < limit) continue;
    // Splits the word in front of the character that reached the limit; this is 0 if that was the
    // first one.
    if (opportunity < 0 && force_break) return i;
    // With advances of 10, "ab cd" at limit 50 reaches it exactly on the last character and fits
    // whole. At limit 40 the 'c' reaches it and the line breaks after the space, at 3.
    if (sum == limit && i == length - 1) return length;
    return opportunity < 0 ? 0 : opportunity;
  }
  if (opportunity < 0 && force_break) return fit;
  // No character reached the limit. If all were measured the whole text fits; otherwise the line
  // goes back to the last opportunity.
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
  // Compared by content, with null equal to an empty name. On a match the old pointer stays in
  // use.
  if (std::strcmp(a, b) == 0) return;
  ReleaseHandles();
  // The pointer is kept, not the text, so the name must outlive its use here: handles made later
  // read it again.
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
    // Starts from the point size, not the last pixel size, so rounding does not build up over
    // repeated changes. If only the horizontal scale changed, the pixel size is the same and the
    // handles are kept.
    font->Resize(RoundSize(font->base_size_ * scale_y));
  }
}

