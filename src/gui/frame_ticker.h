#pragma once
// The sprite layer of one screen: images and outlined texts (the mouse cursor, the label that
// follows the pointer) drawn over a page-flipped screen without repainting the interface. Each
// sprite saves the pixels under it in every back buffer before it draws and puts them back before
// the next frame of that buffer is drawn.
//
// Per frame the owner calls RestoreAll (before it redraws the interface into the back buffer),
// draws, calls DrawAll, presents the frame and calls Advance.
#include <cstdint>
#include <memory>
#include <string>

#include "gui/geometry.h"
#include "shared_kernel/ilist.h"

class DRAW_PORT;
class FONT;
class PIXEL_MAP;
class CANVAS;

class FRAME_TICKER {
 public:
  static constexpr int32_t kMaxFrames = 3;

  // frame_count: the number of back buffers (1 to 3).
  FRAME_TICKER(DRAW_PORT* draw_port, uint32_t user_value, int32_t frame_count);
  ~FRAME_TICKER();
  FRAME_TICKER(const FRAME_TICKER&) = delete;
  FRAME_TICKER& operator=(const FRAME_TICKER&) = delete;

  // Stores the clip in the layer and in every sprite.
  void SetClip(const RECT& rect);
  // From the topmost sprite down: each is hidden once more and puts back what it covered.
  void RestoreAll();
  // From the bottom up: each is hidden once less and, when shown, saves what it covers and draws.
  void DrawAll();
  // On to the next back buffer.
  void Advance();
  // Every sprite forgets its saved backgrounds (the display's surfaces were lost or re-made).
  void ReleaseAll();
  // A new number of back buffers (1 to 3); the saved backgrounds should be released with it.
  void SetFrameCount(int32_t frame_count);

  DRAW_PORT* GetDrawPort() const { return draw_port_; }
  uint32_t GetUserValue() const { return user_value_; }
  int32_t GetFrameCount() const { return frame_count_; }
  int32_t GetFrameIndex() const { return frame_index_; }
  int32_t GetPreviousFrameIndex() const { return previous_frame_index_; }
  const RECT& GetClip() const { return clip_; }

 private:
  friend class CANVAS;

  ILIST sprites_;  // the front is the topmost
  int32_t frame_count_;
  int32_t frame_index_ = 0;
  int32_t previous_frame_index_ = 0;
  DRAW_PORT* draw_port_;
  uint32_t user_value_;
  RECT clip_;
};

// One sprite. Drawn at position + offset (the offset is minus the hot spot), size in GUI units.
class CANVAS {
 public:
  // Links the sprite into the layer, as the topmost unless at_back.
  CANVAS(FRAME_TICKER* layer, bool at_back);
  virtual ~CANVAS();
  CANVAS(const CANVAS&) = delete;
  CANVAS& operator=(const CANVAS&) = delete;

  // Saves the pixels under the sprite into background slot `frame` and draws the sprite.
  virtual void SaveAndDraw(DRAW_PORT* draw_port, int32_t frame);
  // Puts back the pixels saved in slot `frame`, when there are any.
  virtual void Restore(DRAW_PORT* draw_port, int32_t frame);
  virtual void DrawSprite(DRAW_PORT* draw_port) = 0;

  void SetPosition(POINT point) { position_ = point; }
  // Hidden while the hide count is above 0; each Hide needs its Show. Hiding or showing redraws
  // the sprites above this one so that the stack stays in order.
  void Hide();
  void Show();
  // Forgets and frees the saved backgrounds.
  void ReleaseBackgrounds();
  void SetClip(const RECT& rect) { clip_ = rect; }

  POINT GetPosition() const { return position_; }
  POINT GetOffset() const { return offset_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  uint16_t GetHideCount() const { return hide_count_; }
  const RECT& GetClip() const { return clip_; }
  // Whether background slot `frame` holds saved pixels, and the image it keeps them in.
  bool IsSaved(int32_t frame) const;
  const PIXEL_MAP* SavedImage(int32_t frame) const;

  // Copies the whole image with its top-left at the point, in the port's transfer mode.
  static void DrawImageAt(DRAW_PORT* draw_port, PIXEL_MAP* image, POINT point);

 protected:
  friend class FRAME_TICKER;
  struct LINK : ILIST_NODE {
    CANVAS* canvas = nullptr;
  };
  struct BACKGROUND {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<PIXEL_MAP> image;
    POINT place;  // where the sprite's top-left was when saved
    RECT area;    // the part saved: the sprite within its clip
    bool saved = false;
  };
  static CANVAS* Of(ILIST_NODE* node) { return static_cast<LINK*>(node)->canvas; }
  // Restores this sprite and those above it, changes this sprite's count, then draws them again
  // from here up.
  void Restack(int32_t change);

  LINK link_;
  FRAME_TICKER* layer_;
  uint16_t hide_count_ = 0;
  POINT position_;
  POINT offset_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  BACKGROUND backgrounds_[FRAME_TICKER::kMaxFrames];
  RECT clip_;
};

// A sprite that shows an area of an image it does not own.
class IMAGE_CANVAS : public CANVAS {
 public:
  explicit IMAGE_CANVAS(FRAME_TICKER* layer);

  // The whole image, its hot spot at the position.
  void SetImage(PIXEL_MAP* image, POINT hot_spot);
  // The area (source position and size) of the image, its hot spot at the position.
  void SetImageArea(PIXEL_MAP* image, POINT hot_spot, const RECT& area);
  // Copies the area keyed (transfer mode 1) to position + offset.
  void DrawSprite(DRAW_PORT* draw_port) override;

  PIXEL_MAP* GetImage() const { return image_; }
  POINT GetSource() const { return source_; }

 protected:
  PIXEL_MAP* image_ = nullptr;
  POINT source_;
};

// A sprite that shows up to 12 lines of outlined text, rendered into a pixel map of its own.
class TEXT_BLOCK : public IMAGE_CANVAS {
 public:
  static constexpr int32_t kMaxLines = 12;

  explicit TEXT_BLOCK(FRAME_TICKER* layer);
  ~TEXT_BLOCK() override;

  // Renders the text (lines split at line feeds; after the twelfth line nothing) in `colour`
  // with a one-unit outline in `outline_colour`. Alignment places it beside the position: 0 to
  // the right, 1 to the left, 2 centred; vertically it is always centred.
  void SetText(const char* text, uint32_t colour, uint32_t outline_colour, FONT* font, int32_t alignment);
  // Clears the text's background: colour 0 over rect.
  virtual void FillBackground(DRAW_PORT* draw_port, const RECT& rect);

 private:
  std::unique_ptr<PIXEL_MAP> owned_image_;
};
