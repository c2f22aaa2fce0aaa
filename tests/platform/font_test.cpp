/*
 * Checks text output against FreeType's own measure and against pixel values worked out by hand:
 * which file a face name leads to, widths and metrics, how many characters fit, and where ink
 * lands on a surface. Font tests build their fonts through one helper. The ink tests draw a string
 * letter by letter, each letter in its own pixel value, so that the two scanning helpers can tell
 * whose ink a pixel is. The font directory is a setting shared by the whole process, so the
 * fallback test sets it again before it ends. The last two tests cover line drawing and blended
 * copying and need no font.
 */
#include "platform/font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/surface_paint.h"
#include "support/temp_folder.h"

namespace {

// The trailing slash is needed, as file names are appended to this string directly.
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/";

// Gives null when no face file can be found, which the fallback test relies on. The flag pointer
// may stay null when the caller does not care whether another face stood in.
std::unique_ptr<platform::Font> Make(const char* face, int height, bool bold = false, bool italic = false,
                                     bool* substituted = nullptr) {
  platform::FontRequest r;
  r.face = face;
  r.pixel_height = height;
  r.bold = bold;
  r.italic = italic;
  return platform::create_font(r, substituted);
}

// The advances FreeType itself gives for the text at that size, hinted for monochrome output.
int FreeTypeWidth(const std::string& file, int height, const char* text) {
  // Each call opens a library of its own, so the measure shares no FreeType state with the font
  // being tested.
  FT_Library lib = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(lib, (std::string(kLiberation) + file).c_str(), 0, &face), 0);
  // A width of 0 tells FreeType to use the same value as the height.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(height));
  int width = 0;
  for (const char* p = text; *p; ++p) {
    FT_Fixed advance = 0;
    // The cast keeps bytes above 0x7F from turning into negative character codes where char is
    // signed.
    FT_Get_Advance(face, FT_Get_Char_Index(face, static_cast<unsigned char>(*p)), FT_LOAD_TARGET_MONO, &advance);
    // Advances come in 16.16 fixed point, and adding half a pixel before the shift rounds to the
    // nearest: 6.5 pixels is 0x68000, becomes 0x70000 and gives 7. Each glyph is rounded on its
    // own, so rounding the total instead could give another width.
    width += static_cast<int>((advance + 0x8000) >> 16);
  }
  // The face goes first, because closing the library also discards the faces opened from it.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return width;
}

// The rows pin the less obvious rules: letter case in a name does not matter, Arial Black gets the
// bold file without the bold flag, Modern is monospaced, and an unknown name gets the sans face
// rather than an error.
TEST(FontTest, FaceNamesMapToTheLiberationFamilies) {
  struct Case {
    const char* face;
    bool bold, italic;
    const char* file;
  } cases[] = {
      {"Arial", false, false, "LiberationSans-Regular.ttf"},
      {"arial", true, false, "LiberationSans-Bold.ttf"},
      {"Arial Black", false, false, "LiberationSans-Bold.ttf"},
      {"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
      {"Courier New", true, true, "LiberationMono-BoldItalic.ttf"},
      {"Modern", false, false, "LiberationMono-Regular.ttf"},
      {"Some Face Nobody Has", false, false, "LiberationSans-Regular.ttf"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::font_file_name(c.face, c.bold, c.italic), c.file) << c.face;
}

// The file in each row has to be the one the font code picks for that face and weight, since the
// reference width is read from it directly. A changed name mapping would therefore show up here as
// a wrong width.
TEST(FontTest, LiberationWidthsMatchFreeTypesOwnMeasure) {
  const char* text = "Korvan: Transium 1,250 VD!";
  struct Case {
    const char* face;
    bool bold;
    int height;
    const char* file;
  } cases[] = {{"Arial", false, 12, "LiberationSans-Regular.ttf"},
               {"Arial", true, 15, "LiberationSans-Bold.ttf"},
               {"Times New Roman", false, 20, "LiberationSerif-Regular.ttf"},
               {"Modern", false, 12, "LiberationMono-Regular.ttf"}};
  for (const Case& c : cases) {
    auto font = Make(c.face, c.height, c.bold);
    ASSERT_TRUE(font) << c.face;
    EXPECT_EQ(font->text_width(text, static_cast<int>(std::strlen(text))), FreeTypeWidth(c.file, c.height, text))
        << c.face << " " << c.height;
  }
  // Character spacing adds to every character.
  auto font = Make("Arial", 12);
  // Three characters with 2 extra pixels each make 6, so the last character is widened too.
  EXPECT_EQ(font->text_width("abc", 3, 2), font->text_width("abc", 3) + 6);
  // The mono face has one advance for every character.
  auto mono = Make("Courier", 12);
  EXPECT_EQ(mono->advance('i'), mono->advance('W'));
}

TEST(FontTest, MetricsFollowTheFacesWindowsMetrics) {
  // Liberation Sans: 2048 units to the em, ascent 1854, descent 434.
  auto font = Make("Arial", 12);
  ASSERT_TRUE(font);
  // 1854 * 12 / 2048 is 10.86 and 434 * 12 / 2048 is 2.54, which round to 11 and 3.
  EXPECT_EQ(font->metrics().ascent, 11);
  EXPECT_EQ(font->metrics().descent, 3);
  auto big = Make("Arial", 100);
  // At 100 pixels the values are 90.53 and 21.19. The 91 rules out cutting off the fraction, and
  // the 21 below rules out always rounding up.
  EXPECT_EQ(big->metrics().ascent, 91);
  EXPECT_EQ(big->metrics().descent, 21);
  EXPECT_EQ(big->metrics().overhang, 0);
}

TEST(FontTest, PlacementCountsWhatFitsWithCaretsAndAdvances) {
  auto font = Make("Courier", 12);
  // With a fixed-pitch face every expected position is a plain multiple of this one advance.
  const int w = font->advance('a');
  ASSERT_GT(w, 0);
  std::vector<int> advances;
  std::vector<int64_t> carets;
  EXPECT_EQ(font->placement("aaaaa", 5, 3 * w, 0, &advances, &carets), 3) << "exactly the extent still fits";
  EXPECT_EQ(font->placement("aaaaa", 5, 3 * w - 1, 0, nullptr, nullptr), 2);
  // Only the three characters that fit are reported. A caret is the left edge of its character, so
  // the first is 0 and the extent's end is not listed.
  EXPECT_EQ(carets, (std::vector<int64_t>{0, w, 2 * w}));
  EXPECT_EQ(advances, (std::vector<int>{w, w, w}));
  EXPECT_EQ(font->placement("aaaaa", 5, -1, 1, &advances, nullptr), 5) << "a negative extent takes everything";
  // The vector still held entries of w from the first call, so this also shows that a second call
  // overwrites old contents.
  EXPECT_EQ(advances[0], w + 1);
}

TEST(FontTest, GlyphsAreMonochromeSoKeyColouredTextStaysExact) {
  auto font = Make("Arial", 16);
  platform::Surface surface(80, 24, platform::kRgb565);
  // In 5-6-5 format one value is full green and the other full red and blue. They share no bits,
  // and any smoothed mix of them would appear as a third value in the set.
  const uint32_t background = 0x07E0, key = 0xF81F;
  surface.fill(nullptr, background);
  const int64_t extent = font->draw_text(surface, 2, 2, "Wjg@", 4, key, nullptr, 0, surface.bounds());
  // The returned extent is the text's width alone; the starting x of 2 is not part of it.
  EXPECT_EQ(extent, font->text_width("Wjg@", 4));
  std::set<uint32_t> seen;
  int inked = 0;
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) {
      seen.insert(surface.pixel(x, y));
      inked += surface.pixel(x, y) == key;
    }
  EXPECT_EQ(seen, (std::set<uint32_t>{background, key})) << "no smoothed in-between colours";
  // The set above is satisfied by a single key pixel, so this asks for a real amount of ink.
  EXPECT_GT(inked, 20);
}

// The letters of a text drawn one by one at their pen positions, each in its own colour (1, 2,
// 3 ... in a 32-bit surface of background 0).
std::unique_ptr<platform::Surface> LettersApart(const platform::Font& font, const std::string& text) {
  // The extra 8 pixels leave a margin of 4 on each side, matching the pen's start at 4, so ink
  // that reaches beyond a letter's cell is still recorded.
  auto made = std::make_unique<platform::Surface>(
      static_cast<int>(font.text_width(text.c_str(), static_cast<int>(text.size()))) + 8,
      font.metrics().ascent + font.metrics().descent + 8, platform::kXrgb8888);
  platform::Surface& surface = *made;
  surface.fill(nullptr, 0);
  int64_t pen = 4;
  for (size_t i = 0; i < text.size(); ++i) {
    // Numbering starts at 1 because 0 is the background. No background colour is passed, so a
    // letter's cell does not wipe out its neighbour's ink.
    font.draw_text(surface, static_cast<int>(pen), 4, &text[i], 1, static_cast<uint32_t>(i + 1), nullptr, 0,
                   surface.bounds());
    pen += font.text_width(&text[i], 1);
  }
  return made;
}

// The pairs of neighbouring letters whose ink touches, side by side or corner to corner.
std::string TouchingPairs(const platform::Surface& s, const std::string& text) {
  // Holds the number of the left letter of each touching pair; being a set, it lists a pair once
  // and in text order.
  std::set<uint32_t> joined;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      // The top byte carries no colour in this format, so it is masked off before letter numbers
      // are compared.
      const uint32_t own = s.pixel(x, y) & 0xFFFFFF;
      if (own == 0) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Looking only for the next number finds each pair from its left letter. The bounds are
          // tested first so that no pixel outside the surface is read.
          if (nx >= 0 && ny >= 0 && nx < s.width() && ny < s.height() && (s.pixel(nx, ny) & 0xFFFFFF) == own + 1)
            joined.insert(own);
        }
    }
  std::string pairs;
  // Letter numbers count from 1 and string positions from 0: in "depleted." number 2 touching
  // number 3 gives substr(1, 2), "ep".
  for (uint32_t own : joined) pairs += text.substr(own - 1, 2) + " ";
  return pairs;
}

// The pieces of one letter's ink (8-connected).
int Pieces(const platform::Surface& s, uint32_t own) {
  std::vector<bool> seen(static_cast<size_t>(s.width() * s.height()), false);
  int pieces = 0;
  for (int start = 0; start < s.width() * s.height(); ++start) {
    // A pixel of this letter not reached by an earlier fill must belong to a new piece. A letter
    // without ink gives 0, so expecting 1 also catches a missing glyph.
    if (seen[static_cast<size_t>(start)] || (s.pixel(start % s.width(), start / s.width()) & 0xFFFFFF) != own) continue;
    ++pieces;
    std::vector<int> stack{start};
    seen[static_cast<size_t>(start)] = true;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = at % s.width() + dx, ny = at / s.width() + dy;
          // Without the column check, stepping right from the last column would give the index of
          // the next row's first pixel and join ink that does not touch.
          if (nx < 0 || ny < 0 || nx >= s.width() || ny >= s.height()) continue;
          const int next = ny * s.width() + nx;
          if (!seen[static_cast<size_t>(next)] && (s.pixel(nx, ny) & 0xFFFFFF) == own) {
            // Marked when pushed, not when popped, so a pixel with several inked neighbours enters
            // the stack once.
            seen[static_cast<size_t>(next)] = true;
            stack.push_back(next);
          }
        }
    }
  }
  return pieces;
}

// The game's messages are bold 12-pixel Arial: the bar of an "e" and the middle of an "o" ink no
// pixel that the outline only just reaches, so no stroke runs from one letter into the next.
TEST(FontTest, NeighbouringLettersOfAMessageKeepApart) {
  struct Case {
    int height;
    bool bold;
    const char* text;
  };
  for (const Case& c : {Case{12, true, "depleted."}, Case{12, true, "Emergency"}, Case{12, true, "Go home"},
                        Case{11, true, "depleted."}, Case{12, false, "depleted."}}) {
    auto font = Make("Arial", c.height, c.bold);
    ASSERT_TRUE(font);
    // Comparing with an empty string makes a failure print the touching pairs. The temporary
    // surface lives until the whole expression has been evaluated.
    EXPECT_EQ(TouchingPairs(*LettersApart(*font, c.text), c.text), "")
        << c.height << " px" << (c.bold ? " bold " : " ") << c.text;
  }
}

// Leaving those pixels out breaks no letter: each lowercase and capital letter but i and j stays
// one piece at the interface's sizes, in every style.
TEST(FontTest, EveryLetterStaysOnePiece) {
  // The dots of i and j are separate pieces by design, hence their absence.
  const std::string letters = "abcdefghklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int height : {9, 10, 11, 12, 13, 14, 16, 24, 48})
    for (int style = 0; style < 4; ++style) {
      // Bit 0 of the style is bold and bit 1 italic, so style 3 is both.
      auto font = Make("Arial", height, (style & 1) != 0, (style & 2) != 0);
      ASSERT_TRUE(font);
      const auto s = LettersApart(*font, letters);
      for (size_t i = 0; i < letters.size(); ++i)
        EXPECT_EQ(Pieces(*s, static_cast<uint32_t>(i + 1)), 1)
            << "'" << letters[i] << "' at " << height << " px, style " << style;
    }
}

TEST(FontTest, DrawingStaysInsideTheClipAndFillsTheCellWhenOpaque) {
  auto font = Make("Arial", 16);
  platform::Surface surface(60, 30, platform::kRgb565);
  // The right and bottom edges are exclusive: columns 10 to 29 may be painted. The text starts at
  // x 0, so its first part has to be cut off as well.
  const platform::Rect clip{10, 0, 30, 30};
  const uint32_t back = 0x001F;
  font->draw_text(surface, 0, 5, "MMMMMM", 6, 0xFFFF, &back, 0, clip);
  const int cell_bottom = 5 + font->metrics().ascent + font->metrics().descent;
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 5 && y < cell_bottom;
      // The surface was never filled, so this also depends on a new surface starting out as zeros.
      if (!inside) EXPECT_EQ(surface.pixel(x, y), 0u) << x << "," << y;
      else EXPECT_NE(surface.pixel(x, y), 0u) << "the cell is filled: " << x << "," << y;
    }
  // A lost surface is left alone.
  surface.mark_lost();
  // Nothing can be drawn, yet the extent is still returned, so a caller's pen moves on as usual.
  EXPECT_EQ(font->draw_text(surface, 0, 0, "M", 1, 0xFFFF, &back, 0, surface.bounds()), font->advance('M'));
}

TEST(FontTest, AMissingFaceFileFallsBackToTheSansFaceAndNoFilesMeanNoFont) {
  // A folder of the test's own: test programs run side by side never share its files.
  test_support::TempWorkingFolder temp;
  const std::string folder = temp.Root();
  // Only the regular sans file is copied, which leaves every other face and style missing from
  // this folder.
  std::filesystem::copy_file(std::string(kLiberation) + "LiberationSans-Regular.ttf",
                             folder + "/LiberationSans-Regular.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  platform::set_font_directory(folder);
  bool substituted = false;
  auto mono = Make("Courier", 12, false, false, &substituted);
  ASSERT_TRUE(mono);
  EXPECT_TRUE(substituted);
  EXPECT_NE(mono->advance('i'), mono->advance('W')) << "the sans face stands in";
  // The flag is still true from the call before, so the call has to write false and not merely
  // leave it untouched.
  auto sans = Make("Arial", 12, false, false, &substituted);
  EXPECT_FALSE(substituted);
  auto bold = Make("Arial", 12, true, false, &substituted);
  EXPECT_TRUE(bold && substituted) << "the regular sans face is the last resort";
  std::filesystem::remove(folder + "/LiberationSans-Regular.ttf");
  // Three fonts made from the deleted file are still alive, but a new request must look for the
  // file again and fail.
  EXPECT_FALSE(Make("Arial", 12));
  platform::set_font_directory("");
  EXPECT_TRUE(Make("Arial", 12));
}

TEST(SurfacePaintTest, LinesLeaveOutTheirEndPointAndStayInTheClip) {
  platform::Surface s(10, 10, platform::kRgb565);
  platform::draw_line(s, 1, 1, 5, 1, 7, s.bounds());
  for (int x = 0; x < 10; ++x) EXPECT_EQ(s.pixel(x, 1), x >= 1 && x < 5 ? 7u : 0u) << x;
  platform::draw_line(s, 0, 9, 9, 0, 3, platform::Rect{0, 0, 5, 10});
  // The line runs along x + y = 9, so (4, 5) is its last point inside a clip ending at x 5 and (5,
  // 4) the first one outside.
  EXPECT_EQ(s.pixel(0, 9), 3u);
  EXPECT_EQ(s.pixel(4, 5), 3u);
  EXPECT_EQ(s.pixel(5, 4), 0u) << "outside the clip";
  // Far-away end points are clipped, not overflowed.
  platform::draw_line(s, -2000000000, 8, 2000000000, 8, 5, s.bounds());
  // The end points lie 4,000,000,000 apart, more than a signed 32-bit integer holds.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(s.pixel(x, 8), 5u);
}

TEST(SurfacePaintTest, BlendMixesChannelsAndSkipsTheKey) {
  platform::Surface dst(4, 1, platform::kXrgb8888), src(4, 1, platform::kXrgb8888);
  dst.fill(nullptr, 0x00000000);
  src.set_pixel(0, 0, 0x00FF8040);
  src.set_pixel(1, 0, 0x00FF00FF);  // the key
  const platform::Rect all{0, 0, 4, 1};
  EXPECT_EQ(platform::blend_blit(dst, all, src, all, 127, true, 0x00FF00FF), platform::SurfaceResult::Ok);
  // The destination is black and adds nothing. Each channel is scaled by 127 / 255 and cut down to
  // a whole number: 0xFF gives 127, 0x80 gives 63 and 0x40 gives 31.
  EXPECT_EQ(dst.pixel(0, 0), (0xFFu * 127 / 255) << 16 | (0x80u * 127 / 255) << 8 | (0x40u * 127 / 255));
  // Blended like the others, the key pixel would have become 0x7F007F.
  EXPECT_EQ(dst.pixel(1, 0), 0u);
  platform::Surface other(4, 1, platform::kRgb565);
  // The source is 16-bit and the destination 32-bit; the mismatch is reported, not converted.
  EXPECT_EQ(platform::blend_blit(dst, all, other, all, 127, false, 0), platform::SurfaceResult::Unsupported);
}

}  // namespace
