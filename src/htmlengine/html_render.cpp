// Drawing a laid-out page through the host, and the same text walk run as a hit test: which
// link, image-map area or control lies under a point.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "htmlengine/html_node.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"

namespace {

// RenderNodes does not go down into a node that carries this flag.
constexpr uint32_t kSkipChildren = 0x100;
constexpr int kMaxCoordinate = 1 << 24;

// Positions are summed in 64 bits and then held within 16777216 either way, which leaves room in
// an int for later small sums such as top plus a line's ascent.
int Coord(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -kMaxCoordinate, kMaxCoordinate)); }

// The right and bottom edges are outside: x 10 with width 5 holds 10 to 14, and a width of 0 holds
// nothing. The 64-bit sizes keep the sums from overflowing.
bool Holds(int x, int y, int rx, int ry, int64_t rw, int64_t rh) {
  return x >= rx && y >= ry && x < rx + rw && y < ry + rh;
}

bool IsImageLike(const HTML_ELEMENT* run) {
  return (run->flags & (RUN_IMG | RUN_OBJECT)) || (run->flags == RUN_FORM_CONTROL && run->GetInputType() == 6);
}

// Tells which runs go on the style stack. RUN_END is masked out, so the closing run of a form
// control is kept off the stack as well, while RUN_OBJECT runs do go on it.
bool IsStyle(const HTML_ELEMENT* run) {
  return !(run->flags & (RUN_IMG | RUN_BR | 0x1000000u)) && (run->flags & ~RUN_END) != RUN_FORM_CONTROL;
}

}  // namespace

// What a hit-test walk looks for: the point, the run whose text or image counts, and what it hit.
struct HTML_VIEW::WalkTarget {
  HTML_ELEMENT* run = nullptr;
  int x = 0, y = 0;
  int kind = 0;  // 1 text, 2 image or control
  // The top left corner of the hit item, which HitBlock subtracts from the point to get the
  // position inside it.
  int item_x = 0, item_y = 0;
  HTML_ELEMENT* item = nullptr;
};

// Compares addresses, so it finds this very run and not another with equal flags or attributes.
bool HTML_VIEW::StackHolds(const HTML_ELEMENT* run) const {
  for (int i = 0; i < style_count_; ++i) {
    if (styles_[i] == run) return true;
  }
  return false;
}

bool HTML_VIEW::InTitle(const HTML_NODE* block) const {
  for (const HTML_NODE* a = block->Parent(); a; a = a->Parent()) {
    if (a->tag_id == TAG_TITLE) return true;
  }
  return false;
}

// The previous link counts as well as the selected one, because a change of selection has to
// repaint both.
bool HTML_VIEW::HoldsLink(const HTML_NODE* block) const {
  for (const HTML_ELEMENT* run = block->Runs(); run; run = run->next) {
    if (run && (run == selected_link_ || run == previous_link_)) return true;
  }
  return false;
}

// The match is exact, including case. A record whose same is set answers with the record it points
// to, so repeated URLs lead to one shared record.
HTML_RESOURCE* HTML_VIEW::FindResource(const char* url) const {
  if (!url) return nullptr;
  for (HTML_RESOURCE* r = resources_; r; r = r->next) {
    if (r->url && std::strcmp(r->url, url) == 0) return r->same ? r->same : r;
  }
  return nullptr;
}

// Resets the state of the pass, settles the selected link according to the mode, then walks the
// tree. It returns false when stop_ was set on the way, and rendered_ is then not set here.
bool HTML_VIEW::Render(int origin_x, int origin_y, const HTML_RECT& visible, int mode) {
  origin_x_ = origin_x;
  origin_y_ = origin_y;
  visible_ = visible;
  style_count_ = 0;
  // These defaults hold until a BODY overrides them; without the reset, colours from an earlier
  // pass would remain.
  background_color_ = 0xFFFFFF;
  text_color_ = 0x000000;
  link_color_ = 0x0000FF;
  active_link_color_ = 0xF00000;
  visited_link_color_ = 0x0000A0;
  background_drawn_ = false;
  // DrawImage sets the mark again for each resource it finds, so afterwards it tells which ones
  // this pass drew.
  for (HTML_RESOURCE* r = resources_; r; r = r->next) r->drawn = false;
  BeginRender();
  render_mode_ = mode;
  // These modes repaint parts of a page already shown, and filling the background would wipe out
  // the rest.
  if (mode & (kRenderLinks | kRenderUnselect)) background_drawn_ = true;
  bool draw = true;
  if (mode & kRenderLinks) {
    // With the same link selected as before nothing has changed, so the walk is skipped and the
    // call still reports completion.
    draw = selected_link_ != previous_link_;
  } else if (mode & kRenderUnselect) {
    draw = selected_link_ != nullptr;
    // The old selection is kept as the previous link so that HoldsLink still finds its block,
    // while the empty selection makes it draw as unselected.
    previous_link_ = selected_link_;
    selected_link_ = nullptr;
  } else if (!(mode & kRenderKeepSelection)) {
    selected_link_ = previous_link_ = nullptr;
  }
  Log("== STARTING RENDERING ==\n");
  stop_ = 0;
  if (draw && root_) RenderNodes(root_, mode);
  const bool complete = !stop_;
  if (complete) rendered_ = true;
  // If the walk sent no title, the base URL or an empty text serves as one.
  if (!title_sent_) {
    SetTitle(base_url_.Text() ? base_url_.Text() : "");
    title_sent_ = true;
  }
  return complete;
}

// Visits nodes in document order, a parent before its children, so boxes and colours lie under
// their content. Styles carry over from one block to the next, so blocks that are not drawn must
// still apply their runs.
void HTML_VIEW::RenderNodes(HTML_NODE* first, int mode) {
  const int64_t bottom = int64_t{visible_.y} + visible_.height;
  for (HTML_NODE* n = first; n && !stop_; n = n->NextSibling()) {
    // The loop goes on rather than ends, since a later sibling may lie higher, for instance beside
    // a float.
    if (n->bounds_y >= bottom) continue;
    const bool reaches = int64_t{n->bounds_y} + n->bounds_h > visible_.y;
    layout_node_ = n;
    if (reaches) {
      if (mode & (kRenderLinks | kRenderUnselect)) {
        if (n->IsText()) {
          if (HoldsLink(n)) {
            TextWalk(n, nullptr);
          } else {
            // The block needs no repaint, but a later one may depend on the styles it opens or
            // closes.
            ApplyRuns(n);
          }
        } else if (n->tag_id == TAG_BODY) {
          RenderNode(n);  // the page colours; the background counts as drawn
        }
      } else {
        RenderNode(n);
      }
      if (stop_) return;
    } else if (n->IsText()) {
      // A title has to reach SetTitle even if its block lies above the visible part; other blocks
      // there only apply their runs.
      if (InTitle(n)) {
        TextWalk(n, nullptr);
      } else {
        ApplyRuns(n);
      }
    }
    // Nodes above the visible part get here too, so the runs of their descendants are still
    // applied.
    if ((n->flags & kSkipChildren) || !n->FirstChild()) continue;
    const int saved_count = style_count_;
    HTML_ELEMENT* saved[kMaxStyles];
    std::copy(styles_, styles_ + style_count_, saved);
    // Such a node starts with no styles and the saved stack returns after its children, so nothing
    // opened inside leaks out, nor the other way round.
    if (n->flags & HTML_NODE::kFreshStyles) style_count_ = 0;
    if (n->tag_id == TAG_TH && n->cell_table) PushStyle(&bold_run_);
    RenderNodes(n->FirstChild(), mode);
    // TH is included because of the bold run pushed for it. After other nodes the stack is kept,
    // so a style left open goes on into the next sibling.
    if ((n->flags & HTML_NODE::kFreshStyles) || n->tag_id == TAG_TH) {
      std::copy(saved, saved + saved_count, styles_);
      style_count_ = saved_count;
    }
  }
}

// Works once per pass, at the first call. BODY passes itself; the others pass null, so whatever is
// drawn first on a page without a BODY still lies on a filled background.
void HTML_VIEW::DrawPageBackground(const HTML_NODE* body) {
  if (background_drawn_) return;
  background_drawn_ = true;
  if (body) {
    for (HTML_RESOURCE* r = resources_; r; r = r->next) {
      if (r->node == body && r->kind == ATTR_BACKGROUND) {
        HTML_RESOURCE* own = r->same ? r->same : r;
        // Only a successful tiling returns here. Without a handle, or when tiling fails, the
        // colour fill below takes over.
        if (own->handle && TileBackground(own->handle)) return;
        break;
      }
    }
    uint32_t rgb = 0;
    if (const char* c = body->GetStringAttr(ATTR_BGCOLOR, nullptr); c && ParseColor(c, &rgb)) background_color_ = rgb;
  }
  FillRect(HTML_RECT{Coord(int64_t{visible_.x} + origin_x_), Coord(int64_t{visible_.y} + origin_y_), visible_.width,
                     visible_.height},
           background_color_);
}

// Fills the inside first, then draws one frame for each pixel of border. With border 2, a box of
// 100 by 50 gets a fill of 96 by 46 and frames of 100 by 50 and 98 by 48.
void HTML_VIEW::DrawBorderedBox(const HTML_NODE* n, int border, const char* colour, int style) {
  const int x = Coord(int64_t{n->x} + origin_x_), y = Coord(int64_t{n->y} + origin_y_);
  uint32_t rgb = 0;
  if (colour && ParseColor(colour, &rgb)) {
    FillRect(HTML_RECT{x + border, y + border, std::max(0, n->width - 2 * border), std::max(0, n->height - 2 * border)},
             rgb);
  }
  // The second condition keeps frame sizes positive: a box 5 high with border 10 gets frames 5, 3
  // and 1 high.
  for (int i = 0; i < border && 2 * i < std::min(n->width, n->height); ++i) {
    DrawFrame(HTML_RECT{x + i, y + i, n->width - 2 * i, n->height - 2 * i}, style);
  }
}

void HTML_VIEW::RenderNode(HTML_NODE* n) {
  bool percent = false;
  switch (n->tag_id) {
    case TAG_BODY: {
      DrawPageBackground(n);
      struct {
        int attr;
        uint32_t* colour;
      } const colours[] = {{ATTR_TEXT, &text_color_},
                           {ATTR_LINK, &link_color_},
                           {ATTR_VLINK, &visited_link_color_},
                           {ATTR_ALINK, &active_link_color_}};
      for (const auto& c : colours) {
        uint32_t rgb = 0;
        // A missing or unreadable colour keeps the default that Render set.
        if (const char* text = n->GetStringAttr(c.attr, nullptr); text && ParseColor(text, &rgb)) *c.colour = rgb;
      }
      break;
    }
    case TAG_HR:
      DrawPageBackground(nullptr);
      DrawFrame(HTML_RECT{Coord(int64_t{n->x} + origin_x_), Coord(int64_t{n->y} + origin_y_), n->width, n->height},
                n->HasAttr(ATTR_NOSHADE, 0) ? 3 : 1);
      break;
    case TAG_TABLE: {
      DrawPageBackground(nullptr);
      // A bare BORDER counts as 1, and the upper limit bounds the number of frames drawn.
      const int border = std::clamp(n->GetLengthAttrOrBare(ATTR_BORDER_TABLE, 0, 1, &percent), 0, 1000);
      DrawBorderedBox(n, border, n->GetStringAttr(ATTR_BGCOLOR, nullptr), 0);
      break;
    }
    case TAG_TD:
    case TAG_TH:
      // A cell without children gets neither fill nor border. The border width comes from the
      // table, not from the cell.
      if (n->cell_table && n->FirstChild()) {
        const int border = std::clamp(n->cell_table->GetLengthAttrOrBare(ATTR_BORDER_TABLE, 0, 1, &percent), 0, 1000);
        DrawBorderedBox(n, border, n->GetStringAttr(ATTR_BGCOLOR, nullptr), 1);
      }
      break;
    case TAG_TR: {
      uint32_t rgb = 0;
      // The row's table is found through its first cell; a row without such a cell is not filled.
      const HTML_NODE* table = n->FirstChild() ? n->FirstChild()->cell_table : nullptr;
      if (const char* c = n->GetStringAttr(ATTR_BGCOLOR, nullptr); table && c && ParseColor(c, &rgb)) {
        FillRect(HTML_RECT{Coord(int64_t{n->x} + origin_x_), Coord(int64_t{n->y} + origin_y_), n->width, n->height}, rgb);
      }
      break;
    }
    default:
      if (n->IsText()) TextWalk(n, nullptr);
      break;
  }
}

// Draws the block when target is null; otherwise it goes through the same positions and records
// the first match instead. Each step that moves x, top or pos has to stay common to both uses, or
// hits would no longer fall where things were drawn. The block's runs also pass onto the style
// stack, as the following blocks expect.
void HTML_VIEW::TextWalk(HTML_NODE* b, WalkTarget* target) {
  const bool drawing = target == nullptr;
  if (InTitle(b)) {
    // Title text is not drawn on the page, and only the first title block reached is sent.
    if (drawing && !title_sent_) {
      SetTitle(b->TextOrEmpty());
      title_sent_ = true;
    }
    ApplyRuns(b);
    return;
  }
  // Without lines there are no positions to draw at, but the block's styles still count for what
  // follows.
  if (b->lines.empty()) {
    ApplyRuns(b);
    return;
  }
  if (drawing) DrawPageBackground(nullptr);
  HTML_NODE* parent = b->Parent();
  preformatted_ = false;
  for (const HTML_NODE* a = b; a; a = a->Parent()) preformatted_ = preformatted_ || a->tag_id == TAG_PRE;
  const char* text = b->TextOrEmpty();
  // A block cut at the line limit is drawn up to where its lines end.
  const int full_length = static_cast<int>(std::strlen(text));
  // By default laid_length is the largest int, so the whole text counts unless layout lowered it.
  const int length = std::min(full_length, std::max(b->laid_length, 0));
  const int align = GetBlockAlign(parent);

  // Where a line starts on the screen.
  auto line_x = [&](const HTML_LINE& line) {
    const int64_t left = int64_t{b->left_margin} + line.left_inset + origin_x_;
    const int64_t right = int64_t{b->right_margin} - line.right_inset + origin_x_;
    int64_t x = left;
    if (align == 0) {
      // Only this alignment moves the text over by the marker's width.
      x = left + b->marker_width;
    } else if (align == 1) {
      x = std::max(left, left + (right - left - line.width) / 2);
    } else {
      x = std::max(left, right - line.width);
    }
    return Coord(x);
  };

  size_t line_index = 0;
  int x = line_x(b->lines[0]);
  int top = Coord(int64_t{b->y} + origin_y_ + b->lines[0].top);
  auto baseline = [&]() { return top + b->lines[line_index].max_ascent; };

  // List markers on the first line of an item's first block.
  HTML_NODE* item = parent ? parent->Parent() : nullptr;
  if (drawing && item && item->tag_id == TAG_LI && parent->FirstChild() == b) {
    int widest = 0;
    // In a centred or right-aligned item the widest line starts furthest left, so a marker placed
    // by it stays clear of the other lines too.
    for (const HTML_LINE& line : b->lines) widest = std::max<int>(widest, line.width);
    HTML_LINE wide = b->lines[0];
    wide.width = static_cast<int16_t>(widest);
    const int marker_x = line_x(wide);
    if (item->list_kind == TAG_UL || item->list_kind == TAG_DIR) {
      const int kind = item->list_type == 13 ? 0 : item->list_type == 15 ? 1 : item->list_type == 14 ? 2 : 0;
      DrawBullet(kind, marker_x - 12, baseline() - 8);
    } else if (item->list_kind == TAG_OL) {
      SelectFont();
      const std::string marker = ListMarkerText(item->item_number, item->list_type);
      const int w = TextWidth(marker.c_str(), static_cast<int>(marker.size()));
      // The marker's width is subtracted, so markers of different lengths all end at the same x.
      DrawText(marker.c_str(), static_cast<int>(marker.size()), marker_x - w, baseline());
    }
  }

  int pos = 0;
  auto next_line_offset = [&]() -> int {
    if (line_index + 1 >= b->lines.size()) return length;
    // The mask drops the flags kept in the top bits of the offset.
    return static_cast<int>(b->lines[line_index + 1].offset & 0xFFFFFF);
  };
  // Draws (or tests) the text from pos up to end, line by line.
  auto text_to = [&](int end, const HTML_ELEMENT* before_run) {
    for (;;) {
      // A line that starts at the end point comes first only when layout broke it before the
      // run that follows (its recorded run).
      const int line_end = next_line_offset();
      const bool starts_line = line_index + 1 < b->lines.size() &&
                               (line_end < end || (line_end == end && b->lines[line_index + 1].run == before_run));
      const int stop = starts_line ? line_end : end;
      if (stop > pos) {
        int drawn = stop - pos;
        while (drawn > 0 && text[pos + drawn - 1] == '\n') --drawn;
        if (drawn > 0) {
          SelectFont();
          const int width = std::max(0, TextWidth(text + pos, drawn));
          const HTML_LINE& line = b->lines[line_index];
          if (drawing) {
            DrawText(text + pos, drawn, x, baseline());
          } else if (!target->kind && target->run && StackHolds(target->run) &&
                     Holds(target->x, target->y, x, baseline() - line.font_ascent, width,
                           int64_t{line.font_ascent} + line.font_descent)) {
            target->kind = 1;
          }
          x = Coord(int64_t{x} + width);
        }
        // Line feeds dropped from the end of the piece are passed over as well, so they are not
        // drawn later.
        pos = stop;
      }
      if (!starts_line) return;
      ++line_index;
      const HTML_LINE& line = b->lines[line_index];
      top = Coord(int64_t{b->y} + origin_y_ + line.top);
      x = line_x(line);
      // Taking the larger value keeps pos from moving back, so no text is drawn twice.
      pos = std::max(pos, static_cast<int>(line.offset & 0xFFFFFF));
      if ((line.offset & HTML_LINE::kSkipSpace) && pos < length && text[pos] == ' ') ++pos;
    }
  };

  size_t next_control = 0;
  for (HTML_ELEMENT* run = b->Runs(); run && !stop_; run = run->next) {
    // The text before the run comes first, while the stack still holds the earlier styles; the run
    // itself is pushed at the end of the loop.
    text_to(std::clamp(run->offset, 0, length), run);
    if (run->offset > length || (length < full_length && run->offset == length)) {
      // Left out by the line limit: only its style counts.
      if (IsStyle(run)) PushStyle(run);
      continue;
    }
    if (IsImageLike(run) && !(run->flags & RUN_END)) {
      const bool object = run->flags & RUN_OBJECT;
      const bool embedded = run->flags == (RUN_OBJECT | RUN_FORM_CONTROL);
      const char* source = object ? run->GetStringAttr(ATTR_DATA, run->GetStringAttr(ATTR_CLASSID, nullptr))
                                  : run->GetStringAttr(ATTR_SRC, nullptr);
      HTML_CONTROL* control = nullptr;
      for (HTML_CONTROL& c : b->controls) {
        if (c.run == run) control = &c;
      }
      // An image without a source is not drawn and takes no room in the line.
      if (source || embedded) {
        int flags = 0;
        int width = std::clamp(run->GetLengthAttr(ATTR_WIDTH_IMG, -1), -1, 16384);
        int height = std::clamp(run->GetLengthAttr(ATTR_HEIGHT_IMG, -1), -1, 16384);
        // A missing or negative size becomes 16, and a flag notes which one was assumed: WIDTH 50
        // without HEIGHT gives 50 by 16 with flag 4.
        if (width < 0) width = 16, flags |= 2;
        if (height < 0) height = 16, flags |= 4;
        if (embedded && control) width = control->width, height = control->height;
        const int hspace = std::clamp(run->GetLengthAttr(ATTR_HSPACE, 2), 0, 16384);
        const int border = std::clamp(run->GetLengthAttr(ATTR_BORDER_IMG, 2), 0, 16384);
        const bool in_link = HasStyle(RUN_A);
        // Inside a link the border surrounds the image on both sides, so a width of 20 with border
        // 2 becomes 24.
        if (in_link) {
          width += 2 * border;
          height += 2 * border;
        }
        if (selected_link_ && StackHolds(selected_link_)) flags |= 0x10;
        const int align = run->GetIntAttr(ATTR_ALIGN_IMG, KW_ALIGN_BOTTOM);
        const HTML_LINE& line = b->lines[line_index];
        const int base = baseline();
        int ix = Coord(int64_t{x} + hspace);
        // Unless an alignment below says otherwise, the image stands on the baseline.
        int iy = base - height;
        bool floating = false;
        switch (align) {
          case KW_ALIGN_TOP: iy = top; break;
          case KW_ALIGN_MIDDLE: iy = base - height / 2; break;
          case KW_ALIGN_TEXTTOP: iy = base - line.font_ascent; break;
          // Centres the image on the text's own middle. With baseline 100, height 40, ascent 12
          // and descent 4, iy is 76, so the image's middle is 96, as is that of text reaching from
          // 88 to 104.
          case KW_ALIGN_ABSMIDDLE: iy = base - height / 2 - (line.font_ascent - line.font_descent) / 2; break;
          case KW_ALIGN_ABSBOTTOM: iy = base + line.font_descent - height; break;
          case KW_ALIGN_LEFT:
          case KW_ALIGN_RIGHT:
            floating = true;
            // Layout has already placed floats, so the position is looked up by run; if there is
            // no entry, the position in the line is kept.
            if (HTML_NODE* list = b->FloatOwner()) {
              for (const HTML_FLOAT& f : list->floats) {
                if (f.item == run) {
                  ix = Coord(int64_t{f.x} + origin_x_);
                  iy = Coord(int64_t{f.y} + origin_y_);
                }
              }
            }
            break;
          default: break;
        }
        if (drawing) {
          if (embedded) {
            if (control && control->handle) PlaceControl(control, ix, iy);
          } else {
            DrawImage(source, object ? run->GetStringAttr(ATTR_CODEBASE, nullptr) : nullptr,
                      object ? "Image" : run->GetStringAttr(ATTR_ALT, "Image"), ix, iy, width, height,
                      in_link ? border : 0, flags);
          }
        } else if (!target->kind && (run == target->run || StackHolds(target->run)) &&
                   Holds(target->x, target->y, ix, iy, width, height)) {
          // The sought run may be the image itself or a link around it, so item records the image
          // in both cases.
          target->kind = 2;
          target->item = run;
          target->item_x = ix;
          target->item_y = iy;
        }
        // A floating image takes no room in the line, so the text goes on at the same x.
        if (!floating) x = Coord(int64_t{x} + hspace + width + border);
      }
      // Image inputs and embedded objects may have control records too; stepping past them keeps
      // the index in line with the controls that follow.
      if (control) ++next_control;
    } else if (run->flags == RUN_FORM_CONTROL) {
      HTML_CONTROL* control = nullptr;
      // Records are in run order, so the search goes on from where the last one ended.
      for (; next_control < b->controls.size(); ++next_control) {
        if (b->controls[next_control].run == run) {
          control = &b->controls[next_control++];
          break;
        }
      }
      // A control the layout could not size (width still -1) took no room and is not placed.
      if (control && control->handle && control->width >= 0) {
        if (drawing) {
          PlaceControl(control, x, top);
        } else if (!target->kind && run == target->run &&
                   Holds(target->x, target->y, x, top, control->width, control->height)) {
          target->kind = 2;
          target->item = run;
          target->item_x = x;
          target->item_y = top;
        }
        x = Coord(int64_t{x} + control->width + 2);
      }
    }
    if (IsStyle(run)) PushStyle(run);
  }
  // Draws what follows the last run. The null matches lines that layout recorded as starting after
  // all runs.
  text_to(length, nullptr);
}

// ---- hit testing ----

void HTML_VIEW::ApplyTreeRuns(HTML_NODE* node) {
  // The point is not in this node, but a link or style opened in it may reach into the blocks
  // after it, so its runs are applied all the same.
  if (node->IsText()) ApplyRuns(node);
  // Styles below such a node end with it, so they cannot affect what follows.
  if (node->flags & HTML_NODE::kFreshStyles) return;
  for (HTML_NODE* c = node->FirstChild(); c; c = c->NextSibling()) ApplyTreeRuns(c);
}

// Returns 1 for a link or map area, with *url set, 2 for a control, with *control set, and 0 for
// neither. It also moves the selection, so that a later Render for links knows which blocks to
// repaint; any result but 1 clears it.
int HTML_VIEW::HitTest(int x, int y, const char** url, HTML_CONTROL** control) {
  hit_kind_ = 0;
  hit_x_ = hit_y_ = 0;
  hit_run_ = nullptr;
  hit_title_.clear();
  style_count_ = 0;
  *url = nullptr;
  *control = nullptr;
  stop_ = 0;
  hit_x_ = x;
  hit_y_ = y;
  const int result = root_ ? HitNodes(root_, url, control) : 0;
  // The old selection must be saved before the next line replaces it.
  previous_link_ = selected_link_;
  selected_link_ = result == 1 ? hit_run_ : nullptr;
  return result;
}

// The first node in document order whose box holds the point decides. Its answer is final even
// when it is 0, and its later siblings are not tried.
int HTML_VIEW::HitNodes(HTML_NODE* first, const char** url, HTML_CONTROL** control) {
  for (HTML_NODE* n = first; n; n = n->NextSibling()) {
    if (!Holds(hit_x_, hit_y_, n->x, n->y, n->width, n->height)) {
      ApplyTreeRuns(n);
      continue;
    }
    if (n->FirstChild()) {
      if (n->flags & HTML_NODE::kFreshStyles) {
        HTML_ELEMENT* saved[kMaxStyles];
        const int saved_count = style_count_;
        std::copy(styles_, styles_ + style_count_, saved);
        style_count_ = 0;
        const int result = HitNodes(n->FirstChild(), url, control);
        std::copy(saved, saved + saved_count, styles_);
        style_count_ = saved_count;
        return result;
      }
      // Nothing needs restoring here, as the search ends with this answer.
      return HitNodes(n->FirstChild(), url, control);
    }
    if (!n->IsText()) return 0;
    return HitBlock(n, url, control);
  }
  return 0;
}

// Takes the block's runs in order and walks the whole block anew for each one that could answer: a
// link with HREF, an image or object with USEMAP, or a form control. The first that yields an
// answer wins.
int HTML_VIEW::HitBlock(HTML_NODE* b, const char** url, HTML_CONTROL** control) {
  HTML_ELEMENT* saved[kMaxStyles];
  const int saved_count = style_count_;
  std::copy(styles_, styles_ + style_count_, saved);
  auto walk = [&](HTML_ELEMENT* run) {
    WalkTarget target;
    target.run = run;
    target.x = hit_x_;
    target.y = hit_y_;
    // The point is in page coordinates, so the walk must place things without the screen origin.
    origin_x_ = origin_y_ = 0;
    background_drawn_ = true;
    BeginRender();
    layout_node_ = b;
    TextWalk(b, &target);
    // Each walk changes the style stack, and the next candidate has to start from the styles in
    // force at the block's beginning.
    std::copy(saved, saved + saved_count, styles_);
    style_count_ = saved_count;
    return target;
  };
  // The map area under the image point, or ISMAP: none means the image gives no answer of its own.
  int index = 0;
  for (HTML_ELEMENT* run = b->Runs(); run && !stop_; run = run->next, ++index) {
    const char* href = run->GetStringAttr(ATTR_HREF, nullptr);
    // The exact comparison leaves out closing runs, and an anchor without HREF is no link.
    if (run->flags == RUN_A && href) {
      const WalkTarget t = walk(run);
      if (t.kind == 1) {
        hit_kind_ = 1;
        hit_run_ = run;
        hit_title_ = run->GetStringAttr(ATTR_TITLE, "");
        *url = href;
        return 1;
      }
      if (t.kind == 2) {
        hit_kind_ = 2;
        hit_run_ = run;
        hit_title_ = run->GetStringAttr(ATTR_TITLE, "");
        const int dx = hit_x_ - t.item_x, dy = hit_y_ - t.item_y;
        if (const char* map = t.item->GetStringAttr(ATTR_USEMAP, nullptr)) {
          const char* area = FindMapArea(root_, map, dx, dy);
          // Empty text means that the map has no area at this point, which counts as no hit. Null
          // falls through to ISMAP and then to the link's own HREF.
          if (area && !*area) return 0;
          if (area) {
            *url = area;
            return 1;
          }
        }
        if (t.item->HasAttr(ATTR_ISMAP, 0)) {
          char point[32];
          // For a point at 130,60 on an image at 100,50 this gives "?30,10".
          std::snprintf(point, sizeof point, "?%d,%d", dx, dy);
          // The text is built in a member because *url must stay valid after this call returns.
          raw_text_.Assign(href);
          raw_text_.Append(point);
          *url = raw_text_.Text();
          return 1;
        }
        *url = href;
        return 1;
      }
      continue;
    }
    if ((run->flags & (RUN_IMG | RUN_OBJECT)) && run->HasAttr(ATTR_USEMAP, 0) && !(run->flags & RUN_END)) {
      const WalkTarget t = walk(run);
      // While an object's run is open, something inside it can match as well; only the run itself
      // counts here.
      if (t.kind == 2 && t.item == run) {
        const char* area = FindMapArea(root_, run->GetStringAttr(ATTR_USEMAP, nullptr), hit_x_ - t.item_x,
                                       hit_y_ - t.item_y);
        // There is no surrounding link to fall back on, so null and empty text both mean no hit.
        if (!area || !*area) return 0;
        hit_kind_ = 2;
        hit_run_ = run;
        *url = area;
        return 1;
      }
      continue;
    }
    // With the lowest bit of host_options_ set, only image inputs are tested here.
    if (run->flags == RUN_FORM_CONTROL && (!(host_options_ & 1) || run->GetInputType() == 6)) {
      const WalkTarget t = walk(run);
      if (t.kind == 2 && t.item == run) {
        for (HTML_CONTROL& c : b->controls) {
          if (c.run != run) continue;
          // The record holds 16-bit values, so the position is clamped instead of wrapping round.
          c.click_x = static_cast<int16_t>(std::clamp(hit_x_ - t.item_x, -32768, 32767));
          c.click_y = static_cast<int16_t>(std::clamp(hit_y_ - t.item_y, -32768, 32767));
          // Stores the complement of the control's index: index 0 gives -1 and index 2 gives -3,
          // so it cannot be mistaken for the 1 and 2 used for links.
          hit_kind_ = static_cast<int>(~static_cast<unsigned>(&c - b->controls.data()));
          *control = &c;
          return 2;
        }
      }
    }
  }
  return 0;
}

void HTML_VIEW::DrawImage(const char* url, const char* codebase, const char* alt, int x, int y, int width, int height,
                          int border, int flags) {
  (void)codebase;
  // Without a record the image is still handed to DrawResource, with a null handle and the same
  // place, size and alternative text. With one, the place and size of this draw replace those
  // noted before.
  HTML_RESOURCE* r = FindResource(url);
  void* handle = nullptr;
  intptr_t word = 0;
  if (r) {
    r->drawn_alt = alt;
    r->drawn_x = x;
    r->drawn_y = y;
    r->drawn_width = width;
    r->drawn_height = height;
    r->drawn_border = border;
    r->drawn_flags = flags;
    r->drawn = true;
    handle = r->handle;
    word = r->host_word;
  }
  DrawResource(handle, word, alt, x, y, width, height, border, flags);
}
