/*
 * Checks that fonts are laid out as glyph cells in one square texture, measured, and drawn as
 * textured screen quads. Most tests swap the platform's font factory for a box-drawing face whose
 * metrics come from one shared table, so cell positions and widths can be worked out by hand; a
 * test sets that table before it creates a font. The drawing tests also replace the renderer's
 * back end with one that records triangle lists. The last tests use a real face and compare drawn
 * pixels with the face's own drawing on both back ends. Allocation and image counters show what
 * creation and destruction leave behind.
 */
#include "engine/ge_texture_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_lists.h"
#include "engine/ge_material.h"
#include "engine/ge_renderer.h"
#include "engine/ge_texture_image.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "software_view.h"
#include "platform/font.h"
#include "platform/surface.h"

namespace {

using engine_test::EngineTest;

// A face of the test's own: advances from a table, ascent 12 and descent 4 unless changed, each
// glyph drawn as a box filling its whole cell (advance by ascent + descent).
struct BoxFace {
  // Indexed by character code minus 32, so the 96 entries cover codes 32 to 127: 'W' (87) is entry
  // 55.
  std::array<int, 96> advances{};
  int ascent = 12;
  int descent = 4;
  // When set, the factory returns null, which stands for a face the platform cannot make. The
  // request is still recorded.
  bool fail = false;
  platform::FontRequest last;
};
// One object shared by the tests and by the fonts made through the factory, because the factory is
// a plain function and has no other way to receive a test's settings. Values carry over from test
// to test unless SetUp resets them.
BoxFace& Face() {
  static BoxFace face;
  return face;
}

// Ascent and descent are copied when the font is constructed, but advances are read from the
// shared table at each call. Changing the table later therefore alters the advances of a live font
// while its line metrics stay as they were.
class BoxFont : public platform::Font {
 public:
  BoxFont() {
    metrics_.ascent = Face().ascent;
    metrics_.descent = Face().descent;
    metrics_.external_leading = 2;
  }
  // Codes outside 32 to 127 have no table entry. Returning 0 for them keeps the index in range and
  // makes their box empty.
  int advance(uint8_t c) const override { return c >= 32 && c < 128 ? Face().advances[c - 32] : 0; }
  static std::unique_ptr<platform::Font> Make(const platform::FontRequest& r) {
    Face().last = r;
    if (Face().fail) return nullptr;
    return std::make_unique<BoxFont>();
  }

 protected:
  // The box runs from baseline - ascent up to, but not including, baseline + descent: with 12 and
  // 4 and a baseline of 12 it fills rows 0 to 15. Since a glyph inks its full cell, a single
  // corner pixel is enough to show where the layout put it. The clip's right and bottom edges are
  // exclusive too.
  void draw_glyph(platform::Surface& s, int x, int baseline, uint8_t c, uint32_t colour,
                  const platform::Rect& clip) const override {
    for (int y = baseline - metrics_.ascent; y < baseline + metrics_.descent; ++y)
      for (int i = 0; i < advance(c); ++i)
        if (x + i >= clip.left && x + i < clip.right && y >= clip.top && y < clip.bottom) s.set_pixel(x + i, y, colour);
  }
};

// A Direct3D-type back end that keeps a copy of every triangle list it is given and counts the
// world-transform resets (which the front end sends to Direct3D back ends only).
class TextureFontRecordingBackEnd : public geRendererBackEnd {
 public:
  TextureFontRecordingBackEnd() : geRendererBackEnd(kGeDirect3dRenderer) {}
  int32_t ResetWorldTransform() override {
    ++resets;
    return kGeNoError;
  }
  // The copied list still holds pointers to the caller's arrays, so the contents are copied out as
  // well and tests read those copies after the draw has returned. The vertices are taken to be
  // geTextVertex, so this back end suits text drawing only.
  int32_t RenderTriangleList(geTriangleList* list) override {
    lists.push_back(*list);
    const auto* v = static_cast<const geTextVertex*>(list->vertices);
    vertices.assign(v, v + list->vertexCount);
    indices.assign(list->indices, list->indices + list->indexCount);
    return kGeNoError;
  }
  int32_t GetNumGraphicsDevices(int32_t* count) override {
    *count = 0;
    return kGeNoError;
  }
  int32_t GetGraphicsDevices(int32_t*) override { return kGeNoError; }

  int resets = 0;
  std::vector<geTriangleList> lists;
  // Replaced at each call, unlike the growing list above: after several draws these two hold the
  // last one's data.
  std::vector<geTextVertex> vertices;
  std::vector<int32_t> indices;
};

class TextureFontTest : public EngineTest {
 protected:
  // The table is reset after the base setup and before a test body runs, so each test starts from
  // ascent 12, descent 4 and 2 pixels for each of the 96 glyphs. A test that needs other widths
  // changes them before calling MakeFont.
  void SetUp() override {
    EngineTest::SetUp();
    previous_ = platform::set_font_factory(&BoxFont::Make);
    Face() = BoxFace{};
    Face().advances.fill(2);
  }
  // The earlier factory goes back first, so that later tests in the same process which want a real
  // face do not get boxes.
  void TearDown() override {
    platform::set_font_factory(previous_);
    EngineTest::TearDown();
  }

  // Uses EXPECT because the fatal ASSERT macros work only in functions returning void. On failure
  // the caller gets whatever creation left in the pointer, initially null, and has to check it
  // before use.
  geFont* MakeFont(int32_t style = 0) {
    geFont* font = nullptr;
    EXPECT_EQ(geCreateFont("Box", 16, style, &font), kGeNoError);
    return font;
  }

  platform::FontFactory previous_ = nullptr;
};

// The pixel (alpha, red, green, blue) at x, y of a 32-bit image.
std::array<uint8_t, 4> PixelAt(geTextureImage* image, int x, int y) {
  geTextureImageDesc desc{};
  EXPECT_EQ(geLockTextureImage(image, &desc), kGeNoError);
  std::array<uint8_t, 4> p{};
  // Rows are desc.pitch bytes apart, which need not equal width times 4, so the row offset uses
  // the pitch and only the column offset uses the 4-byte pixel size.
  std::memcpy(p.data(), desc.pixels + static_cast<size_t>(y) * desc.pitch + x * 4, 4);
  geUnlockTextureImage(image);
  return p;
}

// Works on the size calculation alone, with no font or engine. The result must be a side long
// enough for the rows that the glyphs really break into, not merely for their total area.
TEST(FontTextureSize, FollowsAreaAndRows) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> runs;  // (count, advance) in character order
    int32_t line_height;
    int32_t result;
    // Compared only when the expected result is success; the error cases carry 0 as a filler.
    int32_t size;
  };
  // In the last two cases a 4000-pixel glyph fills a row of a 4096 texture by itself, so 96 glyphs
  // take 96 rows: at height 40 that is 3840 and fits, at height 50 it is 4800 and does not. In the
  // 1000-pixel case the area is 96000, which a side of 512 would hold, but the width pushes it to
  // 1024.
  const Case cases[] = {
      // 92 x 2 + 4 x 1 = 188 pixels of advance, 16 high: 3008 pixels need 64; three rows of 64.
      {"area 3008 in three rows", {{92, 2}, {4, 1}}, 16, kGeNoError, 64},
      // The same area, but five 33-pixel glyphs take a row each at 64 (5 rows > 64 / 16).
      {"area 3008 in five rows", {{5, 33}, {69, 0}, {22, 1}}, 16, kGeNoError, 128},
      {"all glyphs empty", {{96, 0}}, 16, kGeNoError, 16},
      // The area needs 512, but no glyph may be wider than the texture.
      {"glyphs wider than the area's side", {{96, 1000}}, 1, kGeNoError, 1024},
      {"taller than the largest texture", {{96, 1}}, 5000, kGeSizeOutOfRange, 0},
      {"wider than the largest texture", {{1, 5000}, {95, 1}}, 16, kGeSizeOutOfRange, 0},
      {"negative advance", {{1, -1}, {95, 1}}, 16, kGeSizeOutOfRange, 0},
      {"no line height", {{96, 2}}, 0, kGeSizeOutOfRange, 0},
      {"one row per glyph fits 4096", {{96, 4000}}, 40, kGeNoError, 4096},
      {"one row per glyph beyond 4096", {{96, 4000}}, 50, kGeSizeOutOfRange, 0},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> advances;
    for (auto [count, advance] : c.runs) advances.insert(advances.end(), count, advance);
    // The function receives a bare pointer with no count, so a case whose runs do not add up to 96
    // has to stop here, before the call.
    ASSERT_EQ(advances.size(), 96u) << c.what;
    int32_t size = 0;
    EXPECT_EQ(geFontTextureSize(advances.data(), c.line_height, &size), c.result) << c.what;
    if (c.result == kGeNoError) {
      EXPECT_EQ(size, c.size) << c.what;
    }
  }
}

TEST_F(TextureFontTest, GlyphRecordsAndPixelsFollowTheLayout) {
  // Texture 64 (area 96 x 2 x 16 = 3072): 32 glyphs of 2 pixels per row, the 33rd ('@') starts row 2.
  geFont* font = MakeFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->textureSize, 64);
  EXPECT_EQ(font->ascent, 12);
  EXPECT_EQ(font->descent, 4);
  EXPECT_EQ(font->leading, 2);
  const float unit = 1.0f / 64;
  struct Expect {
    char c;
    float u, v;
  };
  // The characters sit at the row boundaries. '?' is index 31, the last of row 1, at 31 x 2 = 62;
  // '@' is index 32 and wraps to the left edge; '`' is index 64 and opens row 3; '\x7f' is index
  // 95 and closes it.
  for (const Expect& e : {Expect{' ', 0, 0}, Expect{'!', 2 * unit, 0}, Expect{'?', 62 * unit, 0},
                          Expect{'@', 0, 16 * unit}, Expect{'A', 2 * unit, 16 * unit}, Expect{'`', 0, 32 * unit},
                          Expect{'\x7f', 62 * unit, 32 * unit}}) {
    const geFontGlyph& g = font->glyphs[e.c - 32];
    EXPECT_FLOAT_EQ(g.u, e.u) << e.c;
    EXPECT_FLOAT_EQ(g.v, e.v) << e.c;
    EXPECT_FLOAT_EQ(g.w, 2 * unit) << e.c;
    EXPECT_FLOAT_EQ(g.h, 16 * unit) << e.c;
  }
  // The glyph image: 32-bit with alpha, the drawn glyph opaque white, the rest fully transparent.
  ASSERT_NE(font->image, nullptr);
  EXPECT_EQ(font->image->pixelFormat, 8);
  EXPECT_EQ(font->image->width, 64);
  using P = std::array<uint8_t, 4>;
  EXPECT_EQ(PixelAt(font->image, 0, 0), (P{255, 255, 255, 255})) << "space's box";
  // Index 95 covers columns 62 and 63 and rows 32 to 47, so this is its bottom right pixel. The
  // row below it, 48, is the first that no glyph touches.
  EXPECT_EQ(PixelAt(font->image, 63, 47), (P{255, 255, 255, 255})) << "the last glyph's corner";
  EXPECT_EQ(PixelAt(font->image, 0, 48), (P{0, 0, 0, 0})) << "below the three rows";
  EXPECT_EQ(PixelAt(font->image, 63, 63), (P{0, 0, 0, 0}));
  // Texture and material around the image: the material is white and opaque.
  ASSERT_NE(font->texture, nullptr);
  geTextureImage* image = nullptr;
  ASSERT_EQ(geGetTextureImage(font->texture, &image), kGeNoError);
  EXPECT_EQ(image, font->image);
  ASSERT_NE(font->material, nullptr);
  EXPECT_EQ(font->material->texture, font->texture);
  for (float value : {font->material->color[0], font->material->color[2], font->material->ambient,
                      font->material->diffuse, font->material->third, font->material->alpha})
    EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(geDestroyFont(font), kGeNoError);
}

TEST_F(TextureFontTest, StyleBitsReachTheFace) {
  // Each bit is tried alone, then all three together, so a bit that masks another would show up as
  // well as one that is dropped.
  for (int32_t style : {0, 1, 2, 4, 7}) {
    geFont* font = MakeFont(style);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Face().last.face, "Box");
    EXPECT_EQ(Face().last.pixel_height, 16);
    EXPECT_EQ(Face().last.bold, (style & 1) != 0) << style;
    EXPECT_EQ(Face().last.italic, (style & 2) != 0) << style;
    EXPECT_EQ(Face().last.underline, (style & 4) != 0) << style;
    geDestroyFont(font);
  }
}

TEST_F(TextureFontTest, CreationErrorsLeaveNothingBehind) {
  // The counters are read before the first attempt and compared after the last, so one comparison
  // covers the failures at every stage: bad arguments, no face, no line height and no fitting
  // texture.
  int32_t bytes_before = 0;
  utGetAllocatedBytes(&bytes_before);
  const int32_t images_before = geGetTextureMemoryCounters()->memoryImages;
  geFont* font = nullptr;
  EXPECT_EQ(geCreateFont(nullptr, 16, 0, &font), kGeNullPtrParam);
  EXPECT_EQ(geCreateFont("Box", 16, 0, nullptr), kGeNullPtrParam);
  EXPECT_EQ(geCreateFont("Box", 0, 0, &font), kGeSizeOutOfRange);
  EXPECT_EQ(geCreateFont("Box", kGeMaxFontHeight + 1, 0, &font), kGeSizeOutOfRange);
  Face().fail = true;
  EXPECT_EQ(geCreateFont("Box", 16, 0, &font), kGeInternalError) << "the face cannot be made";
  Face().fail = false;
  Face().ascent = 0;
  Face().descent = 0;
  EXPECT_EQ(geCreateFont("Box", 16, 0, &font), kGeInternalError) << "a face without a line height";
  // The line height is 50 and two 3000-pixel glyphs do not fit side by side in 4096, so the layout
  // needs 96 x 50 = 4800 rows of pixels. Neither the width nor the height alone is too large; the
  // two together are.
  Face().ascent = 40;
  Face().descent = 10;
  Face().advances.fill(3000);
  EXPECT_EQ(geCreateFont("Box", 16, 0, &font), kGeSizeOutOfRange) << "glyphs beyond the largest texture";
  // Holds for all the failed calls above, since the same pointer was passed to each of them.
  EXPECT_EQ(font, nullptr);
  int32_t bytes_after = 0;
  utGetAllocatedBytes(&bytes_after);
  EXPECT_EQ(bytes_after, bytes_before);
  EXPECT_EQ(geGetTextureMemoryCounters()->memoryImages, images_before);
}

TEST_F(TextureFontTest, DestroyFreesTextureAndImageOnce) {
  int32_t bytes_before = 0;
  utGetAllocatedBytes(&bytes_before);
  const int32_t images_before = geGetTextureMemoryCounters()->memoryImages;
  geFont* font = MakeFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(geGetTextureMemoryCounters()->memoryImages, images_before + 1) << "the 24-bit image is gone";
  // Two owners mean that destroying the font has to release both references before the texture and
  // its image can go. The counter checks below depend on that.
  EXPECT_EQ(font->texture->refCount, 2) << "the font's and the material's";
  EXPECT_EQ(geDestroyFont(font), kGeNoError);
  EXPECT_EQ(geGetTextureMemoryCounters()->memoryImages, images_before);
  int32_t bytes_after = 0;
  utGetAllocatedBytes(&bytes_after);
  EXPECT_EQ(bytes_after, bytes_before);
  EXPECT_EQ(geDestroyFont(nullptr), kGeNullPtrParam);
}

TEST_F(TextureFontTest, InfoCopiesTheFontAndCutsLongFaces) {
  geFont* font = MakeFont();
  ASSERT_NE(font, nullptr);
  geFontInfo info{};
  ASSERT_EQ(geGetFontInfo(font, &info), kGeNoError);
  EXPECT_STREQ(info.faceName, "Box");
  EXPECT_EQ(info.height, 16);
  EXPECT_EQ(info.image, font->image);
  EXPECT_EQ(info.texture, font->texture);
  EXPECT_EQ(info.material, font->material);
  EXPECT_EQ(info.ascent, 12);
  EXPECT_EQ(info.descent, 4);
  EXPECT_EQ(info.leading, 2);
  EXPECT_EQ(info.textureSize, 64);
  EXPECT_EQ(geGetFontInfo(font, nullptr), kGeNullPtrParam);
  geDestroyFont(font);

  // The name is longer than the fixed field in geFontInfo. The copy keeps kGeFontFaceField - 1
  // characters and leaves the last place for the terminator, while the font's own string is not
  // cut.
  const std::string long_face(400, 'F');
  ASSERT_EQ(geCreateFont(long_face.c_str(), 16, 0, &font), kGeNoError);
  ASSERT_EQ(geGetFontInfo(font, &info), kGeNoError);
  EXPECT_EQ(std::string(info.faceName), long_face.substr(0, kGeFontFaceField - 1));
  EXPECT_STREQ(font->faceName, long_face.c_str()) << "the font keeps the whole name";
  geDestroyFont(font);
}

TEST_F(TextureFontTest, MeasuresGlyphWidths) {
  // Set before the font is made, so that its cells are laid out with these widths. Space keeps the
  // default 2, which makes "Wi W" 7 + 1 + 2 + 7 = 17 and its first two characters 8.
  Face().advances['i' - 32] = 1;
  Face().advances['W' - 32] = 7;
  geFont* font = MakeFont();
  ASSERT_NE(font, nullptr);
  // Starting from -1 shows that the empty string really writes a width of 0 and still reports the
  // line height.
  float width = -1;
  float height = -1;
  EXPECT_EQ(geGetStringWidth(font, "", -1, &width, &height), kGeNoError);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(height, 16.0f) << "ascent + descent";
  EXPECT_EQ(geGetStringWidth(font, "Wi W", -1, &width, &height), kGeNoError);
  EXPECT_EQ(width, 17.0f);
  EXPECT_EQ(geGetStringWidth(font, "Wi W", 2, &width, &height), kGeNoError);
  EXPECT_EQ(width, 8.0f);
  // Characters without a glyph (a control character, Windows-1252 letters) measure 0.
  EXPECT_EQ(geGetStringWidth(font, "W\t\xe9W", -1, &width, &height), kGeNoError);
  EXPECT_EQ(width, 14.0f);
  // One entry more than the string has characters. The fifth must still be -1 afterwards, which
  // shows that nothing is written past the last character, while '\xff' does get an entry of 0.
  float widths[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(geGetStringCharWidths(font, "iW\xff ", -1, widths), kGeNoError);
  EXPECT_EQ(std::vector<float>(widths, widths + 5), (std::vector<float>{1, 7, 0, 2, -1}));
  EXPECT_EQ(geGetStringWidth(font, nullptr, -1, &width, &height), kGeNullPtrParam);
  EXPECT_EQ(geGetStringCharWidths(font, "a", 1, nullptr), kGeNullPtrParam);
  geDestroyFont(font);
}

// Adds a camera and a renderer whose back end is the recorder, so a test can look at the exact
// triangles that a draw call hands over.
class DrawTextTest : public TextureFontTest {
 protected:
  // The base setup comes first because it installs the box factory and resets the table; the width
  // of 'W' set before it would be lost. The renderer's own back end is deleted before the recorder
  // takes its place, and from then on the renderer holds the recorder, which this class does not
  // delete.
  void SetUp() override {
    TextureFontTest::SetUp();
    ASSERT_EQ(geCreateCamera(640, 480, nullptr, 1, 1, &camera), kGeNoError);
    ASSERT_EQ(geCreateRenderer(kGeDirect3dRenderer, 0, &renderer), kGeNoError);
    delete renderer->backEnd;
    recorder = new TextureFontRecordingBackEnd;
    renderer->backEnd = recorder;
    Face().advances['W' - 32] = 7;
    font = MakeFont();
    ASSERT_NE(font, nullptr);
  }
  // googletest runs this even after a fatal failure in SetUp, so the font may still be null here.
  void TearDown() override {
    if (font) geDestroyFont(font);
    EXPECT_EQ(geDestroyRenderer(renderer), kGeNoError);
    EXPECT_EQ(geDestroyCamera(camera), kGeNoError);
    TextureFontTest::TearDown();
  }
  // Kept out of SetUp so that one test can draw while the camera has no current renderer. The
  // other tests call it first.
  void Attach() {
    ASSERT_EQ(geAttachRendererToCamera(renderer, camera), kGeNoError);
    ASSERT_EQ(geSelectCameraRenderer(camera, renderer), kGeNoError);
  }

  geCamera* camera = nullptr;
  geRenderer* renderer = nullptr;
  TextureFontRecordingBackEnd* recorder = nullptr;
  geFont* font = nullptr;
};

TEST_F(DrawTextTest, DrawsOneScreenQuadPerCharacter) {
  Attach();
  geTextPosition position{10, 20, -1};
  ASSERT_EQ(geDrawText(camera, "W!", -1, &position, 0x80ff0000u, font), kGeNoError);
  EXPECT_EQ(recorder->resets, 1);
  ASSERT_EQ(recorder->lists.size(), 1u);
  const geTriangleList& list = recorder->lists[0];
  EXPECT_EQ(list.flags, 6);
  EXPECT_EQ(list.alpha, 1.0f);
  EXPECT_EQ(list.texture, font->texture);
  EXPECT_EQ(list.indexKind, 0);
  EXPECT_EQ(list.vertexCount, 8);
  EXPECT_EQ(list.indexCount, 12);

  // The quads are already in screen coordinates, so each vertex carries the same depth value, the
  // reciprocal of the near distance, and z stays 0.
  const float rhw = 1.0f / camera->nearDistance;
  const geFontGlyph& w = font->glyphs['W' - 32];
  const geFontGlyph& bang = font->glyphs['!' - 32];
  struct V {
    float x, y, u, v;
  };
  // Each quad lists top left, top right, bottom left, bottom right. 'W' is 7 wide and spans x 10
  // to 17, '!' is 2 wide and spans 17 to 19, and the 16-pixel line spans y 20 to 36.
  const V expected[8] = {
      {10, 20, w.u, w.v},          {17, 20, w.u + w.w, w.v},          {10, 36, w.u, w.v + w.h},
      {17, 36, w.u + w.w, w.v + w.h}, {17, 20, bang.u, bang.v},       {19, 20, bang.u + bang.w, bang.v},
      {17, 36, bang.u, bang.v + bang.h}, {19, 36, bang.u + bang.w, bang.v + bang.h},
  };
  ASSERT_EQ(recorder->vertices.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const geTextVertex& v = recorder->vertices[i];
    EXPECT_FLOAT_EQ(v.x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(v.y, expected[i].y) << i;
    EXPECT_FLOAT_EQ(v.u, expected[i].u) << i;
    EXPECT_FLOAT_EQ(v.v, expected[i].v) << i;
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_FLOAT_EQ(v.rhw, rhw);
    EXPECT_EQ(v.colour, 0x80ff0000u) << "the colour word unchanged";
  }
  // Two triangles per quad, (0, 2, 1) and (2, 3, 1), wound the same way and sharing the edge from
  // 1 to 2. The second quad repeats the pattern with 4 added.
  EXPECT_EQ(recorder->indices, (std::vector<int32_t>{0, 2, 1, 2, 3, 1, 4, 6, 5, 6, 7, 5}));
  EXPECT_EQ(position.endX, 19);
  EXPECT_EQ(position.x, 10) << "the start is left alone";
}

TEST_F(DrawTextTest, LengthsAndLimits) {
  Attach();
  struct Case {
    const char* what;
    std::string text;
    int32_t length;
    int32_t result;
    size_t quads;  // 0: nothing reaches the renderer
    int32_t end_x;
  };
  // With 'W' at 7 and 'a' at 2, three W end at 21 and 255 a end at 510. The limit applies to the
  // characters asked for, so 256 out of a 300-character text is refused too. Length 0 leaves endX
  // at its starting -1, whereas a text with only glyphless characters writes the unmoved pen
  // position, 0.
  const Case cases[] = {
      {"whole string", "WWW", -1, kGeNoError, 3, 21},
      {"first two", "WWW", 2, kGeNoError, 2, 14},
      {"length 0", "WWW", 0, kGeNoError, 0, -1},
      {"255 characters", std::string(255, 'a'), -1, kGeNoError, 255, 510},
      {"256 characters", std::string(256, 'a'), -1, kGeUnimplemented, 0, -1},
      {"256 asked of a longer text", std::string(300, 'a'), 256, kGeUnimplemented, 0, -1},
      {"characters without a glyph", "W\x01\xe9W", -1, kGeNoError, 2, 14},
      {"only characters without a glyph", "\x01\x02", -1, kGeNoError, 0, 0},
  };
  for (const Case& c : cases) {
    // The recorder keeps adding lists, so the count is per case only if it is emptied here.
    recorder->lists.clear();
    geTextPosition position{0, 0, -1};
    EXPECT_EQ(geDrawText(camera, c.text.c_str(), c.length, &position, 0xffffffffu, font), c.result) << c.what;
    EXPECT_EQ(recorder->lists.size(), c.quads ? 1u : 0u) << c.what;
    // The second condition keeps a failed count check above from turning into a read of an empty
    // vector.
    if (c.quads && !recorder->lists.empty()) {
      EXPECT_EQ(recorder->lists[0].vertexCount, static_cast<int32_t>(c.quads * 4)) << c.what;
      EXPECT_EQ(recorder->lists[0].indexCount, static_cast<int32_t>(c.quads * 6)) << c.what;
    }
    EXPECT_EQ(position.endX, c.end_x) << c.what;
  }
}

TEST_F(DrawTextTest, EndRoundsToTheNearestPixel) {
  Attach();
  // Text may start left of the screen: a pen ending at -1 ends at -1, not at 0.
  geTextPosition position{-3, 0, 0};
  ASSERT_EQ(geDrawText(camera, "!", -1, &position, 0, font), kGeNoError);
  EXPECT_EQ(position.endX, -1);
  // Two glyphs of 2 pixels take the pen from -30 to -26.
  position = {-30, 0, 0};
  ASSERT_EQ(geDrawText(camera, "!!", -1, &position, 0, font), kGeNoError);
  EXPECT_EQ(position.endX, -26);
}

TEST_F(DrawTextTest, NeedsArgumentsAndARenderer) {
  // The 7 is a marker: a refused draw must leave endX as it was.
  geTextPosition position{0, 0, 7};
  EXPECT_EQ(geDrawText(camera, "W", -1, &position, 0, font), kGeNoCurrentRenderer);
  EXPECT_EQ(position.endX, 7);
  Attach();
  EXPECT_EQ(geDrawText(nullptr, "W", -1, &position, 0, font), kGeNullPtrParam);
  EXPECT_EQ(geDrawText(camera, nullptr, -1, &position, 0, font), kGeNullPtrParam);
  EXPECT_EQ(geDrawText(camera, "W", -1, nullptr, 0, font), kGeNullPtrParam);
  EXPECT_EQ(geDrawText(camera, "W", -1, &position, 0, nullptr), kGeNullPtrParam);
  EXPECT_TRUE(recorder->lists.empty());
}

// The faces the interface names, made from the real font files.
using RealFaceTest = EngineTest;

// No box factory is installed in this fixture, so the platform's real face is loaded. Glyph sizes
// are not known in advance, and the checks are relations that hold whatever they are.
TEST_F(RealFaceTest, MakeTextureFonts) {
  for (int32_t style : {0, 1, 2, 4}) {
    geFont* font = nullptr;
    ASSERT_EQ(geCreateFont("Arial", 12, style, &font), kGeNoError) << style;
    EXPECT_GT(font->ascent, 0);
    EXPECT_GT(font->descent, 0);
    const int32_t d = font->textureSize;
    // A power of two shares no bits with the number below it: 64 & 63 is 0, but 96 & 95 is 64.
    EXPECT_EQ(d & (d - 1), 0) << "a power of two";
    EXPECT_EQ(font->glyphs[0].u, 0.0f);
    EXPECT_EQ(font->glyphs[0].v, 0.0f);
    // Every glyph lies inside the texture; some pixels of 'M' are drawn, its space is blank.
    int opaque_m = 0;
    int opaque_space = 0;
    for (int i = 0; i < kGeFontGlyphCount; ++i) {
      const geFontGlyph& g = font->glyphs[i];
      EXPECT_LE(g.u + g.w, 1.0f) << i;
      EXPECT_LE(g.v + g.h, 1.0f) << i;
    }
    // Turns the glyph's texture fractions back into pixels. Multiplying by d, a power of two, adds
    // no rounding of its own before the cast. Element 0 of a pixel is its alpha, and only full
    // opacity counts.
    auto count_opaque = [&](const geFontGlyph& g) {
      int opaque = 0;
      const int x0 = static_cast<int>(g.u * d), y0 = static_cast<int>(g.v * d);
      for (int y = y0; y < y0 + static_cast<int>(g.h * d); ++y)
        for (int x = x0; x < x0 + static_cast<int>(g.w * d); ++x) opaque += PixelAt(font->image, x, y)[0] == 255;
      return opaque;
    };
    opaque_m = count_opaque(font->glyphs['M' - 32]);
    opaque_space = count_opaque(font->glyphs[0]);
    EXPECT_GT(opaque_m, 10) << style;
    // Style 4 is underlined, and an underline may put ink in the space's cell, so blankness is not
    // required there.
    if (style != 4) {
      EXPECT_EQ(opaque_space, 0) << style;
    }
    float width = 0;
    float height = 0;
    ASSERT_EQ(geGetStringWidth(font, "MM", -1, &width, &height), kGeNoError);
    EXPECT_EQ(width, 2 * font->glyphs['M' - 32].w * d);
    geDestroyFont(font);
  }
}

// The printable characters, each followed by a space (so no letter stands beside its neighbour in
// the texture), drawn through a real camera on each back end in a real face, the font registered
// with the renderer as the display registers it (its material and its texture). Every pixel the
// text inks is ink of the same text drawn by the face itself at the same pen positions: a pixel of
// text where the face draws none is a stray stroke beside a letter, a filled cell or a letter
// drawn a pixel aside. Both back ends ink the same pixels.
TEST_F(RealFaceTest, DrawnTextInksOnlyWhereTheFaceDoes) {
  // A row of 32 characters holds 16 printable ones and their spaces. The 94 printable characters
  // give a string of 188, which makes five full rows and a sixth of 28.
  constexpr int kW = 640, kH = 240, kPerRow = 32;
  std::string characters;
  for (int c = 33; c < 127; ++c) characters += std::string(1, static_cast<char>(c)) + " ";
  for (int32_t style : {0, 2}) {
    for (int32_t height : {12, 24}) {
      // The face's own drawing of the rows, white on black.
      platform::FontRequest request;
      request.face = "Arial";
      request.pixel_height = height;
      request.italic = (style & kGeFontItalic) != 0;
      std::unique_ptr<platform::Font> face = platform::create_font(request);
      ASSERT_NE(face, nullptr);
      // The 4 extra pixels separate the rows. The same value places the rows of the engine's text
      // later, so the two drawings line up pixel for pixel.
      const int line = face->metrics().ascent + face->metrics().descent + 4;
      // Three bytes per pixel with the same width and height as the frame, so frame pixel i
      // corresponds to byte i * 3. Zero is black, meaning no ink.
      std::vector<uint8_t> reference(static_cast<size_t>(kW) * kH * 3, 0);
      {
        auto surface = platform::Surface::over_memory(kW, kH, platform::kRgb888, kW * 3, reference.data());
        for (size_t at = 0, row = 0; at < characters.size(); at += kPerRow, ++row)
          face->draw_text(*surface, 4, static_cast<int>(4 + row * line), characters.c_str() + at,
                          static_cast<int>(std::min<size_t>(kPerRow, characters.size() - at)), 0xffffffu, nullptr, 0,
                          platform::Rect{0, 0, kW, kH});
      }
      // Entry 0 is the Direct3D back end's ink and entry 1 the software one's, kept beyond the
      // inner loop so they can be compared once both have drawn.
      std::vector<bool> inks[2];
      for (int32_t type : {kGeDirect3dRenderer, kGeSoftwareRenderer}) {
        const std::string what = std::string(type == kGeSoftwareRenderer ? "software" : "Direct3D") + " style " +
                                 std::to_string(style) + " height " + std::to_string(height);
        software_view::View view;
        std::string error;
        ASSERT_EQ(view.Build(kW, kH, geVector{0, 0, 0}, geVector{1, 0, 0}, 1.0f, 1.0f, 100.0f, &error, type),
                  kGeNoError)
            << error;
        geFont* font = nullptr;
        ASSERT_EQ(geCreateFont("Arial", height, style, &font), kGeNoError) << what;
        // If the engine's font had other metrics than the face, each row would be shifted a little
        // further and the stray count would mean nothing, so the test stops here.
        ASSERT_EQ(font->ascent + font->descent + 4, line) << what;
        ASSERT_EQ(geAddMaterialToRenderer(font->material, 1, view.renderer), kGeNoError);
        ASSERT_EQ(geAddTextureToRenderer(font->texture, view.renderer), kGeNoError);
        std::vector<uint16_t> pixels(static_cast<size_t>(kW) * kH);
        ASSERT_EQ(view.Frame(pixels.data(), kW,
                             [&] {
                               for (size_t at = 0, row = 0; at < characters.size(); at += kPerRow, ++row) {
                                 geTextPosition pen{4, static_cast<int32_t>(4 + row * line), 0};
                                 const int32_t count =
                                     static_cast<int32_t>(std::min<size_t>(kPerRow, characters.size() - at));
                                 // A non-zero result ends the callback at once and becomes its
                                 // return value, so a failing row is not hidden by later ones.
                                 if (const int32_t r = geDrawText(view.camera, characters.c_str() + at, count, &pen,
                                                                  0xffff0000u, font))
                                   return r;
                               }
                               return kGeNoError;
                             }),
                  kGeNoError)
            << what;
        std::vector<bool>& ink = inks[type == kGeSoftwareRenderer];
        ink.assign(pixels.size(), false);
        int inked = 0, stray = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
          const uint16_t p = pixels[i];
          // The frame is 16-bit with 5 bits of red, 6 of green and 5 of blue. Text is drawn in
          // pure red, 0xf800 in this form, and the thresholds accept near matches: red at least 24
          // of 31, with green below 8 of 63 and blue below 4 of 31.
          if (!((p >> 11) >= 24 && ((p >> 5) & 63) < 8 && (p & 31) < 4)) continue;
          ink[i] = true;
          ++inked;
          // The reference text is white, so its three bytes are alike and checking the first is
          // enough.
          stray += reference[i * 3] == 0;
        }
        // Asks for more than half the height in pixels per character on average, 564 at height 12
        // and 1128 at height 24. Without it an empty frame would pass, having no stray pixels.
        EXPECT_GT(inked, 94 * height / 2) << what;
        EXPECT_EQ(stray, 0) << what;
        // The texture and material are taken out of the renderer while the font still owns them,
        // before geDestroyFont releases them and before the view goes out of scope.
        EXPECT_EQ(geRemoveTextureFromRenderer(font->texture, view.renderer), kGeNoError);
        EXPECT_EQ(geRemoveMaterialFromRenderer(font->material, view.renderer), kGeNoError);
        geDestroyFont(font);
      }
      // Compares the ink masks, not the colours, so small shade differences between the back ends
      // are allowed as long as both pass the thresholds at the same pixels.
      int differ = 0;
      for (size_t i = 0; i < inks[0].size(); ++i) differ += inks[0][i] != inks[1][i];
      EXPECT_EQ(differ, 0) << "style " << style << " height " << height;
    }
  }
}

}  // namespace
