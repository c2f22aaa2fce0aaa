#include "engine/ge_texture_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"
#include "engine/ge_lists.h"
#include "engine/ge_material.h"
#include "engine/ge_renderer.h"
#include "engine/ge_texture_image.h"
#include "engine/ge_texture_table.h"
#include "engine/ut_alloc.h"
#include "platform/font.h"
#include "platform/surface.h"

namespace {

// The shared buffers every geDrawText call fills: four vertices and six indices per character.
geTextVertex g_ge_texture_font_vertices[kGeMaxTextLength * 4];
int32_t g_ge_texture_font_indices[kGeMaxTextLength * 6];

const geFontGlyph* GlyphOf(const geFont* font, char c) {
  const int32_t index = static_cast<uint8_t>(c) - kGeFontFirstChar;
  return index >= 0 && index < kGeFontGlyphCount ? &font->glyphs[index] : nullptr;
}

// The length of a text: a negative length means up to the terminating zero.
size_t TextLength(const char* text, int32_t length) {
  return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

// The rows 96 glyphs of those advances take in a texture of side d, each row filled from the
// left until the next glyph would pass the right edge.
int64_t RowsAt(const int32_t* advances, int64_t d) {
  int64_t rows = 1;
  int64_t x = 0;
  for (int32_t i = 0; i < kGeFontGlyphCount; ++i) {
    x += advances[i];
    if (x > d) {
      ++rows;
      x = advances[i];
    }
  }
  return rows;
}

// Frees what a font holds. The material and the texture each hold one reference to the texture;
// the glyph image under it is the font's and is destroyed after the last release.
void FreeFont(geFont* font) {
  if (font->material) geDestroyMaterial(font->material);
  if (font->texture) geReleaseTexture(font->texture);
  if (font->image) geDestroyTextureImage(font->image);
  if (font->faceName) utFree(font->faceName);
  utFree(font);
}

// A d x d texture image of the format in engine memory.
geTextureImageDesc GlyphImageDesc(int32_t d, int32_t format) {
  geTextureImageDesc desc{};
  desc.width = d;
  desc.height = d;
  desc.pixelFormat = format;
  desc.texture = 1;
  desc.placement = kGeInMemory;
  return desc;
}

// Renders the glyphs white on black into a new 24-bit image of side d, each at the place the
// layout gave it and clipped to its own cell (its advance by the line height): ink a glyph's
// outline puts beyond its cell (a 'j' hooking left, an italic leaning right) would otherwise lie in
// a neighbour's cell and be drawn beside that letter.
int32_t RenderGlyphs(const platform::Font& face, const int32_t* advances, int32_t lineHeight, int32_t d,
                     geTextureImage** out) {
  geTextureImageDesc desc = GlyphImageDesc(d, 6);
  int32_t result = geCreateTextureImage(&desc);
  if (result != kGeNoError) return result;
  geTextureImage* image = desc.image;
  geTextureImageDesc locked{};
  if ((result = geLockTextureImage(image, &locked)) != kGeNoError) {
    geDestroyTextureImage(image);
    return result;
  }
  for (int32_t y = 0; y < d; ++y) std::memset(locked.pixels + static_cast<size_t>(y) * locked.pitch, 0, d * 3u);
  {
    std::shared_ptr<platform::Surface> surface =
        platform::Surface::over_memory(d, d, platform::kRgb888, locked.pitch, locked.pixels);
    int32_t x = 0;
    int32_t y = 0;
    for (int32_t i = 0; i < kGeFontGlyphCount; ++i) {
      if (x + advances[i] > d) {
        x = 0;
        y += lineHeight;
      }
      const char c = static_cast<char>(kGeFontFirstChar + i);
      const platform::Rect cell{x, y, x + advances[i], y + lineHeight};
      face.draw_text(*surface, x, y, &c, 1, 0xffffffu, nullptr, 0, cell);
      x += advances[i];
    }
  }
  result = geUnlockTextureImage(image);
  if (result != kGeNoError) {
    geDestroyTextureImage(image);
    return result;
  }
  *out = image;
  return kGeNoError;
}

// The 32-bit image with alpha made from the 24-bit one, with the black background transparent.
int32_t MakeAlphaImage(geTextureImage* glyphs, int32_t d, geTextureImage** out) {
  geTextureImageDesc desc = GlyphImageDesc(d, 8);
  geTextureImage* image = nullptr;
  int32_t result = geCreateConvertedTextureImage(glyphs, 0, &image, &desc);
  if (result != kGeNoError) return result;
  geTextureImageDesc locked{};
  if ((result = geLockTextureImage(image, &locked)) != kGeNoError) {
    geDestroyTextureImage(image);
    return result;
  }
  for (int32_t y = 0; y < d; ++y) {
    uint8_t* p = locked.pixels + static_cast<size_t>(y) * locked.pitch;
    for (int32_t x = 0; x < d; ++x, p += 4) {
      if (p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] == 0) p[0] = 0;
    }
  }
  if ((result = geUnlockTextureImage(image)) != kGeNoError) {
    geDestroyTextureImage(image);
    return result;
  }
  *out = image;
  return kGeNoError;
}

}  // namespace

int32_t geFontTextureSize(const int32_t* advances, int32_t lineHeight, int32_t* size) {
  if (!advances || !size) return kGeNullPtrParam;
  if (lineHeight < 1) return kGeSizeOutOfRange;
  int64_t area = 0;
  int32_t widest = 0;
  for (int32_t i = 0; i < kGeFontGlyphCount; ++i) {
    if (advances[i] < 0 || advances[i] > kGeMaxFontTextureSize) return kGeSizeOutOfRange;
    area += static_cast<int64_t>(advances[i]) * lineHeight;
    widest = std::max(widest, advances[i]);
  }
  // The side covers the glyphs' area and the widest glyph (a wider one would leave the texture).
  int64_t d = 1;
  while (d * d < area || d < widest) d *= 2;
  while (d <= kGeMaxFontTextureSize && RowsAt(advances, d) > d / lineHeight) d *= 2;
  if (d > kGeMaxFontTextureSize) return kGeSizeOutOfRange;
  *size = static_cast<int32_t>(d);
  return kGeNoError;
}

int32_t geCreateFont(const char* face, int32_t height, int32_t style, geFont** out) {
  if (!face || !out) return kGeNullPtrParam;
  if (height < 1 || height > kGeMaxFontHeight) return kGeSizeOutOfRange;
  platform::FontRequest request;
  request.face = face;
  request.pixel_height = height;
  request.bold = (style & kGeFontBold) != 0;
  request.italic = (style & kGeFontItalic) != 0;
  request.underline = (style & kGeFontUnderline) != 0;
  std::unique_ptr<platform::Font> gdi = platform::create_font(request);
  if (!gdi) return kGeInternalError;
  const platform::FontMetrics& metrics = gdi->metrics();
  // The line height divides the texture into rows: a face without one cannot be laid out.
  if (metrics.ascent < 0 || metrics.descent < 0 || metrics.ascent > kGeMaxFontTextureSize ||
      metrics.descent > kGeMaxFontTextureSize || metrics.ascent + metrics.descent < 1)
    return kGeInternalError;
  const int32_t line_height = metrics.ascent + metrics.descent;

  int32_t advances[kGeFontGlyphCount];
  for (int32_t i = 0; i < kGeFontGlyphCount; ++i) advances[i] = gdi->advance(static_cast<uint8_t>(kGeFontFirstChar + i));
  int32_t d = 0;
  int32_t result = geFontTextureSize(advances, line_height, &d);
  if (result != kGeNoError) return result;

  void* block = nullptr;
  if ((result = utAlloc(sizeof(geFont), &block)) != kGeNoError) return result;
  geFont* font = new (block) geFont{};
  const size_t face_length = std::strlen(face);
  if ((result = utAlloc(static_cast<uint32_t>(face_length + 1), &block)) != kGeNoError) {
    FreeFont(font);
    return result;
  }
  font->faceName = static_cast<char*>(block);
  std::memcpy(font->faceName, face, face_length + 1);
  font->height = height;
  font->ascent = metrics.ascent;
  font->descent = metrics.descent;
  font->leading = metrics.external_leading;
  font->textureSize = d;

  // Glyph records: left to right, a glyph that would pass the right edge starts the next row.
  const float fd = static_cast<float>(d);
  const float row_step = static_cast<float>(line_height) / fd;
  float u = 0;
  float v = 0;
  for (int32_t i = 0; i < kGeFontGlyphCount; ++i) {
    const float w = static_cast<float>(advances[i]) / fd;
    geFontGlyph& glyph = font->glyphs[i];
    glyph = {u, v, w, row_step};
    u += w;
    if (u > 1.0f) {
      v += row_step;
      glyph.u = 0;
      glyph.v = v;
      u = w;
    }
  }

  geTextureImage* glyphs = nullptr;
  if ((result = RenderGlyphs(*gdi, advances, line_height, d, &glyphs)) != kGeNoError) {
    FreeFont(font);
    return result;
  }
  result = MakeAlphaImage(glyphs, d, &font->image);
  geDestroyTextureImage(glyphs);
  if (result != kGeNoError || (result = geCreateTextureFromImage(font->image, &font->texture)) != kGeNoError) {
    FreeFont(font);
    return result;
  }
  geMaterialDescriptor material{};
  for (float* value : {&material.color[0], &material.color[1], &material.color[2], &material.ambient,
                       &material.diffuse, &material.third, &material.alpha})
    *value = 1.0f;
  material.texture = font->texture;
  if ((result = geCreateMaterial(&material, nullptr, &font->material)) != kGeNoError) {
    font->material = nullptr;
    FreeFont(font);
    return result;
  }
  // The material's own reference, released when it is destroyed.
  geAddTextureRef(font->texture);
  *out = font;
  return kGeNoError;
}

int32_t geDestroyFont(geFont* font) {
  if (!font) return kGeNullPtrParam;
  FreeFont(font);
  return kGeNoError;
}

int32_t geGetFontInfo(geFont* font, geFontInfo* out) {
  if (!font || !out) return kGeNullPtrParam;
  *out = geFontInfo{};
  std::strncpy(out->faceName, font->faceName, kGeFontFaceField - 1);
  out->height = font->height;
  out->image = font->image;
  out->texture = font->texture;
  out->material = font->material;
  out->ascent = font->ascent;
  out->descent = font->descent;
  out->leading = font->leading;
  out->textureSize = font->textureSize;
  return kGeNoError;
}

int32_t geDrawText(geCamera* camera, const char* text, int32_t length, geTextPosition* position, uint32_t colour,
                   geFont* font) {
  if (!camera || !text || !position || !font) return kGeNullPtrParam;
  const size_t count = TextLength(text, length);
  if (count > static_cast<size_t>(kGeMaxTextLength)) return kGeUnimplemented;
  if (count == 0) return kGeNoError;
  float half_size = 0;
  float near_distance = 0;
  float far_distance = 0;
  int32_t result = geGetCameraFrustum(camera, &half_size, &near_distance, &far_distance);
  if (result != kGeNoError) return result;

  const float rhw = 1.0f / near_distance;
  const float d = static_cast<float>(font->textureSize);
  float x = static_cast<float>(position->x);
  const float y = static_cast<float>(position->y);
  int32_t quads = 0;
  for (size_t i = 0; i < count; ++i) {
    const geFontGlyph* glyph = GlyphOf(font, text[i]);
    if (!glyph) continue;
    const float right = x + glyph->w * d;
    const float bottom = y + glyph->h * d;
    geTextVertex* v = &g_ge_texture_font_vertices[quads * 4];
    v[0] = {x, y, 0, rhw, glyph->u, glyph->v, colour};
    v[1] = {right, y, 0, rhw, glyph->u + glyph->w, glyph->v, colour};
    v[2] = {x, bottom, 0, rhw, glyph->u, glyph->v + glyph->h, colour};
    v[3] = {right, bottom, 0, rhw, glyph->u + glyph->w, glyph->v + glyph->h, colour};
    const int32_t base = quads * 4;
    int32_t* index = &g_ge_texture_font_indices[quads * 6];
    index[0] = base;
    index[1] = base + 2;
    index[2] = base + 1;
    index[3] = base + 2;
    index[4] = base + 3;
    index[5] = base + 1;
    x = right;
    ++quads;
  }

  if ((result = geResetWorldTransform(camera)) != kGeNoError) return result;
  if (quads > 0) {
    geTriangleList list{};
    list.flags = kGeTriangleListScreenSpace | kGeTriangleListFilter;
    list.alpha = 1.0f;
    list.texture = font->texture;
    list.vertexCount = quads * 4;
    list.vertices = g_ge_texture_font_vertices;
    list.indexKind = 0;
    list.indexCount = quads * 6;
    list.indices = g_ge_texture_font_indices;
    if ((result = geRenderTriangleList(camera, &list)) != kGeNoError) return result;
  }
  // Rounded to the nearest pixel, also left of the screen (truncation would round -1 to 0).
  position->endX = static_cast<int32_t>(std::floor(x + 0.5f));
  return kGeNoError;
}

int32_t geGetStringWidth(geFont* font, const char* text, int32_t length, float* width, float* height) {
  if (!font || !text || !width || !height) return kGeNullPtrParam;
  const size_t count = TextLength(text, length);
  const float d = static_cast<float>(font->textureSize);
  float sum = 0;
  for (size_t i = 0; i < count; ++i) {
    if (const geFontGlyph* glyph = GlyphOf(font, text[i])) sum += glyph->w * d;
  }
  *width = sum;
  *height = static_cast<float>(font->ascent + font->descent);
  return kGeNoError;
}

int32_t geGetStringCharWidths(geFont* font, const char* text, int32_t length, float* widths) {
  if (!font || !text || !widths) return kGeNullPtrParam;
  const size_t count = TextLength(text, length);
  const float d = static_cast<float>(font->textureSize);
  for (size_t i = 0; i < count; ++i) {
    const geFontGlyph* glyph = GlyphOf(font, text[i]);
    widths[i] = glyph ? glyph->w * d : 0.0f;
  }
  return kGeNoError;
}
