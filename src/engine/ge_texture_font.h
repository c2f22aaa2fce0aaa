#pragma once
// Texture fonts: text drawn inside the 3D view through the current renderer. Creating a font
// renders the 96 printable ASCII characters (32 space to 127) of a face once into a square
// texture and records where each glyph lies; drawing a string then sends one textured quad per
// character, in screen space, as one triangle list.
//
// Characters outside 32..127 have no glyph: they measure 0 and draw nothing.
#include <cstdint>

struct geCamera;
struct geMaterial;
struct geTexture;
struct geTextureImage;

constexpr int32_t kGeFontFirstChar = 32;
constexpr int32_t kGeFontGlyphCount = 96;
// The longest string one geDrawText call draws.
constexpr int32_t kGeMaxTextLength = 255;
// Character heights a font is made at, in pixels, and the largest glyph texture side.
constexpr int32_t kGeMaxFontHeight = 512;
constexpr int32_t kGeMaxFontTextureSize = 4096;

// Style bits of geCreateFont.
constexpr int32_t kGeFontBold = 1;
constexpr int32_t kGeFontItalic = 2;
constexpr int32_t kGeFontUnderline = 4;

// A glyph's place in the texture, in texture units (pixels / texture size).
struct geFontGlyph {
  float u;
  float v;
  float w;
  float h;
};

struct geFont {
  char* faceName;  // the engine's copy
  int32_t height;  // as requested
  geTextureImage* image;  // the glyphs, 32-bit with alpha; owned
  geTexture* texture;     // made around the image
  geMaterial* material;   // made from the texture; owned
  int32_t ascent;
  int32_t descent;
  int32_t leading;
  int32_t textureSize;  // width and height of the image, a power of two
  geFontGlyph glyphs[kGeFontGlyphCount];
};

constexpr int32_t kGeFontFaceField = 260;

struct geFontInfo {
  char faceName[kGeFontFaceField];  // zero-terminated, cut to 259 characters
  int32_t height;
  geTextureImage* image;
  geTexture* texture;
  geMaterial* material;
  int32_t ascent;
  int32_t descent;
  int32_t leading;
  int32_t textureSize;
};

// Screen-space vertex of drawn text: the triangle list layout with flag 0x2.
struct geTextVertex {
  float x;
  float y;
  float z;
  float rhw;
  float u;
  float v;
  uint32_t colour;
};

// Where drawn text starts (x, y in pixels of the camera's screen) and, after drawing, where the
// pen ended (endX).
struct geTextPosition {
  int32_t x;
  int32_t y;
  int32_t endX;
};

// kGeInternalError when the face cannot be made or has no height; kGeSizeOutOfRange for a height
// outside 1..kGeMaxFontHeight or glyphs that need a texture larger than kGeMaxFontTextureSize.
// A failure frees whatever was made.
int32_t geCreateFont(const char* face, int32_t height, int32_t style, geFont** out);
int32_t geDestroyFont(geFont* font);
int32_t geGetFontInfo(geFont* font, geFontInfo* out);

// A negative length means up to the terminating zero. kGeUnimplemented beyond kGeMaxTextLength
// characters; a length of 0 draws nothing and leaves endX alone.
int32_t geDrawText(geCamera* camera, const char* text, int32_t length, geTextPosition* position, uint32_t colour,
                   geFont* font);
// Width: the glyphs' summed widths in pixels; height: ascent + descent.
int32_t geGetStringWidth(geFont* font, const char* text, int32_t length, float* width, float* height);
// widths[i] = the width in pixels of character i; `widths` holds length entries.
int32_t geGetStringCharWidths(geFont* font, const char* text, int32_t length, float* widths);

// The glyph layout: the texture side for 96 characters of the given advances, all `lineHeight`
// high. kGeSizeOutOfRange when the side would exceed kGeMaxFontTextureSize.
int32_t geFontTextureSize(const int32_t* advances, int32_t lineHeight, int32_t* size);
