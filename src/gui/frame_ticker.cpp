/*
 * Draws sprites over a page-flipped screen by saving the pixels beneath them and putting those
 * pixels back later. The layer keeps its sprites in one list, topmost first, and its current frame
 * index picks the background slot that each sprite saves into or restores from. RestoreAll walks
 * down the list raising hide counts and DrawAll walks up lowering them, so the two must be paired
 * within a frame, with Advance after them. A text sprite renders its lines once into its own pixel
 * map and from then on is drawn like any image sprite.
 */
#include "gui/frame_ticker.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gui/canvas_state.h"
#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/pixel_map.h"

namespace {

// Keeps the frame index within the three background slots of a sprite: 0 becomes 1 and 5 becomes
// 3.
int32_t ClampFrames(int32_t frame_count) { return std::clamp(frame_count, 1, FRAME_TICKER::kMaxFrames); }

// Background images are reused unless the sprite outgrew them or, in a dimension of more than 32
// units, no longer matches them exactly (so large sprites do not drag oversized copies around).
bool Fits(int32_t have, int32_t need) { return have >= need && (need <= 32 || have == need); }

}  // namespace

FRAME_TICKER::FRAME_TICKER(DRAW_PORT* draw_port, uint32_t user_value, int32_t frame_count)
    : frame_count_(ClampFrames(frame_count)), draw_port_(draw_port), user_value_(user_value) {}

FRAME_TICKER::~FRAME_TICKER() {
  // The sprites belong to their makers: they only leave the layer.
  while (ILIST_NODE* node = sprites_.PopFront()) CANVAS::Of(node)->layer_ = nullptr;
}

// Sprites linked in later take the layer's stored clip in their constructor.
void FRAME_TICKER::SetClip(const RECT& rect) {
  clip_ = rect;
  for (ILIST_NODE* n = sprites_.First(); !ILIST::IsEnd(n); n = n->next) CANVAS::Of(n)->SetClip(rect);
}

// The order matters: an upper sprite's saved pixels may include parts of the sprites below it, so
// it must be lifted first. Restoring from the bottom up would bring those parts back.
void FRAME_TICKER::RestoreAll() {
  for (ILIST_NODE* n = sprites_.First(); !ILIST::IsEnd(n); n = n->next) {
    CANVAS* c = CANVAS::Of(n);
    ++c->hide_count_;
    c->Restore(draw_port_, frame_index_);
  }
}

void FRAME_TICKER::DrawAll() {
  for (ILIST_NODE* n = sprites_.Last(); n->prev != nullptr; n = n->prev) {
    CANVAS* c = CANVAS::Of(n);
    // A shown sprite went from 0 to 1 in RestoreAll and returns to 0 here, so it draws; one hidden
    // by its owner goes 1, 2, 1 and stays away. A sprite added since RestoreAll is still at 0 and
    // waits for the next frame.
    if (c->hide_count_ > 0 && --c->hide_count_ == 0) c->SaveAndDraw(draw_port_, frame_index_);
  }
}

void FRAME_TICKER::Advance() {
  previous_frame_index_ = frame_index_;
  if (++frame_index_ >= frame_count_) frame_index_ = 0;
}

void FRAME_TICKER::ReleaseAll() {
  for (ILIST_NODE* n = sprites_.First(); !ILIST::IsEnd(n); n = n->next) CANVAS::Of(n)->ReleaseBackgrounds();
}

// Both indices must stay below the count: with index 2 and a new count of 2, the index starts
// again at 0.
void FRAME_TICKER::SetFrameCount(int32_t frame_count) {
  frame_count_ = ClampFrames(frame_count);
  if (frame_index_ >= frame_count_) frame_index_ = 0;
  if (previous_frame_index_ >= frame_count_) previous_frame_index_ = 0;
}

CANVAS::CANVAS(FRAME_TICKER* layer, bool at_back) : layer_(layer) {
  // Set before linking, because Of finds the sprite through this pointer.
  link_.canvas = this;
  if (!layer_) return;
  if (at_back)
    layer_->sprites_.PushBack(&link_);
  else
    layer_->sprites_.PushFront(&link_);
  clip_ = layer_->clip_;
}

CANVAS::~CANVAS() { link_.Unlink(); }

bool CANVAS::IsSaved(int32_t frame) const {
  return frame >= 0 && frame < FRAME_TICKER::kMaxFrames && backgrounds_[frame].saved;
}

// The image outlives its use: Restore clears only the saved flag, so a non-null result does not
// mean that the slot holds current pixels.
const PIXEL_MAP* CANVAS::SavedImage(int32_t frame) const {
  return frame >= 0 && frame < FRAME_TICKER::kMaxFrames ? backgrounds_[frame].image.get() : nullptr;
}

// Saving must come before drawing, or the sprite's own picture would end up in its background.
// Without an image the slot stays unsaved and Restore passes over it.
void CANVAS::SaveAndDraw(DRAW_PORT* draw_port, int32_t frame) {
  if (!draw_port || frame < 0 || frame >= FRAME_TICKER::kMaxFrames) return;
  BACKGROUND& b = backgrounds_[frame];
  b.saved = false;
  if (width_ > 0 && height_ > 0) {
    if (!b.image || !Fits(b.width, width_) || !Fits(b.height, height_)) {
      b.image.reset(draw_port->NewPixelMap(width_, height_, false, 0));
      b.width = b.image ? width_ : 0;
      b.height = b.image ? height_ : 0;
    }
    if (b.image) {
      // Kept per slot, because the sprite may have moved by the time this back buffer comes round
      // again.
      b.place = POINT{position_.x + offset_.x, position_.y + offset_.y};
      // Only what lies within the sprite's clip is saved (and later put back).
      b.area = IntersectRect(RECT{b.place.x, b.place.y, width_, height_}, clip_);
      // With the clip starting at x 0, a sprite 20 wide at x -5 gives an area 15 wide at x 0,
      // stored from column 5 of the image.
      if (!b.area.IsEmpty())
        draw_port->CopyTo(b.image.get(), b.area.x - b.place.x, b.area.y - b.place.y, b.area.x, b.area.y, b.area.width,
                          b.area.height);
      b.saved = true;
    }
  }
  DrawSprite(draw_port);
}

// Works once per save: the flag is cleared first, so a second call puts nothing back.
void CANVAS::Restore(DRAW_PORT* draw_port, int32_t frame) {
  if (!draw_port || frame < 0 || frame >= FRAME_TICKER::kMaxFrames) return;
  BACKGROUND& b = backgrounds_[frame];
  if (!b.image || !b.saved) return;
  b.saved = false;
  if (b.area.IsEmpty()) return;
  CANVAS_STATE state(draw_port);
  draw_port->SetClip(clip_);
  draw_port->SetTransferMode(kTransferCopy);
  draw_port->CopyBits(b.image.get(), b.area.x - b.place.x, b.area.y - b.place.y, b.area.x, b.area.y, b.area.width,
                      b.area.height);
}

// Needs a layer. Sprites below this one are not touched. On Hide this sprite's count runs 0, 1, 2,
// 1 and it is not drawn; on Show it runs 1, 2, 1, 0 and it is. Shown sprites above run 0, 1, 0 and
// are drawn again over the result.
void CANVAS::Restack(int32_t change) {
  DRAW_PORT* port = layer_->draw_port_;
  const int32_t frame = layer_->frame_index_;
  for (ILIST_NODE* n = layer_->sprites_.First(); !ILIST::IsEnd(n); n = n->next) {
    CANVAS* c = Of(n);
    ++c->hide_count_;
    c->Restore(port, frame);
    if (c == this) break;
  }
  hide_count_ = static_cast<uint16_t>(hide_count_ + change);
  for (ILIST_NODE* n = &link_; n->prev != nullptr; n = n->prev) {
    CANVAS* c = Of(n);
    if (c->hide_count_ > 0 && --c->hide_count_ == 0) c->SaveAndDraw(port, frame);
  }
}

void CANVAS::Hide() {
  // A count above 0 means the sprite is already lifted, as between RestoreAll and DrawAll, so
  // counting is enough.
  if (hide_count_ != 0 || !layer_) {
    ++hide_count_;
    return;
  }
  // Ends at 1: the sprites above come back, this one stays away.
  Restack(+1);
}

void CANVAS::Show() {
  if (hide_count_ != 1 || !layer_) {
    // A surplus Show is ignored, since the unsigned count would wrap below 0.
    if (hide_count_ > 0) --hide_count_;
    return;
  }
  // Ends at 0: this sprite is drawn again in its place, then the ones above it.
  Restack(-1);
}

void CANVAS::ReleaseBackgrounds() {
  // The sizes go back to 0 with the images, so the next SaveAndDraw makes new ones.
  for (BACKGROUND& b : backgrounds_) b = BACKGROUND{};
}

void CANVAS::DrawImageAt(DRAW_PORT* draw_port, PIXEL_MAP* image, POINT point) {
  if (!draw_port || !image) return;
  draw_port->CopyBits(image, 0, 0, point.x, point.y, image->NominalWidth(), image->NominalHeight());
}

IMAGE_CANVAS::IMAGE_CANVAS(FRAME_TICKER* layer) : CANVAS(layer, false) {}

void IMAGE_CANVAS::SetImage(PIXEL_MAP* image, POINT hot_spot) {
  SetImageArea(image, hot_spot,
               RECT{0, 0, image ? image->NominalWidth() : 0, image ? image->NominalHeight() : 0});
}

void IMAGE_CANVAS::SetImageArea(PIXEL_MAP* image, POINT hot_spot, const RECT& area) {
  image_ = image;
  // With hot spot 4,6 and position 100,50 the picture's corner lands on 96,44.
  offset_ = POINT{-hot_spot.x, -hot_spot.y};
  source_ = POINT{area.x, area.y};
  width_ = area.width;
  height_ = area.height;
}

void IMAGE_CANVAS::DrawSprite(DRAW_PORT* draw_port) {
  if (!image_ || !draw_port) return;
  CANVAS_STATE state(draw_port);
  draw_port->SetTransferMode(kTransferKeyed);
  // The target has to match the place SaveAndDraw computes, or Restore would put back the wrong
  // area.
  draw_port->CopyBits(image_, source_.x, source_.y, position_.x + offset_.x, position_.y + offset_.y, width_, height_);
}

TEXT_BLOCK::TEXT_BLOCK(FRAME_TICKER* layer) : IMAGE_CANVAS(layer) {}

TEXT_BLOCK::~TEXT_BLOCK() = default;

void TEXT_BLOCK::FillBackground(DRAW_PORT* draw_port, const RECT& rect) {
  draw_port->SetForeColor(0);
  draw_port->FillRect(rect.x, rect.y, rect.width, rect.height);
}

void TEXT_BLOCK::SetText(const char* text, uint32_t colour, uint32_t outline_colour, FONT* font, int32_t alignment) {
  // Dropped before the owned image is freed, so that an early return leaves an empty sprite and no
  // dangling pointer.
  image_ = nullptr;
  owned_image_.reset();
  width_ = height_ = 0;
  DRAW_PORT* port = layer_ ? layer_->GetDrawPort() : nullptr;
  if (!text || !font || !port) return;

  struct LINE {
    const char* text;
    int32_t length;
  };
  std::vector<LINE> lines;
  // An empty text still gives one empty line, and a trailing line feed adds one.
  for (const char* start = text;;) {
    const char* end = std::strchr(start, '\n');
    const int32_t length = static_cast<int32_t>(end ? end - start : std::strlen(start));
    lines.push_back(LINE{start, length});
    if (!end || lines.size() == static_cast<size_t>(kMaxLines)) break;
    start = end + 1;
  }
  int32_t widest = 0;
  for (const LINE& line : lines) widest = std::max(widest, font->GetTextWidth(line.text, line.length, 0));

  const int32_t ascent = font->GetAscent();
  // With ascent 10, descent 3 and two lines, the widest 40, the step is 11 and the image is 47 by
  // 27, with baselines at 11 and 22.
  const int32_t step = ascent + font->GetDescent() - 2;
  const int32_t w = widest + 7;
  const int32_t h = static_cast<int32_t>(lines.size()) * step + 5;
  owned_image_.reset(port->NewPixelMap(w, h, false, 0));
  if (!owned_image_) return;
  std::unique_ptr<DRAW_PORT> ink(owned_image_->NewDrawPort(RECT{0, 0, w, h}));
  FillBackground(ink.get(), RECT{0, 0, w, h});
  ink->SetTransferMode(kTransferKeyed);
  ink->SetFont(font);
  ink->BeginDrawing();
  // The extra unit leaves room for the outline copy drawn one unit higher.
  int32_t y = ascent + 1;
  for (const LINE& line : lines) {
    // Four copies in the outline colour around the text, then the text itself.
    static constexpr POINT kOutline[4] = {{2, 0}, {3, -1}, {4, 0}, {3, 1}};
    ink->SetForeColor(outline_colour);
    for (const POINT& at : kOutline) {
      ink->MoveTo(at.x, y + at.y);
      ink->DrawString(line.text, line.length);
    }
    ink->SetForeColor(colour);
    ink->MoveTo(3, y);
    ink->DrawString(line.text, line.length);
    y += step;
  }
  ink->EndDrawing();

  // Read before SetImage, which overwrites the offset.
  const int32_t previous_x = offset_.x;
  SetImage(owned_image_.get(), POINT{0, 0});
  offset_.y = -(h / 2);
  offset_.x = previous_x;  // kept for an alignment it does not know
  if (alignment == 0)
    offset_.x = 0;
  else if (alignment == 1)
    offset_.x = -w;
  else if (alignment == 2)
    offset_.x = -(w / 2);
}
