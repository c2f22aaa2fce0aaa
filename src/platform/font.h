#pragma once
// Text on surfaces: fonts made from a face name and a character height in pixels, measured with
// their real glyph metrics and drawn as monochrome glyphs (no smoothing), so text drawn in a key
// colour leaves exact key-colour pixels. Faces are the Liberation fonts, which keep the metrics
// of the faces the interface names: "Arial" and the other sans faces are Liberation Sans, the
// serif faces Liberation Serif, "Courier", "Courier New" and "Modern" Liberation Mono. A name
// that is none of these gets Liberation Sans, as a font mapper would.
//
// Text is 8-bit Windows-1252, as the client's strings are. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace platform {

struct FontMetrics {
  int ascent = 0;            // pixels above the baseline
  int descent = 0;           // pixels below it
  int external_leading = 0;  // extra space the face asks for between lines
  int overhang = 0;          // extra width of synthesized styles (0: the faces have real bold and italic)
};

class Font {
 public:
  virtual ~Font() = default;

  const FontMetrics& metrics() const { return metrics_; }
  // The advance of one character, in whole pixels.
  virtual int advance(uint8_t character) const = 0;

  // The extent of a text: the sum of its advances plus `char_extra` for each character.
  int64_t text_width(const char* text, int length, int char_extra = 0) const;
  // How many leading characters fit in `max_extent` pixels (their summed advances, each with
  // `char_extra`, at most the extent). Fills the advances and the caret position (the left edge)
  // of every character when asked; all of them when max_extent is negative.
  int placement(const char* text, int length, int64_t max_extent, int char_extra, std::vector<int>* advances,
                std::vector<int64_t>* carets) const;
  // Draws the text with its top at `top` (the baseline lies `ascent` lower) from x on, in the
  // pixel value `colour` of the surface's format. With `background` the text's cell (its extent
  // by ascent + descent) is filled first. Nothing is drawn outside `clip` or the surface, nor on
  // a lost surface. Answers the extent.
  int64_t draw_text(Surface& surface, int x, int top, const char* text, int length, uint32_t colour,
                    const uint32_t* background, int char_extra, const Rect& clip) const;

 protected:
  // Draws one glyph with its origin at x on the baseline, inside `clip` (already within the
  // surface).
  virtual void draw_glyph(Surface& surface, int x, int baseline, uint8_t character, uint32_t colour,
                          const Rect& clip) const = 0;

  FontMetrics metrics_;
  bool underline_ = false;
  int underline_offset_ = 1;  // pixels below the baseline
  int underline_thickness_ = 1;
};

struct FontRequest {
  std::string face;
  int pixel_height = 0;  // the character height (the em), in pixels
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// Makes a font. When the face's own file cannot be loaded, Liberation Sans in the same style is
// taken and `substituted` is set; null when no font file can be loaded at all.
std::unique_ptr<Font> create_font(const FontRequest& request, bool* substituted = nullptr);

// The Liberation file name of a face and style ("LiberationSans-Bold.ttf").
std::string font_file_name(const std::string& face, bool bold, bool italic);

// The folder searched for font files (tests point it at a folder of their own); empty, the
// default: the system's Liberation folders.
void set_font_directory(const std::string& folder);

// Tests may make fonts of their own: the factory answers for every request while installed.
using FontFactory = std::unique_ptr<Font> (*)(const FontRequest& request);
FontFactory set_font_factory(FontFactory factory);

}  // namespace platform
