// Layout of the element tree: one top-down pass over the nodes, one handler per tag, a stack of
// the open text styles and per-container float lists. Text is measured only through the host.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "htmlengine/html_node.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"

namespace {

// Every coordinate and size stays within this, whatever a page asks for, so that sums of many
// sizes never overflow an int and line widths fit their 16-bit fields.
constexpr int kMaxCoordinate = 1 << 24;
constexpr int kMaxItemSize = 16384;  // one image, rule or control

// Run flags the layout reads.
constexpr uint32_t kRunNobr = 0x800000, kRunWbr = 0x1000000, kRunBig = 0x80, kRunSmall = 0x100,
                   kRunSelectedLink = 0x40000000;

// Takes 64 bits so that callers can add or multiply in int64_t first and narrow the result here
// without overflow.
int Clamp(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }
int Coord(int64_t v) { return Clamp(v, -kMaxCoordinate, kMaxCoordinate); }
// Values outside 16 bits stop at the end of the range: 40000 becomes 32767 instead of wrapping
// round to a negative number.
int16_t Short(int v) { return static_cast<int16_t>(Clamp(v, INT16_MIN, INT16_MAX)); }

bool IsHeading(int tag) { return tag >= TAG_H1 && tag <= TAG_H6; }
bool OwnsFloats(int tag) { return tag == TAG_BODY || tag == TAG_HTML || tag == TAG_TD; }

// a := a united with b.
void Unite(int* ax, int* ay, int* aw, int* ah, int bx, int by, int bw, int bh) {
  // The far edges are worked out before x and y move. Joining x 10, width 20 with x 5, width 10
  // keeps the right edge at 30 and gives x 5, width 25.
  const int64_t right = std::max<int64_t>(int64_t{*ax} + *aw, int64_t{bx} + bw);
  const int64_t bottom = std::max<int64_t>(int64_t{*ay} + *ah, int64_t{by} + bh);
  *ax = std::min(*ax, bx);
  *ay = std::min(*ay, by);
  *aw = Coord(right - *ax);
  *ah = Coord(bottom - *ay);
}

// The bounds of a node grow by a box; empty bounds (all zero, as layout starts them) become the
// box, so that they do not reach back to the page's corner.
void UniteBounds(HTML_NODE* n, int x, int y, int w, int h) {
  if (n->bounds_x == 0 && n->bounds_y == 0 && n->bounds_w == 0 && n->bounds_h == 0) {
    n->bounds_x = x, n->bounds_y = y, n->bounds_w = w, n->bounds_h = h;
    return;
  }
  Unite(&n->bounds_x, &n->bounds_y, &n->bounds_w, &n->bounds_h, x, y, w, h);
}

// Grows the box (x, y, width, height), which decides where later blocks go; the bounds are kept
// apart and grown by UniteBounds.
void ExtendBox(HTML_NODE* a, const HTML_NODE* b) { Unite(&a->x, &a->y, &a->width, &a->height, b->x, b->y, b->width, b->height); }

bool InPre(const HTML_NODE* node) {
  for (; node; node = node->Parent()) {
    if (node->tag_id == TAG_PRE) return true;
  }
  return false;
}

// 0 left, 1 centre, 2 right for the keyword values first, first + 1, first + 2; -1 otherwise.
int AlignOf(int value, int first) { return value >= first && value <= first + 2 ? value - first : -1; }

}  // namespace

// Builds the text before an ordered item from the type codes LayoutList and LayoutListItem store
// (8 to 12); another code gives an empty string, which measures as no text.
std::string ListMarkerText(int number, int type) {
  static const char* const kRomanDigits[] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
  char buffer[32];
  switch (type) {
    case 8:
      std::snprintf(buffer, sizeof buffer, "%d. ", number);
      return buffer;
    case 9:
    case 10: {
      // The letter of n mod 26 counts from the character before 'a' ('A'), so 26 gives '`' ('@').
      const int rest = ((number % 26) + 26) % 26;
      // 96 and 64 are the characters before 'a' and 'A', so number 3 gives "c. " or "C. ". The
      // double remainder above keeps negative numbers in range: -1 counts as 25 and gives 'z'.
      std::snprintf(buffer, sizeof buffer, "%c. ", (type == 9 ? 96 : 64) + rest);
      return buffer;
    }
    case 11:
    case 12: {
      // Tens as "x"; the count is held so that a page's huge number cannot make a huge marker.
      const int n = std::max(number, 0);
      // One "x" for each ten, then the digit from the table: 14 is "x" and "iv", 40 is "xxxx".
      // Numbers below zero were raised to 0 and give just ". ".
      std::string text(static_cast<size_t>(std::min(n / 10, 1000)), 'x');
      text += kRomanDigits[n % 10];
      text += ". ";
      if (type == 12) {
        for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      }
      return text;
    }
    default:
      return {};
  }
}

// ---- floats ----

HTML_NODE* HTML_NODE::FloatOwner() const {
  // The search starts at the parent, so a container asked for its owner gets the one outside it;
  // FloatMargins and ClearFloats therefore test the node itself first.
  for (HTML_NODE* n = parent_; n; n = n->parent_) {
    if (OwnsFloats(n->tag_id)) return n;
  }
  return nullptr;
}

// Places a float at the owner's current margin and current height, then narrows that margin. With
// a right margin of 400, width 100 and hspace 2 the float stands at x 300 and the margin becomes
// 298, the same value FloatMargins later works out from the record.
void HTML_NODE::AddFloat(HTML_NODE* owner, const HTML_ELEMENT* run, int width, int height, int hspace, int vspace) {
  HTML_FLOAT f;
  f.in_use = 1;
  // Any alignment other than left counts as right, so f.side holds one of two values and the later
  // tests need no third case.
  f.side = static_cast<int16_t>(run->GetIntAttr(ATTR_ALIGN_IMG, 0) == KW_ALIGN_LEFT ? KW_ALIGN_LEFT : KW_ALIGN_RIGHT);
  f.x = f.side == KW_ALIGN_LEFT ? owner->left_margin : Coord(int64_t{owner->right_margin} - width);
  f.y = Coord(int64_t{owner->y} + owner->height);
  f.width = width;
  f.height = height;
  f.owner_left = owner->left_margin;
  f.owner_top = owner->y;
  f.owner_width = owner->width;
  f.vspace_height = Short(vspace + height);
  f.hspace = Short(hspace);
  f.vspace = Short(vspace);
  f.item = run;
  if (f.side == KW_ALIGN_LEFT) {
    owner->left_margin = Coord(int64_t{owner->left_margin} + width + hspace);
  } else {
    owner->right_margin = Coord(int64_t{owner->right_margin} - width - hspace);
  }
  // The record goes to the enclosing container, not to the text block, so that blocks after this
  // one also flow round the float.
  if (HTML_NODE* list = owner->FloatOwner()) {
    if (list->floats.size() == list->floats.capacity()) list->floats.reserve(list->floats.size() + 10);
    list->floats.push_back(f);
  }
}

// Records a finished table as a float and moves table->x to its place. The table's width and
// height must be final by now, and its contents do not move with it: LayoutTable shifts them by
// the difference.
void HTML_NODE::AddTableFloat(HTML_NODE* table, int width, int height) {
  HTML_FLOAT f;
  f.in_use = 2;
  f.side = static_cast<int16_t>(table->GetIntAttr(ATTR_ALIGN_TABLE, 0) == KW_TABLE_ALIGN_LEFT ? KW_ALIGN_LEFT
                                                                                            : KW_ALIGN_RIGHT);
  f.x = f.side == KW_ALIGN_LEFT ? table->left_margin : Coord(int64_t{table->right_margin} - width);
  f.y = table->y;
  f.width = width;
  f.height = height;
  f.owner_left = table->left_margin;
  f.owner_top = table->y;
  f.owner_width = table->width;
  f.vspace_height = Short(height);
  f.item = table;
  table->x = f.x;
  if (HTML_NODE* list = table->FloatOwner()) {
    if (list->floats.size() == list->floats.capacity()) list->floats.reserve(list->floats.size() + 10);
    list->floats.push_back(f);
  }
}

// Narrows *left and *right to the room between the floats at dy below this node's top. The caller
// sets both beforehand; where no float reaches that height, or there is no container, they stay as
// they are.
void HTML_NODE::FloatMargins(int dy, int* left, int* right) const {
  const HTML_NODE* list = OwnsFloats(tag_id) ? this : FloatOwner();
  if (!list) return;
  const int64_t at = int64_t{y} + dy;
  for (const HTML_FLOAT& f : list->floats) {
    // The top edge belongs to the float and the bottom edge does not: a float at y 50 that is 40
    // high narrows heights 50 to 89, and a line starting at 90 has the full room.
    if (!f.in_use || at < f.y || at >= int64_t{f.y} + f.vspace_height) continue;
    // Only floats that lie across the stretch between the margins narrow them.
    if (int64_t{f.x} + f.width <= *left - f.hspace || f.x >= *right + f.hspace) continue;
    if (f.side == KW_ALIGN_LEFT) {
      *left = std::max(*left, Coord(int64_t{f.x} + f.width + f.hspace));
    } else {
      *right = std::min(*right, Coord(int64_t{f.x} - f.hspace));
    }
  }
}

// Gives the page y just below the lowest float that lies across page_y on the side asked for: 4 is
// left, 5 is right, 6 is both. It returns 0 when nothing has to be cleared, which callers must not
// take as a position.
int HTML_NODE::ClearFloats(int page_y, int kind) const {
  const HTML_NODE* list = OwnsFloats(tag_id) ? this : FloatOwner();
  if (!list || kind < 4 || kind > 6) return 0;
  int lowest = 0;
  for (const HTML_FLOAT& f : list->floats) {
    if (!f.in_use || page_y < f.y || page_y >= int64_t{f.y} + f.vspace_height) continue;
    if ((kind == 4 && f.side != KW_ALIGN_LEFT) || (kind == 5 && f.side != KW_ALIGN_RIGHT)) continue;
    lowest = std::max(lowest, Coord(int64_t{f.y} + f.vspace_height));
  }
  return lowest;
}

// ---- styles and fonts ----

bool HTML_VIEW::PushStyle(HTML_ELEMENT* run) {
  // An end run closes the latest open style with the same flags, even when others were opened
  // after it. Closing the first of two overlapping styles leaves the second open, and an end run
  // with no match changes nothing.
  if (run->flags & RUN_END) {
    const uint32_t flags = run->flags & ~RUN_END;
    for (int i = style_count_ - 1; i >= 0; --i) {
      if (styles_[i]->flags == flags) {
        // The styles above the closed one move down a place, so the stack keeps the order of
        // opening that SelectFont depends on.
        std::copy(styles_ + i + 1, styles_ + style_count_, styles_ + i);
        --style_count_;
        return true;
      }
    }
    return false;
  }
  // When the stack is full the run is dropped and the text keeps the look it had. The stack holds
  // pointers, so the runs must outlive the pass.
  if (style_count_ >= kMaxStyles) return false;
  styles_[style_count_++] = run;
  return true;
}

// Form-control runs are not styles and have no end run: they are passed over like images, so
// that a form of many fields does not fill the stack.
static bool IsStyleRun(const HTML_ELEMENT* run) {
  // RUN_END is masked out before comparing, so the end run of a form control is passed over as
  // well.
  return !(run->flags & (RUN_IMG | RUN_BR | kRunWbr)) && (run->flags & ~RUN_END) != RUN_FORM_CONTROL;
}

// Takes a block's styles without laying out its text; LayoutTextBlock uses it for text inside a
// TITLE, which takes no room.
void HTML_VIEW::ApplyRuns(HTML_NODE* block) {
  for (HTML_ELEMENT* run = block->Runs(); run; run = run->next) {
    if (IsStyleRun(run)) PushStyle(run);
  }
}

// Compares the whole flag word, so a run that carries a further flag beside the one asked for does
// not match.
bool HTML_VIEW::HasStyle(uint32_t flags) const {
  for (int i = 0; i < style_count_; ++i) {
    if (styles_[i]->flags == flags) return true;
  }
  return false;
}

// Keeps the largest ascent and descent of the fonts on the current line; EndLine reads them for
// the line's height and sets them back to 0 for the next one.
void HTML_VIEW::RaiseLineFont(int ascent, int descent) {
  font_ascent_ = std::max(font_ascent_, Clamp(ascent, 0, kMaxItemSize));
  font_descent_ = std::max(font_descent_, Clamp(descent, 0, kMaxItemSize));
}

// Works out the font afresh by going through the open styles from the oldest to the newest, so
// that closing a style brings the former look back without any saved state. With base 4, a FONT of
// "+1" and a big style, the size is 4 + 1 + 1 = 6.
void HTML_VIEW::SelectFont() {
  int base = 3, offset = 0;
  const char* face = nullptr;
  uint32_t colour = text_color_;
  uint32_t flags = 0;
  for (int i = 0; i < style_count_; ++i) {
    const HTML_ELEMENT* e = styles_[i];
    if (e->flags == RUN_BASEFONT) {
      if (const char* size = e->GetStringAttr(ATTR_SIZE_BASEFONT, nullptr)) {
        const int v = Clamp(ParseSignedInt(size), -100, 100);
        // A sign makes the size relative to the base so far. A plain number is taken only from 1
        // to 7; any other leaves the base unchanged.
        if (size[0] == '+' || size[0] == '-') {
          base = Clamp(base + v, -100, 100);
        } else if (v >= 1 && v <= 7) {
          base = v;
        }
        flags |= RUN_BASEFONT;
      }
    } else if (e->flags == RUN_FONT) {
      uint32_t rgb = 0;
      // A colour that cannot be parsed leaves the one from the outer styles in force.
      if (const char* c = e->GetStringAttr(ATTR_COLOR, nullptr); c && ParseColor(c, &rgb)) colour = rgb;
      if (const char* size = e->GetStringAttr(ATTR_SIZE_FONT, nullptr)) {
        const int v = Clamp(ParseSignedInt(size), -100, 100);
        if (size[0] == '+' || size[0] == '-') {
          offset = Clamp(offset + v, -100, 100);
        } else if (v >= 1 && v <= 7) {
          // A plain size starts over, so relative steps gathered from outer FONT runs no longer
          // count: "+2" outside and "4" inside gives 4, not 6.
          base = v;
          offset = 0;
        }
      }
      if (const char* f = e->GetStringAttr(ATTR_FACE, nullptr)) face = f;
      flags |= RUN_FONT;
    } else if (e->flags == RUN_A) {
      // Only a link is shown as one; a named anchor has no look of its own.
      if (e->HasAttr(ATTR_HREF, 0)) flags |= e == selected_link_ ? (RUN_A | kRunSelectedLink) : RUN_A;
    } else {
      flags |= e->flags;
    }
  }
  int size = base + offset + ((flags & kRunBig) ? 1 : 0) - ((flags & kRunSmall) ? 1 : 0);
  // Limited to 1 to 7 only at the end. The sum may leave the range on the way, so that a later
  // opposite step still cancels an earlier one exactly.
  size = std::clamp(size, 1, 7);
  SelectFont(flags, size, face, colour);
}

// ---- context queries ----

int HTML_VIEW::GetBlockAlign(const HTML_NODE* node) const {
  if (InPre(node)) return 0;
  bool after_th = false;
  for (const HTML_NODE* n = node; n; n = n->Parent()) {
    const int tag = n->tag_id;
    if (tag == TAG_CENTER) return 1;
    // A DIV decides even without an ALIGN of its own, in which case it is left; paragraphs,
    // headings and cells without one pass the question outwards.
    if (tag == TAG_DIV) return std::max(AlignOf(n->GetIntAttr(ATTR_ALIGN_BLOCK, 0), 1), 0);
    if (tag == TAG_P || IsHeading(tag)) {
      if (n->HasAttr(ATTR_ALIGN_BLOCK, 0)) return std::max(AlignOf(n->GetIntAttr(ATTR_ALIGN_BLOCK, 0), 1), 0);
    } else if (tag == TAG_TR) {
      // A header cell's row without ALIGN leaves the header centred.
      if (!n->HasAttr(ATTR_ALIGN_TR, 0)) return after_th ? 1 : 0;
      return std::max(AlignOf(n->GetIntAttr(ATTR_ALIGN_TR, 0), 24), 0);
    } else if (tag == TAG_TD || tag == TAG_TH) {
      if (n->HasAttr(ATTR_ALIGN_CELL, 0)) return std::max(AlignOf(n->GetIntAttr(ATTR_ALIGN_CELL, 0), 27), 0);
      if (tag == TAG_TH) after_th = true;
    } else if (tag == TAG_TABLE) {
      // The search ends at the table, so the alignment around a table places the table itself but
      // does not reach the text in its cells.
      return after_th ? 1 : 0;
    }
  }
  return 0;
}

// Answers 3 for contents at the top of the cell, 1 for the middle and 4 for the bottom, as
// LayoutCells reads them. The cell's own VALIGN comes before its row's, and without either the
// answer is the middle.
int HTML_VIEW::GetCellVAlign(const HTML_NODE* node) const {
  for (const HTML_NODE* n = node; n; n = n->Parent()) {
    int first = 0;
    if (n->tag_id == TAG_TD || n->tag_id == TAG_TH) first = n->HasAttr(ATTR_VALIGN_CELL, 0) ? 48 : 0;
    if (n->tag_id == TAG_TR) first = n->HasAttr(ATTR_VALIGN_TR, 0) ? 45 : 0;
    if (n->tag_id == TAG_TABLE) return 1;
    // 0 stands for an element without the attribute. Otherwise it is the first keyword value of
    // that attribute, which differs between rows (45) and cells (48).
    if (first) {
      const int attr = n->tag_id == TAG_TR ? ATTR_VALIGN_TR : ATTR_VALIGN_CELL;
      switch (n->GetIntAttr(attr, 0) - first) {
        case 0: return 3;
        case 1: return 1;
        case 2: return 4;
        default: break;
      }
    }
  }
  return 1;
}

// The nearest cell decides, so a NOWRAP on an outer cell does not reach into a table nested in it.
bool HTML_VIEW::WrapAllowed(const HTML_NODE* node) const {
  for (const HTML_NODE* n = node; n; n = n->Parent()) {
    if (n->tag_id == TAG_TABLE) return true;
    if (n->tag_id == TAG_TD || n->tag_id == TAG_TH) return !n->HasAttr(ATTR_NOWRAP, 0);
  }
  return true;
}

// Returns the tag id of the nearest heading, not a number from 1 to 6, and 0 outside headings. It
// starts from layout_node_, which must therefore be the node being worked on.
int HTML_VIEW::HeadingLevel() const {
  for (const HTML_NODE* n = layout_node_; n; n = n->Parent()) {
    if (IsHeading(n->tag_id)) return n->tag_id;
  }
  return 0;
}

// Moves a node, its later siblings and everything below them. Margins and floats hold page
// coordinates too and have to move along, or lines and floats would no longer agree with their
// boxes.
void HTML_VIEW::ShiftTreeX(HTML_NODE* first, int dx) {
  for (HTML_NODE* n = first; n; n = n->NextSibling()) {
    n->x = Coord(int64_t{n->x} + dx);
    n->left_margin = Coord(int64_t{n->left_margin} + dx);
    n->right_margin = Coord(int64_t{n->right_margin} + dx);
    n->bounds_x = Coord(int64_t{n->bounds_x} + dx);
    for (HTML_FLOAT& f : n->floats) f.x = Coord(int64_t{f.x} + dx);
    ShiftTreeX(n->FirstChild(), dx);  // the tree is at most kMaxTreeDepth deep
  }
}

// The vertical counterpart of ShiftTreeX; the margins are x coordinates and stay as they are.
void HTML_VIEW::ShiftTreeY(HTML_NODE* first, int dy) {
  for (HTML_NODE* n = first; n; n = n->NextSibling()) {
    n->y = Coord(int64_t{n->y} + dy);
    n->bounds_y = Coord(int64_t{n->bounds_y} + dy);
    for (HTML_FLOAT& f : n->floats) f.y = Coord(int64_t{f.y} + dy);
    ShiftTreeY(n->FirstChild(), dy);
  }
}

// ---- the pass over the tree ----

bool HTML_VIEW::Layout(int width, int* page_width, int* page_height, int left, int right, int top, int bottom) {
  // On this return the caller's page size is not written; on the later failures it has been set to
  // 0.
  if (!CanLayout()) return false;
  // Has to come before the pass, because LayoutImage takes picture sizes from the attributes that
  // this call may add.
  UpdateResourceSizes();
  layout_width_ = Clamp(width, 0, kMaxCoordinate);
  margin_left_ = Clamp(left, 0, kMaxCoordinate);
  margin_right_ = Clamp(right, 0, kMaxCoordinate);
  margin_top_ = Clamp(top, 0, kMaxCoordinate);
  margin_bottom_ = Clamp(bottom, 0, kMaxCoordinate);
  *page_width = *page_height = 0;
  page_x_ = page_y_ = page_w_ = page_h_ = 0;
  style_count_ = 0;
  selected_link_ = selected_area_ = nullptr;
  Log("-- STARTING LAYOUT --\n");
  // Holds until the first block with content, which then gets no gap above it.
  first_block_ = true;
  stop_ = 0;
  // Both flags are dropped before the pass and laid_out_ comes back only at its successful end, so
  // a stopped layout does not count as one.
  laid_out_ = rendered_ = false;
  measuring_ = false;
  table_nesting_ = 0;
  limits_logged_ = 0;
  if (root_ && !LayoutNodes(root_, nullptr)) return false;
  if (stop_) return false;
  *page_width = page_w_;
  *page_height = page_h_;
  laid_out_ = true;
  return true;
}

// Grows the boxes around a node so that the next sibling starts below it. It stops once it has
// grown a node that lays out its own children: a table sets its final size itself, and only then
// does the page around it grow.
void HTML_VIEW::ExtendAncestors(HTML_NODE* node) {
  for (HTML_NODE* a = node->Parent(); a; a = a->Parent()) {
    ExtendBox(a, node);
    if (a->flags & HTML_NODE::kLaysOutChildren) break;
  }
}

// Each limit has one bit, cleared by Layout, so a page with hundreds of such places logs one line
// for each kind in a pass.
void HTML_VIEW::ReachedLimit(LayoutLimit limit) {
  if (limits_logged_ & limit) return;
  limits_logged_ |= limit;
  switch (limit) {
    case kLimitLines:
      Log("LAYOUT LIMIT: a text block of more than 100 lines; the lines after the 100th are left out\n");
      break;
    case kLimitColumns:
      Log("LAYOUT LIMIT: a table of more than 64 columns; the columns after the 64th are left out\n");
      break;
    case kLimitSlots:
      Log("LAYOUT LIMIT: a table of more than 65536 cells; the rows that do not fit are left out\n");
      break;
    case kLimitSpan:
      Log("LAYOUT LIMIT: a COLSPAN or ROWSPAN below 1; the cell spans 1\n");
      break;
    case kLimitControl:
      Log("LAYOUT LIMIT: a form control the host cannot size; it takes no room\n");
      break;
    case kLimitWord:
      Log("LAYOUT LIMIT: a word wider than its line; it stands on a line of its own, clipped\n");
      break;
  }
}

void HTML_VIEW::ExtendPage(const HTML_NODE* node) {
  Unite(&page_x_, &page_y_, &page_w_, &page_h_, node->x, node->y, node->width, node->height);
}

// While a cell is measured its blocks start with width 0 and grow with their content, which shows
// how wide the content really is. A table is excepted because LayoutTable sets its own width.
bool HTML_VIEW::InMeasuredCell(const HTML_NODE* node) const { return measuring_ && node->tag_id != TAG_TABLE; }

// Lays out a row of siblings from top to bottom. For each node the margins come from the parent,
// the handler sets its own part, the ancestors grow, the children follow, and the bounds are
// gathered last. False means that the whole layout stops.
bool HTML_VIEW::LayoutNodes(HTML_NODE* first, HTML_NODE* parent) {
  HTML_NODE* previous = nullptr;  // the previous sibling that does not float
  for (HTML_NODE* n = first; n; n = n->NextSibling()) {
    n->bounds_x = n->bounds_y = n->bounds_w = n->bounds_h = 0;
    // The list is emptied before the handler and the children run, since these are what fill it;
    // floats of an earlier layout would otherwise narrow the new lines.
    n->floats.clear();
    if (parent) {
      n->left_margin = parent->left_margin;
      n->right_margin = parent->right_margin;
    } else {
      // The right margin is an x coordinate: the width less the right margin.
      n->left_margin = margin_left_;
      n->right_margin = std::max(margin_left_, layout_width_ - margin_right_);
    }
    const HTML_NODE* reference = previous ? previous : parent;
    n->x = n->left_margin;
    // The first child starts at the parent's y plus the height it has so far, so a gap that a
    // handler stored as height pushes the children down. Later siblings start below the previous
    // one that does not float.
    n->y = reference && reference->y >= margin_top_ ? Coord(int64_t{reference->y} + reference->height) : margin_top_;
    n->width = InMeasuredCell(n) ? 0 : n->right_margin - n->left_margin;
    n->height = 0;
    n->marker_width = 0;
    layout_node_ = n;
    RunHandler(n);
    if (stop_) return false;
    const bool floating = n->flags & HTML_NODE::kFloating;
    // A node of height 0 must not widen the boxes around it, and a floating table leaves the flow:
    // the blocks after it start beside it, not below.
    if (n->height != 0 && !floating) {
      ExtendAncestors(n);
      ExtendPage(n);
    }
    // A table's handler has already laid out its cells, so going down again here would place them
    // a second time as plain blocks.
    if (!(n->flags & HTML_NODE::kLaysOutChildren) && n->FirstChild()) {
      if (n->flags & HTML_NODE::kFreshStyles) {
        // The children start with no open styles, and whatever they leave open is thrown away when
        // the outer stack is copied back. The copy is made on failure too.
        HTML_ELEMENT* saved[kMaxStyles];
        const int saved_count = style_count_;
        std::copy(styles_, styles_ + style_count_, saved);
        style_count_ = 0;
        const bool ok = LayoutNodes(n->FirstChild(), n);
        std::copy(saved, saved + saved_count, styles_);
        style_count_ = saved_count;
        if (!ok) return false;
      } else if (!LayoutNodes(n->FirstChild(), n)) {
        return false;
      }
    }
    if (!parent) {
      n->height = Coord(int64_t{n->height} + margin_bottom_);
      page_h_ = Coord(int64_t{page_h_} + margin_bottom_);
    }
    // Done after the children, so that the bounds hold the box at its final size. They are passed
    // to the parent even for a floating node, which leaves the parent's box alone.
    UniteBounds(n, n->x, n->y, n->width, n->height);
    if (parent) UniteBounds(parent, n->bounds_x, n->bounds_y, n->bounds_w, n->bounds_h);
    if (!floating) previous = n;
  }
  return true;
}

// Does a node's own part before its children are laid out: indents its margins, leaves a gap above
// it as starting height, or hands over to the layout of its kind. The order matters, as children
// copy the margins set here.
void HTML_VIEW::RunHandler(HTML_NODE* n) {
  const int tag = n->tag_id;
  if (tag == TAG_P) {
    if (first_block_) {
      // A paragraph without children, or with an empty text among its leading text nodes, does not
      // count as the first block, so the next real one still stands at the top without a gap.
      bool stays = !n->FirstChild();
      for (HTML_NODE* c = n->FirstChild(); c && c->IsText(); c = c->NextSibling()) {
        if (c->TextOrEmpty()[0] == '\0') stays = true;
      }
      if (!stays) first_block_ = false;
    } else {
      n->height = kParagraphGap;
    }
  } else if (IsHeading(tag) || tag == TAG_DL) {
    if (tag == TAG_DL) n->list_kind = TAG_DL;
    if (first_block_) {
      first_block_ = false;
    } else {
      n->height = kParagraphGap;
    }
  } else if (tag == TAG_BLOCKQUOTE) {
    n->left_margin += 32;
    n->right_margin = std::max(n->left_margin, n->right_margin - 32);
  } else if (tag == TAG_DD) {
    bool in_dl = false;
    // DD is indented only inside a DL; elsewhere it has no list kind and keeps its parent's
    // margins.
    for (HTML_NODE* a = n->Parent(); a && !in_dl; a = a->Parent()) in_dl = a->tag_id == TAG_DL;
    n->list_kind = in_dl ? int{TAG_DL} : 0;
    if (in_dl) n->left_margin += 20;
  } else if (tag == TAG_UL || tag == TAG_DIR) {
    LayoutList(n, tag == TAG_DIR ? TAG_DIR : TAG_UL);
  } else if (tag == TAG_OL) {
    LayoutList(n, TAG_OL);
  } else if (tag == TAG_LI) {
    LayoutListItem(n);
  } else if (tag == TAG_HR) {
    LayoutRule(n);
  } else if (tag == TAG_TABLE) {
    LayoutTable(n);
  } else if (n->IsText()) {
    LayoutTextBlock(n);
  }
  // Indents can use up the room of a narrow column. The margins then meet instead of crossing, so
  // no width below comes out negative.
  if (n->right_margin < n->left_margin) n->right_margin = n->left_margin;
  if (!n->IsText() && tag != TAG_TABLE && !InMeasuredCell(n)) n->width = n->right_margin - n->left_margin;
}

// Stores the kind, marker type and first number on the list node, where LayoutListItem finds them,
// and indents the items by 32, the room into which their markers reach back.
void HTML_VIEW::LayoutList(HTML_NODE* n, int kind) {
  n->list_kind = kind;
  if (kind == TAG_OL) {
    const int type = n->GetIntAttr(ATTR_TYPE_OL, 8);
    // A type outside the ordered range falls back to 8, plain numbers.
    n->list_type = type >= 8 && type <= 12 ? type : 8;
    n->item_number = n->GetNumberAttr(ATTR_START, 1);
  } else {
    // UL and MENU share a tag id; a MENU's TYPE is the generic attribute, never a bullet.
    const int type = n->GetIntAttr(ATTR_TYPE_UL, 15);
    n->list_type = type >= 13 && type <= 15 ? type : 15;
  }
  n->left_margin += 32;
  if (first_block_) {
    first_block_ = false;
  } else {
    n->height = kParagraphGap;
  }
}

void HTML_VIEW::LayoutListItem(HTML_NODE* n) {
  HTML_NODE* list = n->Parent();
  while (list && list->tag_id != TAG_DIR && list->tag_id != TAG_OL && list->tag_id != TAG_UL) list = list->Parent();
  n->list_kind = list ? list->list_kind : 0;
  if (!list) return;
  HTML_NODE* previous = n->PreviousSibling(false);
  // Only an LI directly before this one passes on its number and type; after another element the
  // item starts again from the list's own values.
  if (previous && previous->tag_id != TAG_LI) previous = nullptr;
  const int inherited = previous ? previous->list_type : list->list_type;
  const int type = n->GetIntAttr(ATTR_TYPE_LI, 0);
  if (n->list_kind == TAG_OL) {
    if (n->HasAttr(ATTR_VALUE_LI, 0)) {
      n->item_number = n->GetNumberAttr(ATTR_VALUE_LI, 1);
    } else if (previous) {
      // Counting stops at the largest int instead of overflowing, which a page could bring about
      // with VALUE.
      n->item_number = previous->item_number == INT32_MAX ? INT32_MAX : previous->item_number + 1;
    } else {
      n->item_number = list->item_number;
    }
    // LI has keyword values of its own, 16 to 20, that stand 8 above the list's 8 to 12: 18
    // becomes 10. A type set on one item passes to the items after it through inherited.
    n->list_type = type >= 16 && type <= 20 ? type - 8 : inherited;
  } else {
    n->list_type = type >= 21 && type <= 23 ? type - 8 : inherited;
    if (n->list_kind == TAG_DIR && previous) n->height = 4;
  }
}

void HTML_VIEW::LayoutRule(HTML_NODE* n) {
  n->height = Clamp(int64_t{n->GetNumberAttr(ATTR_SIZE_HR, 1)} + 2, 2, kMaxItemSize);
  int left = n->left_margin, right = n->right_margin;
  // The floats are measured at the rule's lower edge, so the height has to be known first.
  n->FloatMargins(n->height, &left, &right);
  const int avail = std::max(0, right - left);
  bool percent = false;
  int width = n->GetLengthAttr(ATTR_WIDTH_BLOCK, -1, &percent);
  if (width < 0) {
    // Without a WIDTH the rule takes nine tenths of the room: 450 of 500, which the default
    // alignment below then centres with 25 left on either side.
    width = avail * 90 / 100;
  } else if (percent) {
    width = static_cast<int>(int64_t{avail} * std::min(width, 100) / 100);
  }
  width = Clamp(width, 0, kMaxItemSize);
  switch (AlignOf(n->GetIntAttr(ATTR_ALIGN_BLOCK, 0), 1)) {
    case 0: n->x = left; break;
    case 2: n->x = right - width; break;
    default: n->x = left + (avail - width) / 2; break;
  }
  // The margins are drawn in to the rule itself because RunHandler, after this returns, derives
  // the node's width from them.
  n->left_margin = n->x;
  n->right_margin = n->x + width;
}

// ---- lines of a text block ----

struct HTML_VIEW::LineState {
  HTML_NODE* block = nullptr;
  const char* text = "";
  int length = 0;
  int pos = 0;
  int x = 0;
  int start_left = 0, start_right = 0;  // the block's margins at its start
  bool wrap = true;
  bool items = false;  // something is on the current line
  bool full = false;   // the block holds kMaxLines lines: the rest of its text is left out
  int heights[8] = {};  // the heights of the line's items by alignment (30 to 37)
  size_t next_control = 0;
  std::vector<HTML_ELEMENT*> deferred;  // floats waiting for the start of a line
  HTML_ELEMENT* current_run = nullptr;  // the run not yet taken: where a text break's line starts
  // How far right of x the line is drawn: a left-aligned list item's text stands after its
  // marker, so the room up to the right margin is that much less.
  int drawn_shift = 0;
  int Room() const { return block->right_margin - x - drawn_shift; }

  // Records where the current (last) line starts: its top and the margins at its height.
  void MarkLine() const {
    HTML_LINE& line = block->lines.back();
    line.top = block->height;
    // The margins are stored as distances from those the block started with, which LayoutTextBlock
    // puts back on the block at its end.
    line.left_inset = block->left_margin - start_left;
    line.right_inset = start_right - block->right_margin;
  }
};

// Goes through the block's runs in order: the text up to a run's offset is laid out first, then
// the run itself, and a style is pushed last, so it affects only the text after it. Lines are
// closed by EndLine as they fill up.
void HTML_VIEW::LayoutTextBlock(HTML_NODE* b) {
  for (HTML_NODE* a = b->Parent(); a; a = a->Parent()) {
    if (a->tag_id == TAG_TITLE) {
      ApplyRuns(b);
      return;
    }
  }
  LineState st;
  st.block = b;
  st.text = b->TextOrEmpty();
  st.length = static_cast<int>(std::char_traits<char>::length(st.text));
  st.wrap = WrapAllowed(b->Parent());
  preformatted_ = InPre(b);
  b->lines.clear();
  b->lines.push_back(HTML_LINE{});
  // Covers the whole text for now; EndLine shortens it if the block reaches its line limit.
  b->laid_length = st.length;
  font_ascent_ = font_descent_ = max_ascent_ = max_descent_ = 0;
  st.x = b->left_margin;

  // The marker belongs to text two levels below the item, with one node between them.
  HTML_NODE* item = b->Parent() ? b->Parent()->Parent() : nullptr;
  if (item && item->tag_id == TAG_LI) {
    if (item->list_kind == TAG_UL || item->list_kind == TAG_DIR) {
      b->marker_width = 12;
      // The bullet counts as an item 8 high standing on the baseline, so a line without taller
      // text still has room for it.
      st.heights[KW_ALIGN_BOTTOM - KW_ALIGN_TOP] = 8;
    } else if (item->list_kind == TAG_OL) {
      // The marker is measured in the font open at this point, so the font has to be selected
      // first.
      SelectFont();
      const std::string marker = ListMarkerText(item->item_number, item->list_type);
      const int w = Clamp(TextWidth(marker.c_str(), static_cast<int>(marker.size())), 0, kMaxItemSize);
      // The text blocks beside this one get at least the same marker width, so that a second piece
      // of the item lines up with the first.
      for (HTML_NODE* s = b->Parent()->FirstChild(); s; s = s->NextSibling()) {
        if (s->IsText()) s->marker_width = std::max(s->marker_width, w);
      }
    }
    // The box reaches out to the left over the marker and grows by the same amount, which leaves
    // its right edge in place.
    b->x -= b->marker_width;
    b->width += b->marker_width;
  }

  st.drawn_shift = GetBlockAlign(b->Parent()) == 0 ? b->marker_width : 0;
  b->FloatMargins(b->height, &b->left_margin, &b->right_margin);
  st.start_left = b->left_margin;
  st.start_right = b->right_margin;
  st.x = b->left_margin;
  st.MarkLine();
  b->lines.back().run = b->Runs();
  SelectFont();

  int index = 0;
  for (HTML_ELEMENT* run = b->Runs(); run && !stop_; run = run->next, ++index) {
    if (st.full) {
      // Past the line limit only the styles go on, so that the blocks after this one look right.
      if (IsStyleRun(run)) PushStyle(run);
      continue;
    }
    st.current_run = run;
    const int offset = std::clamp(run->offset, 0, st.length);
    const bool is_break = (run->flags & RUN_BR) && !(run->flags & RUN_END);
    int target = offset;
    // A run that falls inside a word waits until the word has been laid out, so a style change
    // cannot split it across lines: in "foobar" a run at 3 first lays out up to 6. A line break is
    // the exception and acts where it stands.
    if (!is_break && target > 0 && target < st.length && st.text[target - 1] != ' ' && st.text[target] != ' ' &&
        st.text[target - 1] != '\n' && st.text[target] != '\n') {
      while (target < st.length && st.text[target] != ' ' && st.text[target] != '\n') ++target;
    }
    LayoutText(st, target);
    if (stop_) return;
    if (st.full) {
      if (IsStyleRun(run)) PushStyle(run);
      continue;
    }
    if (run->flags & RUN_END) {
      // end runs only close styles
    } else if (is_break) {
      st.current_run = run->next;  // the next line starts after the break
      EndLine(st, std::max(st.pos, offset), 0, nullptr, false);
      if (stop_) return;
      if (st.full) continue;
      // One space right after a break is skipped, and the line is flagged so that its text does
      // not start with it.
      if (!preformatted_ && st.pos < st.length && st.text[st.pos] == ' ') {
        b->lines.back().offset |= HTML_LINE::kSkipSpace;
        ++st.pos;
      }
      const int clear = run->GetIntAttr(ATTR_CLEAR, 7);
      const int line_top = Coord(int64_t{b->y} + b->height);
      const int bottom = b->ClearFloats(line_top, clear);
      // CLEAR moves the new, still empty line below the floats. With the block at y 100, height 20
      // and a float ending at 150, the height becomes 50; margins and line start are then taken
      // again for that height.
      if (bottom > line_top) {
        b->height = bottom - b->y;
        b->left_margin = st.start_left;
        b->right_margin = st.start_right;
        b->FloatMargins(b->height, &b->left_margin, &b->right_margin);
        st.x = b->left_margin;
        st.MarkLine();
      }
    } else if ((run->flags & (RUN_IMG | RUN_OBJECT)) || (run->flags == RUN_FORM_CONTROL && run->GetInputType() == 6)) {
      LayoutImage(st, run, index);
    } else if (run->flags == RUN_FORM_CONTROL) {
      LayoutControl(st, run, index);
    }
    if (stop_) return;
    if (run->flags == RUN_A && run->HasAttr(ATTR_NAME, 0)) {
      // The anchor's y for links to its name; written on every layout, so it follows the width.
      const std::string y = std::to_string(Coord(int64_t{b->y} + b->height));
      // The y is kept as the text of an ATTR_HEIGHT_IMG attribute on the anchor. It is looked up
      // first, so that repeated layouts rewrite one attribute instead of adding more.
      HTML_ATTRIBUTE* a = run->attributes;
      while (a && a->id != ATTR_HEIGHT_IMG) a = a->next;
      if (!a) {
        run->attributes = new HTML_ATTRIBUTE{run->attributes, ATTR_HEIGHT_IMG, 0, y};
      } else {
        a->text = y;
      }
    }
    if (IsStyleRun(run)) PushStyle(run);
  }
  if (stop_) return;
  // Lines that start in the text after the last run have no run left to begin with.
  st.current_run = nullptr;
  if (!st.full) LayoutText(st, st.length);
  if (stop_) return;
  if (!st.full) {
    EndLine(st, st.length, 0, nullptr, true);
    // Floats still waiting go below the last line.
    std::vector<HTML_ELEMENT*> waiting;
    // The list is taken over and the line marked empty first; otherwise LayoutImage would put
    // these floats back on the waiting list instead of placing them.
    waiting.swap(st.deferred);
    st.items = false;
    for (HTML_ELEMENT* run : waiting) LayoutImage(st, run, 0);
  }
  b->left_margin = st.start_left;
  b->right_margin = st.start_right;
}

// Lays out the text from st.pos to end, starting new lines as needed. Each turn either takes some
// text or closes a line that has something on it, so the loop moves on even when nothing fits.
void HTML_VIEW::LayoutText(LineState& st, int end) {
  HTML_NODE* b = st.block;
  while (st.pos < end && !stop_ && !st.full) {
    const char* at = st.text + st.pos;
    const int length = end - st.pos;
    SelectFont();
    // Text that must not wrap ends its lines at line feeds only, and may run past the right
    // margin.
    if (preformatted_ || HasStyle(kRunNobr) || !st.wrap) {
      const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(length)));
      const int piece = feed ? static_cast<int>(feed - at) : length;
      st.x = Coord(int64_t{st.x} + std::max(0, TextWidth(at, piece)));
      if (piece > 0) st.items = true;
      st.pos += piece;
      if (feed) {
        ++st.pos;
        EndLine(st, st.pos, 0, nullptr, false);
      }
      continue;
    }
    int width = 0;
    const int room = st.Room();
    int fit = FitText(at, length, room, &width);
    if (fit <= 0 || width < 0) {
      // The word is forced onto the line only when the line is empty. Otherwise the line is closed
      // below and the same text is tried again on a fresh one.
      if (!st.items) {
        // A word wider than an empty line stands on a line of its own, clipped at the right
        // margin: the line and the block reach no further than the room there is.
        int word = 0;
        while (word < length && at[word] == ' ') ++word;
        while (word < length && at[word] != ' ' && at[word] != '\n') ++word;
        if (word == 0) {
          // A line feed where wrapped text starts (kept from a preformatted block) is passed
          // over, so the line moves on and nothing is read before the text.
          ++st.pos;
          continue;
        }
        ReachedLimit(kLimitWord);
        st.x = Coord(int64_t{st.x} + std::clamp(TextWidth(at, word), 0, std::max(room, 0)));
        st.items = true;
        // The spaces after it end the line, as at any break.
        while (word < length && at[word] == ' ') ++word;
        st.pos += word;
        // No new line is started when the word reaches the end of this stretch, since the next run
        // may still belong on this line.
        if (st.pos < end) EndLine(st, st.pos, st.text[st.pos - 1] == ' ' ? HTML_LINE::kAfterSpace : 0, nullptr, false);
        continue;
      }
      EndLine(st, st.pos, 0, nullptr, false);
      // The space at which the line broke is not carried to the start of the next one.
      if (st.pos < end && st.text[st.pos] == ' ') {
        b->lines.back().offset |= HTML_LINE::kSkipSpace;
        ++st.pos;
      }
      continue;
    }
    // Holds the host's count within the stretch, so st.pos cannot run past end.
    fit = std::min(fit, length);
    // A stretch that stays on the line advances by its whole width, spaces included, as it is
    // drawn; at a break the trailing spaces do not count.
    if (fit == length) width = std::max(width, TextWidth(at, length));
    st.x = Coord(int64_t{st.x} + width);
    st.items = true;
    st.pos += fit;
    if (st.pos < end) {
      EndLine(st, st.pos, st.text[st.pos - 1] == ' ' ? HTML_LINE::kAfterSpace : 0, nullptr, false);
    }
  }
}

// Closes the current line: derives its height from the fonts and items on it, stores the measures,
// adds the height to the block and, unless final, opens the next line. With font ascent 12,
// descent 4 and a bottom-aligned picture 30 high, the line takes 30 + 4 + 1 = 35.
void HTML_VIEW::EndLine(LineState& st, int offset, uint32_t line_flags, HTML_ELEMENT* next_run, bool final) {
  HTML_NODE* b = st.block;
  const int fa = font_ascent_, fd = font_descent_;
  const int* h = st.heights;
  // A bottom-aligned item stands wholly above the baseline; a middle-aligned one is split, so a
  // height of 40 asks for 20 above and 20 below.
  int ascent = std::max(h[KW_ALIGN_BOTTOM - KW_ALIGN_TOP], h[KW_ALIGN_MIDDLE - KW_ALIGN_TOP] / 2);
  int descent = h[KW_ALIGN_MIDDLE - KW_ALIGN_TOP] / 2;
  // These two hang on the text's own edges: ABSBOTTOM starts at the font's descent, so that much
  // less is needed above the baseline, and TEXTTOP starts at the font's ascent, which leaves less
  // below it.
  ascent = std::max(ascent, h[KW_ALIGN_ABSBOTTOM - KW_ALIGN_TOP] - fd);
  descent = std::max(descent, h[KW_ALIGN_TEXTTOP - KW_ALIGN_TOP] - fa);
  const int half = h[KW_ALIGN_ABSMIDDLE - KW_ALIGN_TOP] / 2, shift = (fa - fd) / 2;
  if (half) {
    ascent = std::max(ascent, half - shift);
    descent = std::max(descent, half + shift);
  }
  // Comes last because a top-aligned item hangs from the top of the finished line. Only what is
  // left under the largest ascent counts: height 30 under an ascent of 12 needs a descent of 18.
  descent = std::max(descent, h[KW_ALIGN_TOP - KW_ALIGN_TOP] - std::max(fa, ascent));
  max_ascent_ = std::max(ascent, fa);
  max_descent_ = std::max(descent, fd);

  HTML_LINE& line = b->lines.back();
  line.font_ascent = Short(fa);
  line.font_descent = Short(fd);
  line.max_ascent = Short(max_ascent_);
  line.max_descent = Short(max_descent_);
  line.width = Short(st.x - b->left_margin);
  // The block grows with its widest line. While a cell is measured this starts from nearly nothing
  // and so yields the width of the content.
  b->width = std::max(b->width, Coord(int64_t{st.x} - b->x));
  // Takes back the narrowing by floats met in this block, before FloatMargins measures afresh at
  // the next line's height.
  b->left_margin = st.start_left;
  b->right_margin = st.start_right;
  // One pixel separates the lines; LayoutCells takes off the one after a cell's last line again.
  b->height = Coord(int64_t{b->height} + max_ascent_ + max_descent_ + 1);
  if (final) return;
  if (b->lines.size() >= static_cast<size_t>(kMaxLines)) {
    // The block keeps its first kMaxLines lines; the text from here on is left out.
    ReachedLimit(kLimitLines);
    st.full = true;
    b->laid_length = std::clamp(offset, 0, st.length);
    return;
  }
  HTML_LINE next;
  // The flags share the word with the text position, so a reader of offset has to mask them out.
  next.offset = static_cast<uint32_t>(std::clamp(offset, 0, st.length)) | line_flags;
  next.run = next_run ? next_run : st.current_run;
  b->lines.push_back(next);
  b->FloatMargins(b->height, &b->left_margin, &b->right_margin);
  st.x = b->left_margin;
  st.MarkLine();
  font_ascent_ = font_descent_ = max_ascent_ = max_descent_ = 0;
  std::fill(std::begin(st.heights), std::end(st.heights), 0);
  st.items = false;
  std::vector<HTML_ELEMENT*> waiting;
  // Floats that were met in mid-line are placed now that the new line is empty. The list is
  // swapped out first because LayoutImage may add to st.deferred while this loop runs.
  waiting.swap(st.deferred);
  for (HTML_ELEMENT* run : waiting) LayoutImage(st, run, 0);
}

void HTML_VIEW::LayoutImage(LineState& st, HTML_ELEMENT* run, int /*run_index*/) {
  HTML_NODE* b = st.block;
  const bool object = run->flags & RUN_OBJECT;
  const char* source = object ? run->GetStringAttr(ATTR_DATA, run->GetStringAttr(ATTR_CLASSID, nullptr))
                              : run->GetStringAttr(ATTR_SRC, nullptr);
  const bool embedded = run->flags == (RUN_OBJECT | RUN_FORM_CONTROL);
  // Without a source there is nothing to show, and the run takes no room.
  if (!source && !embedded) return;
  int width = Clamp(run->GetLengthAttr(ATTR_WIDTH_IMG, 16), 0, kMaxItemSize);
  int height = Clamp(run->GetLengthAttr(ATTR_HEIGHT_IMG, 16), 0, kMaxItemSize);
  const int align = run->GetIntAttr(ATTR_ALIGN_IMG, KW_ALIGN_BOTTOM);
  const int hspace = Clamp(run->GetLengthAttr(ATTR_HSPACE, 2), 0, kMaxItemSize);
  const int vspace = Clamp(run->GetLengthAttr(ATTR_VSPACE, 2), 0, kMaxItemSize);
  const int border = Clamp(run->GetLengthAttr(ATTR_BORDER_IMG, 2), 0, kMaxItemSize);
  if (embedded) {
    HTML_CONTROL* control = nullptr;
    for (HTML_CONTROL& c : b->controls) {
      if (c.run == run) control = &c;
    }
    // An object the host made no widget for takes no room.
    if (!control || !control->handle) return;
    int w = 0, h = 0;
    if (!SizeControl(control, &w, &h)) {
      ReachedLimit(kLimitControl);
      return;
    }
    // The host's size is stored on the control and replaces the one from the attributes.
    control->width = Short(Clamp(w, 0, kMaxItemSize));
    control->height = Short(Clamp(h, 0, kMaxItemSize));
    width = control->width;
    height = control->height;
  }
  // Inside an open anchor the border is drawn on both sides, so a picture 16 wide with border 2
  // takes 20.
  if (HasStyle(RUN_A)) {
    width += 2 * border;
    height += 2 * border;
  }
  if (align == KW_ALIGN_LEFT || align == KW_ALIGN_RIGHT) {
    if (st.items) {
      st.deferred.push_back(run);  // floats start at the beginning of a line
      return;
    }
    HTML_NODE::AddFloat(b, run, width, height, hspace, vspace);
    if (HTML_NODE* list = b->FloatOwner(); list && !list->floats.empty()) {
      const HTML_FLOAT& f = list->floats.back();
      // A float adds nothing to the height of its block, so the page has to be extended for it
      // here.
      Unite(&page_x_, &page_y_, &page_w_, &page_h_, f.x, f.y, f.width, f.vspace_height);
    }
    // The line beside the float starts after it: its recorded margins follow the float's.
    st.x = b->left_margin;
    st.MarkLine();
    return;
  }
  // An item that does not fit moves to a new line, which then starts with this run. On an empty
  // line it stays even if it is too wide, since a further line would offer no more.
  if (int64_t{hspace} + width + border >= st.Room() && st.items) {
    EndLine(st, st.pos, 0, run, false);
    if (stop_ || st.full) return;
  }
  // An alignment outside the known range is treated as bottom, which keeps the index within
  // heights.
  const int slot =
      (align >= KW_ALIGN_TOP && align <= KW_ALIGN_ABSBOTTOM) ? align - KW_ALIGN_TOP : KW_ALIGN_BOTTOM - KW_ALIGN_TOP;
  st.heights[slot] = std::max(st.heights[slot], height);
  st.x = Coord(int64_t{st.x} + border + hspace + width);
  st.items = true;
}

void HTML_VIEW::LayoutControl(LineState& st, HTML_ELEMENT* run, int /*run_index*/) {
  HTML_NODE* b = st.block;
  HTML_CONTROL* control = nullptr;
  // The search goes on from the last control found and does not turn back, so it relies on the
  // controls standing in the order of their runs. Those that LayoutImage handled are stepped over.
  for (; st.next_control < b->controls.size(); ++st.next_control) {
    if (b->controls[st.next_control].run == run) {
      control = &b->controls[st.next_control++];
      break;
    }
  }
  // Controls without a widget (hidden fields) take no room.
  if (!control || !control->handle) return;
  int width = 0, height = 0;
  if (!SizeControl(control, &width, &height)) {
    ReachedLimit(kLimitControl);
    return;
  }
  width = Clamp(width, 0, kMaxItemSize);
  height = Clamp(height, 0, kMaxItemSize);
  control->width = Short(width);
  control->height = Short(height);
  if (int64_t{width} + 2 >= st.Room() && st.items) {
    EndLine(st, st.pos, 0, run, false);
    if (stop_ || st.full) return;
  }
  // A control is top-aligned: EndLine hangs it from the top of the line and lets the rest reach
  // below the baseline.
  st.heights[KW_ALIGN_TOP - KW_ALIGN_TOP] = std::max(st.heights[KW_ALIGN_TOP - KW_ALIGN_TOP], height);
  st.x = Coord(int64_t{st.x} + width + 2);
  st.items = true;
}

// ---- tables ----

namespace {

constexpr int kMaxTableSpacing = 1000;  // border, spacing and padding of a table

bool IsCell(const HTML_NODE* n) { return n->tag_id == TAG_TD || n->tag_id == TAG_TH; }

// The rows of a table as lists of cells: the TR children, the TR children of each TBODY child,
// and runs of cells standing directly under the table.
std::vector<std::vector<HTML_NODE*>> TableRows(HTML_NODE* table, std::vector<HTML_NODE*>* row_nodes) {
  std::vector<std::vector<HTML_NODE*>> rows;
  auto add_row = [&](HTML_NODE* tr) {
    rows.emplace_back();
    row_nodes->push_back(tr);
    for (HTML_NODE* c = tr->FirstChild(); c; c = c->NextSibling()) {
      if (IsCell(c)) rows.back().push_back(c);
    }
  };
  bool loose_row = false;
  for (HTML_NODE* n = table->FirstChild(); n; n = n->NextSibling()) {
    if (IsCell(n)) {
      // Neighbouring loose cells share one row; any other child between them ends it, so the next
      // loose cell starts another.
      if (!loose_row) {
        rows.emplace_back();
        row_nodes->push_back(nullptr);
        loose_row = true;
      }
      rows.back().push_back(n);
      continue;
    }
    loose_row = false;
    if (n->tag_id == TAG_TR) {
      add_row(n);
    } else if (n->tag_id == TAG_TBODY) {
      for (HTML_NODE* r = n->FirstChild(); r; r = r->NextSibling()) {
        if (r->tag_id == TAG_TR) add_row(r);
      }
    }
  }
  return rows;
}

}  // namespace

// Assigns every cell of the rows that are kept to a slot of a rows by columns grid and marks the
// further slots it spans as covered. LayoutCells and WidenColumns work from this grid, so it is
// built anew for each layout of the table.
bool HTML_VIEW::BuildGrid(HTML_NODE* t) {
  std::vector<HTML_NODE*> row_nodes;
  const auto rows = TableRows(t, &row_nodes);
  // A span below 1 counts as 1.
  auto span_of = [this](HTML_NODE* c, int attr) {
    const int span = c->GetNumberAttr(attr, 1);
    if (span >= 1) return span;
    ReachedLimit(kLimitSpan);
    return 1;
  };
  int columns = 0;
  for (const auto& row : rows) {
    int sum = 0;
    // The sum stops one above the limit. That is enough to see that it was passed, and a huge
    // COLSPAN cannot overflow it.
    for (HTML_NODE* c : row) sum = std::min(sum + std::min(span_of(c, ATTR_COLSPAN), kMaxColumns + 1), kMaxColumns + 1);
    columns = std::max(columns, sum);
  }
  // Beyond the limits the table keeps the columns and rows that fit; the cells outside them
  // are left out.
  if (columns > kMaxColumns) {
    ReachedLimit(kLimitColumns);
    columns = kMaxColumns;
  }
  int row_count = static_cast<int>(rows.size());
  if (columns > 0 && int64_t{row_count} * columns > kMaxTableSlots) {
    ReachedLimit(kLimitSlots);
    // Keeps as many whole rows as the slots allow: with 64 columns and 65536 slots that is 1024.
    row_count = kMaxTableSlots / columns;
  }
  for (size_t r = static_cast<size_t>(row_count); r < rows.size(); ++r) {
    // A null cell_table marks a cell that has no place in the grid.
    for (HTML_NODE* cell : rows[r]) cell->cell_table = nullptr;
  }
  t->table_rows = row_count;
  t->table_columns = columns;
  t->grid.assign(static_cast<size_t>(row_count) * columns, HTML_CELL{});
  for (int r = 0; r < row_count; ++r) {
    int c = 0;
    for (HTML_NODE* cell : rows[r]) {
      cell->cell_table = nullptr;
      while (c < columns && t->grid[static_cast<size_t>(r) * columns + c].want == HTML_CELL::kCovered) ++c;
      // A cell beyond the grid's last column is left out of the table.
      if (c >= columns) continue;
      HTML_CELL& slot = t->grid[static_cast<size_t>(r) * columns + c];
      slot.cell = cell;
      // Spans are cut at the edge of the grid, so loops over a cell's columns and rows need no
      // check of their own.
      slot.column_span = std::min(span_of(cell, ATTR_COLSPAN), columns - c);
      slot.row_span = std::min(span_of(cell, ATTR_ROWSPAN), row_count - r);
      bool percent = false;
      const int want = cell->GetLengthAttr(ATTR_WIDTH_CELL, 0, &percent);
      // The sign tells the kinds apart: 120 is a width in pixels, -30 is 30 per cent, 0 is no
      // wish. Covered slots carry their mark in the same field, so it has to be tested before want
      // is read as a width.
      slot.want = percent ? -std::clamp(want, 0, 100) : Clamp(want, 0, kMaxItemSize);
      const int min_height = cell->GetLengthAttr(ATTR_HEIGHT_CELL, 0, &percent);
      // A height in per cent is left out of account.
      slot.min_height = percent ? 0 : Clamp(min_height, 0, kMaxItemSize);
      cell->cell_row = r;
      cell->cell_column = c;
      cell->cell_table = t;
      for (int dr = 0; dr < slot.row_span; ++dr) {
        for (int dc = 0; dc < slot.column_span; ++dc) {
          if (dr == 0 && dc == 0) continue;
          HTML_CELL& covered = t->grid[static_cast<size_t>(r + dr) * columns + c + dc];
          covered.want = HTML_CELL::kCovered;
          // A covered slot records how much of the span is left from there on: behind a cell three
          // columns wide the next two slots hold 2 and 1.
          covered.column_span = slot.column_span - dc;
          covered.row_span = slot.row_span - dr;
        }
      }
      c += slot.column_span;
    }
  }
  return true;
}

// Lays out a table in two passes over the same cells: the first measures how much room the
// contents want, the second places them with the column widths and row heights found. After that
// the finished table is aligned or made a float.
void HTML_VIEW::LayoutTable(HTML_NODE* t) {
  if (table_nesting_ >= kMaxTableNesting) return;  // laid out as a plain block
  HTML_NODE* first = t->FirstChild();
  // Leading captions, heads and feet are stepped over to see whether there is anything else. If
  // not, the table keeps height 0, and the flags just below keep its children from being laid out
  // as plain blocks.
  while (first && (first->tag_id == TAG_CAPTION || first->tag_id == TAG_TFOOT || first->tag_id == TAG_THEAD)) {
    first = first->NextSibling();
  }
  t->flags |= HTML_NODE::kLaysOutChildren | HTML_NODE::kFreshStyles;
  t->height = 0;
  if (!first) return;
  t->FloatMargins(0, &t->left_margin, &t->right_margin);
  const int avail = std::max(0, t->right_margin - t->left_margin);
  bool percent = false;
  int width = t->GetLengthAttr(ATTR_WIDTH_BLOCK, -1, &percent);
  const bool explicit_width = width >= 0;
  if (width < 0) {
    width = avail;
  } else if (percent) {
    width = static_cast<int>(int64_t{avail} * std::min(width, 100) / 100);
  }
  width = Clamp(width, 0, kMaxCoordinate);
  // A BORDER written without a value counts as 1.
  const int border = Clamp(t->GetLengthAttrOrBare(ATTR_BORDER_TABLE, 0, 1, &percent), 0, kMaxTableSpacing);
  const int spacing = Clamp(t->GetNumberAttr(ATTR_CELLSPACING, 2), 0, kMaxTableSpacing);
  const int padding = Clamp(t->GetNumberAttr(ATTR_CELLPADDING, 1), 0, kMaxTableSpacing);
  t->x = t->left_margin;
  t->width = width;
  t->right_margin = Coord(int64_t{t->x} + width);
  if (!BuildGrid(t)) {
    stop_ = 1;
    return;
  }

  HTML_ELEMENT* saved[kMaxStyles];
  const int saved_count = style_count_;
  std::copy(styles_, styles_ + style_count_, saved);
  const bool first_block = first_block_;
  // The page's extent is saved because laying out the blocks in cells extends it, during measuring
  // too, when they do not yet stand in their final places.
  const int px = page_x_, py = page_y_, pw = page_w_, ph = page_h_;
  ++table_nesting_;
  style_count_ = 0;
  bool ok = LayoutCells(t, true, border, spacing, padding);
  // Measuring leaves nothing behind: the placing pass starts from the same state.
  first_block_ = first_block;
  page_x_ = px, page_y_ = py, page_w_ = pw, page_h_ = ph;
  style_count_ = 0;
  if (ok && explicit_width) WidenColumns(t, width, border, spacing, padding);
  if (ok) ok = LayoutCells(t, false, border, spacing, padding);
  --table_nesting_;
  std::copy(saved, saved + saved_count, styles_);
  style_count_ = saved_count;
  // The cells made themselves the current node; the queries after this need the table again.
  layout_node_ = t;
  if (!ok) {
    stop_ = 1;
    return;
  }
  // LayoutCells counts the height down to the spacing below the last row, so the lower border is
  // still to be added.
  t->height = Coord(int64_t{t->height} + border);

  const int align = t->GetIntAttr(ATTR_ALIGN_TABLE, 0);
  // A table with one of these alignments leaves the flow. The flag makes LayoutNodes place the
  // next sibling as if the table were not there.
  if (align == 42 || align == 44) {
    const int old_x = t->x;
    HTML_NODE::AddTableFloat(t, t->width, t->height);
    t->flags |= HTML_NODE::kFloating;
    // The cells were placed before the float's position was known, so they follow by the distance
    // the table moved.
    ShiftTreeX(t->FirstChild(), t->x - old_x);
    Unite(&page_x_, &page_y_, &page_w_, &page_h_, t->x, t->y, t->width, t->height);
  } else {
    // What is left to the parent's right margin is shared out by the surrounding alignment: half
    // of it goes to the left when centred, all of it when right-aligned.
    const int room = std::max(0, (t->Parent() ? t->Parent()->right_margin : t->right_margin) - t->left_margin - t->width);
    const int context = GetBlockAlign(t->Parent());
    const int dx = context == 1 ? room / 2 : context == 2 ? room : 0;
    if (dx) {
      t->x += dx;
      ShiftTreeX(t->FirstChild(), dx);
    }
  }
}

void HTML_VIEW::WidenColumns(HTML_NODE* t, int width, int border, int spacing, int padding) {
  // A table with its own WIDTH is that wide: the room its measured columns leave is shared out
  // evenly among them (the last takes the remainder), so a short cell no longer shrinks it.
  const int columns = t->table_columns;
  if (columns <= 0 || t->table_rows <= 0) return;
  // Must equal the gap in LayoutCells, and total must follow its final sum, or the widened table
  // would miss the width asked for.
  const int64_t gap = int64_t{spacing} + 2 * (int64_t{border} + padding);
  int64_t total = int64_t{spacing} + columns * gap + 2 * int64_t{border};
  for (int c = 0; c < columns; ++c) total += t->grid[static_cast<size_t>(c)].column_width;
  const int64_t extra = int64_t{width} - total;
  // Contents wider than the WIDTH win; the columns are not made narrower.
  if (extra <= 0) return;
  for (int c = 0; c < columns; ++c) {
    int32_t& w = t->grid[static_cast<size_t>(c)].column_width;
    // With 90 to share among 4 columns each gets 22 and the last 24, so the sum comes out exact.
    w = Coord(int64_t{w} + extra / columns + (c == columns - 1 ? extra % columns : 0));
  }
}

// Runs one pass over the cells. Measuring fills in column widths and row heights; placing reads
// them, gives the cells their final boxes and sets the table's size. BuildGrid must have run, and
// the measuring pass must come first.
bool HTML_VIEW::LayoutCells(HTML_NODE* t, bool measuring, int border, int spacing, int padding) {
  const int columns = t->table_columns;
  const int rows = t->table_rows;
  const int inset = border + padding;
  const int gap = spacing + 2 * inset;
  const int first_x = t->x + border + spacing;
  // The width left for contents once borders, spacing and the insets of the columns are taken off;
  // percentages refer to it.
  const int room = std::max(0, Coord(int64_t{t->x} + t->width - border - spacing - first_x - int64_t{columns} * 2 * inset -
                                     int64_t{spacing} * std::max(columns - 1, 0)));
  auto slot = [&](int r, int c) -> HTML_CELL& { return t->grid[static_cast<size_t>(r) * columns + c]; };
  // Column widths are kept in the slots of the first row and row heights in those of the first
  // column, whatever cell stands there. This needs at least one slot, hence the return below for
  // an empty grid.
  auto column_width = [&](int c) -> int32_t& { return slot(0, c).column_width; };
  auto row_height = [&](int r) -> int32_t& { return slot(r, 0).row_content_height; };
  if (rows == 0 || columns == 0) return true;
  // The row element of a grid row: the parent of its first cell that starts there.
  auto row_node = [&](int r) -> HTML_NODE* {
    for (int c = 0; c < columns; ++c) {
      const HTML_CELL& s = slot(r, c);
      if (s.cell && s.want != HTML_CELL::kCovered) return s.cell->Parent();
    }
    return nullptr;
  };
  if (!measuring) {
    for (HTML_NODE* n = t->FirstChild(); n; n = n->NextSibling()) {
      if (n->tag_id == TAG_TBODY) n->bounds_x = n->bounds_y = n->bounds_w = n->bounds_h = 0;
    }
  }
  if (measuring) {
    for (int c = 0; c < columns; ++c) column_width(c) = 0;
    for (int r = 0; r < rows; ++r) row_height(r) = 0;
    t->flags |= HTML_NODE::kMeasuring;
  }
  // A table nested in a measured cell runs its own placing pass inside the outer measuring, so the
  // outer state is put back on each way out.
  const bool outer_measuring = measuring_;
  measuring_ = measuring;
  int row_y = Coord(int64_t{t->y} + border + spacing);
  for (int r = 0; r < rows; ++r) {
    int used = 0;
    for (int c = 0; c < columns; ++c) {
      HTML_CELL& s = slot(r, c);
      if (!s.cell || s.want == HTML_CELL::kCovered) continue;
      HTML_NODE* cell = s.cell;
      int content = 0, before = 0;
      if (measuring) {
        // A cell may use what the earlier cells of its row left over.
        const int left = std::max(0, room - used);
        if (s.want > 0) {
          content = std::min(s.want, left);
        } else if (s.want < 0) {
          content = std::min(static_cast<int>(int64_t{room} * -s.want / 100), left);
        } else {
          // Without a wish the cell gets an even share: with 300 left at the second of four
          // columns, 300 / 3 = 100 for each column it spans.
          content = left / (columns - c) * s.column_span;
        }
        before = used;
      } else {
        for (int k = 0; k < c; ++k) before += column_width(k);
        for (int k = c; k < c + s.column_span; ++k) content += column_width(k);
        // A spanning cell also covers the gaps between its columns.
        content += (s.column_span - 1) * gap;
      }
      cell->x = Coord(int64_t{first_x} + before + int64_t{c} * gap);
      cell->y = row_y;
      cell->width = Coord(int64_t{content} + 2 * inset);
      // The first block starts at the cell's y plus this height, below the border and padding; the
      // blocks then grow it as they are laid out.
      cell->height = inset;
      cell->left_margin = cell->x + inset;
      cell->right_margin = Coord(int64_t{cell->x} + cell->width - inset);
      cell->bounds_x = cell->bounds_y = cell->bounds_w = cell->bounds_h = 0;
      cell->floats.clear();
      if (measuring) {
        // The cell starts narrow, at its wished width or just the inset, and is widened by its
        // contents. Its margins still offer the full share, so lines wrap there.
        const int wanted = s.want > 0 ? s.want : s.want < 0 ? static_cast<int>(int64_t{room} * -s.want / 100) : 0;
        cell->width = std::min(cell->width, wanted + inset);
      }
      const int start_count = style_count_;
      if (cell->tag_id == TAG_TH) PushStyle(&bold_run_);
      layout_node_ = cell;
      const bool ok = LayoutNodes(cell->FirstChild(), cell);
      // Drops the bold of a header cell along with any styles its contents left open, so the next
      // cell starts clean.
      style_count_ = start_count;
      if (!ok || stop_) {
        measuring_ = outer_measuring;
        t->flags &= ~HTML_NODE::kMeasuring;
        return false;
      }
      // Takes off the upper inset and the pixel that EndLine adds after the last line. An empty
      // cell comes to -1 here, which the measuring pass raises to 0.
      const int content_height = std::max(s.min_height, cell->height - inset - 1);
      if (measuring) {
        s.measured_width = std::max(0, cell->width - inset);
        s.measured_height = std::max(0, content_height);
        used = Coord(int64_t{used} + s.measured_width);
      } else {
        int covered = 0;
        // The cell is as high as the rows it spans and the gaps between them, whatever its own
        // contents need.
        for (int k = r; k < r + s.row_span; ++k) covered += row_height(k);
        covered += (s.row_span - 1) * gap;
        const int inner = cell->height - inset;
        cell->height = Coord(int64_t{covered} + 2 * inset);
        // The spare height is spread by VALIGN: with 60 covered and 20 used, the middle moves the
        // contents down by 20 and the bottom by 40.
        const int diff = covered - inner;
        if (diff > 0) {
          const int valign = GetCellVAlign(cell);
          const int dy = valign == 1 ? diff / 2 : valign == 4 ? diff : 0;
          if (dy) ShiftTreeY(cell->FirstChild(), dy);
        }
        Unite(&page_x_, &page_y_, &page_w_, &page_h_, cell->x, cell->y, cell->width, cell->height);
        // The cell's bounds cover its box and its content where it now stands, so that drawing
        // finds it.
        cell->bounds_x = cell->bounds_y = cell->bounds_w = cell->bounds_h = 0;
        UniteBounds(cell, cell->x, cell->y, cell->width, cell->height);
        for (HTML_NODE* c = cell->FirstChild(); c; c = c->NextSibling()) {
          if (c->bounds_w || c->bounds_h) UniteBounds(cell, c->bounds_x, c->bounds_y, c->bounds_w, c->bounds_h);
        }
      }
    }
    if (measuring) {
      // Column widths from single cells first, then the excess of spanning cells on their last
      // column; row heights likewise.
      for (int c = 0; c < columns; ++c) {
        const HTML_CELL& s = slot(r, c);
        if (s.cell && s.want != HTML_CELL::kCovered && s.column_span == 1) {
          column_width(c) = std::max(column_width(c), s.measured_width);
        }
        if (s.cell && s.want != HTML_CELL::kCovered && s.row_span == 1) {
          row_height(r) = std::max(row_height(r), s.measured_height);
        }
      }
    } else if (HTML_NODE* tr = row_node(r); tr && tr->tag_id == TAG_TR) {
      // The row's box covers its own cells, not those of rows above that reach into it (its
      // colour is painted there); its bounds cover them too, and so do those of a TBODY around it.
      bool first = true;
      for (int c = 0; c < columns; ++c) {
        const HTML_CELL& s = slot(r, c);
        if (!s.cell || s.want == HTML_CELL::kCovered || s.cell->Parent() != tr) continue;
        if (first) {
          tr->x = s.cell->x, tr->y = s.cell->y, tr->width = s.cell->width, tr->height = s.cell->height;
          first = false;
        } else {
          ExtendBox(tr, s.cell);
        }
      }
      tr->bounds_x = tr->bounds_y = tr->bounds_w = tr->bounds_h = 0;
      UniteBounds(tr, tr->x, tr->y, tr->width, tr->height);
      for (int c = 0; c < columns; ++c) {
        const HTML_CELL& s = slot(r, c);
        if (s.cell && s.want != HTML_CELL::kCovered && s.cell->Parent() == tr)
          UniteBounds(tr, s.cell->bounds_x, s.cell->bounds_y, s.cell->bounds_w, s.cell->bounds_h);
      }
      if (HTML_NODE* group = tr->Parent(); group && group != t) {
        UniteBounds(group, tr->bounds_x, tr->bounds_y, tr->bounds_w, tr->bounds_h);
      }
    }
    // In the measuring pass the row's height has just been found from its cells, so the next row
    // is placed by the heights known so far.
    row_y = Coord(int64_t{row_y} + row_height(r) + gap);
  }
  measuring_ = outer_measuring;
  if (measuring) {
    // Spanning cells wait until the single cells of every row have set the widths and heights,
    // since only then is it known how much is lacking.
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const HTML_CELL& s = slot(r, c);
        if (!s.cell || s.want == HTML_CELL::kCovered) continue;
        if (s.column_span > 1) {
          int64_t have = int64_t{s.column_span - 1} * gap;
          for (int k = c; k < c + s.column_span; ++k) have += column_width(k);
          // Columns of 50 and 60 with a gap of 8 hold 118; a spanning cell measured at 150 adds
          // the missing 32 to the last, which becomes 92.
          if (s.measured_width > have) column_width(c + s.column_span - 1) += Coord(s.measured_width - have);
        }
        if (s.row_span > 1) {
          int64_t have = int64_t{s.row_span - 1} * gap;
          for (int k = r; k < r + s.row_span; ++k) have += row_height(k);
          if (s.measured_height > have) row_height(r + s.row_span - 1) += Coord(s.measured_height - have);
        }
      }
    }
    t->flags &= ~HTML_NODE::kMeasuring;
    return true;
  }
  // The final width follows the columns, not the width the table started with: the column widths
  // plus their gaps, the outer spacing and both borders.
  int64_t total = int64_t{spacing} + int64_t{columns} * gap + 2 * border;
  for (int c = 0; c < columns; ++c) total += column_width(c);
  t->width = Coord(total);
  t->height = Coord(int64_t{row_y} - t->y);
  return true;
}
