#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace platform {

namespace {

std::string g_font_directory;
FontFactory g_factory = nullptr;

// The characters 0x80 to 0x9F of Windows-1252; the rest of its range is Latin-1.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t to_unicode(uint8_t c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c; }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Font files are read once and shared by every size made from them.
std::shared_ptr<const std::vector<uint8_t>> load_file(const std::string& name) {
  static std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> cache;
  auto found = cache.find(name);
  if (found != cache.end() && g_font_directory.empty()) return found->second;
  std::vector<std::string> folders;
  if (!g_font_directory.empty()) {
    folders.push_back(g_font_directory);
  } else {
    folders.push_back("/usr/share/fonts/truetype/liberation2");
    folders.push_back("/usr/share/fonts/truetype/liberation");
  }
  for (const std::string& folder : folders) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (!in) continue;
    auto data = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
    if (data->empty()) continue;
    // Only the system folders are cached: a folder set by a test may change between tests.
    if (g_font_directory.empty()) cache[name] = data;
    return data;
  }
  return nullptr;
}

int scale_units(long units, int pixel_height, int units_per_em) {
  if (units_per_em <= 0) return 0;
  return static_cast<int>(std::lround(static_cast<double>(units) * pixel_height / units_per_em));
}

class FreeTypeFont : public Font {
 public:
  static std::unique_ptr<FreeTypeFont> open(const std::string& file, const FontRequest& request) {
    FT_Library lib = library();
    if (!lib) return nullptr;
    auto data = load_file(file);
    if (!data) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()), 0, &face) != 0) return nullptr;
    // Sizes beyond any screen are cut so that a glyph's bitmap stays small.
    const int height = std::clamp(request.pixel_height, 1, 2048);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height)) != 0) {
      FT_Done_Face(face);
      return nullptr;
    }
    return std::unique_ptr<FreeTypeFont>(new FreeTypeFont(std::move(data), face, height, request.underline));
  }
  ~FreeTypeFont() override { FT_Done_Face(face_); }

  int advance(uint8_t character) const override { return glyph(character).advance; }

 protected:
  void draw_glyph(Surface& surface, int x, int baseline, uint8_t character, uint32_t colour,
                  const Rect& clip) const override {
    const Glyph& g = glyph(character);
    const int left = x + g.left;
    const int top = baseline - g.top;
    for (int row = 0; row < g.rows; ++row) {
      const int y = top + row;
      if (y < clip.top || y >= clip.bottom) continue;
      const uint8_t* bits = g.bits.data() + static_cast<size_t>(row) * static_cast<size_t>(g.pitch);
      for (int col = 0; col < g.width; ++col) {
        if (!(bits[col >> 3] & (0x80 >> (col & 7)))) continue;
        const int px = left + col;
        if (px >= clip.left && px < clip.right) surface.set_pixel(px, y, colour);
      }
    }
  }

 private:
  struct Glyph {
    bool loaded = false;
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    int pitch = 0;
    std::vector<uint8_t> bits;  // one bit per pixel, most significant first
  };

  FreeTypeFont(std::shared_ptr<const std::vector<uint8_t>> data, FT_Face face, int height, bool underline)
      : data_(std::move(data)), face_(face) {
    const int upem = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    long ascent = face->ascender;
    long descent = -face->descender;
    if (os2 && os2->version != 0xFFFF) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    metrics_.ascent = scale_units(ascent, height, upem);
    metrics_.descent = scale_units(descent, height, upem);
    if (hhea) {
      const long gap = hhea->Ascender - hhea->Descender + hhea->Line_Gap - (ascent + descent);
      metrics_.external_leading = std::max(0, scale_units(gap, height, upem));
    }
    underline_ = underline;
    underline_offset_ = std::max(1, scale_units(-face->underline_position, height, upem));
    underline_thickness_ = std::max(1, scale_units(face->underline_thickness, height, upem));
  }

  const Glyph& glyph(uint8_t character) const {
    Glyph& g = glyphs_[character];
    if (g.loaded) return g;
    g.loaded = true;
    const FT_UInt index = FT_Get_Char_Index(face_, to_unicode(character));
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return g;
    const FT_GlyphSlot slot = face_->glyph;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.rows == 0 || bitmap.width == 0) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.pitch = (g.width + 7) / 8;
    g.bits.resize(static_cast<size_t>(g.pitch) * static_cast<size_t>(g.rows));
    for (int row = 0; row < g.rows; ++row) {
      const unsigned char* from = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
      std::copy(from, from + g.pitch, g.bits.begin() + static_cast<ptrdiff_t>(row) * g.pitch);
    }
    TrimEdgeSpurs(index, g);
    // The faces put the underscore low in their descent (at 12 pixels its row is the third below
    // the baseline, the descent's last), where a box as high as the interface's lines cuts it
    // off. It is drawn on the row of the face's own underline, under the letters' feet, never
    // lower than the face puts it.
    if (character == '_' && g.top < 0 && -g.top > underline_offset_) g.top = -underline_offset_;
    return g;
  }

  // The faces carry no horizontal hints, so a round letter's widest row (the bar of an "e", the
  // middle of an "o") inks one pixel more at each side whose centre the outline just covers. At
  // small sizes that pixel fills the letter's cell to its edge and joins it to its neighbour as a
  // stroke between the letters. A pixel of the glyph's outermost column that sticks out from the
  // ink beside it and that the outline covers less than kSpurCoverage of is left out; strokes
  // that end in that column (a "t"'s bar, a "v"'s tip) cover more, or have nothing beside them.
  void TrimEdgeSpurs(FT_UInt index, Glyph& g) const {
    if (g.width < 3 || FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO) != 0 ||
        FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0)
      return;
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& grey = slot->bitmap;
    if (grey.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    auto coverage = [&](int col, int row) -> int {
      const int x = col + g.left - slot->bitmap_left;
      const int y = row - g.top + slot->bitmap_top;
      if (x < 0 || y < 0 || x >= static_cast<int>(grey.width) || y >= static_cast<int>(grey.rows)) return 0;
      return grey.buffer[static_cast<ptrdiff_t>(y) * grey.pitch + x];
    };
    // The byte holding a pixel of the glyph's bitmap, and the pixel's bit in it.
    auto byte = [&](int col, int row) -> uint8_t& {
      return g.bits[static_cast<size_t>(row) * static_cast<size_t>(g.pitch) + static_cast<size_t>(col >> 3)];
    };
    auto bit = [](int col) { return static_cast<uint8_t>(0x80 >> (col & 7)); };
    auto ink = [&](int col, int row) { return (byte(col, row) & bit(col)) != 0; };
    std::vector<std::pair<int, int>> spurs;
    for (const auto& [edge, inside] : {std::pair{0, 1}, std::pair{g.width - 1, g.width - 2}})
      for (int row = 0; row < g.rows; ++row)
        if (ink(edge, row) && ink(inside, row) && coverage(edge, row) < kSpurCoverage) spurs.emplace_back(edge, row);
    for (const auto& [col, row] : spurs) byte(col, row) &= static_cast<uint8_t>(~bit(col));
  }
  static constexpr int kSpurCoverage = 140;  // of 255: a little more than half the pixel

  std::shared_ptr<const std::vector<uint8_t>> data_;  // FreeType reads the face from it
  FT_Face face_;
  mutable std::array<Glyph, 256> glyphs_{};
};

}  // namespace

int64_t Font::text_width(const char* text, int length, int char_extra) const {
  int64_t width = 0;
  for (int i = 0; i < length; ++i) width += advance(static_cast<uint8_t>(text[i])) + char_extra;
  return width;
}

int Font::placement(const char* text, int length, int64_t max_extent, int char_extra, std::vector<int>* advances,
                    std::vector<int64_t>* carets) const {
  if (advances) advances->clear();
  if (carets) carets->clear();
  int64_t sum = 0;
  int fit = 0;
  for (int i = 0; i < length; ++i) {
    const int w = advance(static_cast<uint8_t>(text[i])) + char_extra;
    if (max_extent >= 0 && sum + w > max_extent) break;
    if (advances) advances->push_back(w);
    if (carets) carets->push_back(sum);
    sum += w;
    fit = i + 1;
  }
  return fit;
}

int64_t Font::draw_text(Surface& surface, int x, int top, const char* text, int length, uint32_t colour,
                        const uint32_t* background, int char_extra, const Rect& clip) const {
  const int64_t extent = text_width(text, length, char_extra);
  if (surface.is_lost() || length <= 0) return extent;
  Rect area{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, surface.width()),
            std::min(clip.bottom, surface.height())};
  if (area.empty()) return extent;
  const int baseline = top + metrics_.ascent;
  const int64_t right = static_cast<int64_t>(x) + extent;
  if (background) {
    Rect cell{std::max(area.left, x), std::max(area.top, top),
              static_cast<int>(std::min<int64_t>(area.right, right)),
              std::min(area.bottom, baseline + metrics_.descent)};
    if (!cell.empty()) surface.fill(&cell, *background);
  }
  int64_t pen = x;
  for (int i = 0; i < length && pen < area.right + 64; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (pen > -4096) draw_glyph(surface, static_cast<int>(pen), baseline, c, colour, area);
    pen += advance(c) + char_extra;
  }
  if (underline_) {
    Rect line{std::max(area.left, x), std::max(area.top, baseline + underline_offset_),
              static_cast<int>(std::min<int64_t>(area.right, right)),
              std::min(area.bottom, baseline + underline_offset_ + underline_thickness_)};
    if (!line.empty()) surface.fill(&line, colour);
  }
  return extent;
}

std::string font_file_name(const std::string& face, bool bold, bool italic) {
  const std::string name = lower(face);
  std::string family = "Sans";
  if (name == "courier" || name == "courier new" || name == "modern" || name == "liberation mono" || name == "mono" ||
      name == "monospace")
    family = "Mono";
  else if (name == "times" || name == "times new roman" || name == "roman" || name == "liberation serif" ||
           name == "serif")
    family = "Serif";
  else if (name == "arial black")
    bold = true;
  std::string style = bold && italic ? "BoldItalic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  return "Liberation" + family + "-" + style + ".ttf";
}

std::unique_ptr<Font> create_font(const FontRequest& request, bool* substituted) {
  if (substituted) *substituted = false;
  if (g_factory) return g_factory(request);
  const std::string file = font_file_name(request.face, request.bold, request.italic);
  if (auto font = FreeTypeFont::open(file, request)) return font;
  if (substituted) *substituted = true;
  if (auto font = FreeTypeFont::open(font_file_name("Arial", request.bold, request.italic), request)) return font;
  return FreeTypeFont::open(font_file_name("Arial", false, false), request);
}

void set_font_directory(const std::string& folder) { g_font_directory = folder; }

FontFactory set_font_factory(FontFactory factory) {
  FontFactory old = g_factory;
  g_factory = factory;
  return old;
}

}  // namespace platform
