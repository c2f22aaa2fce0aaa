#pragma once
// The element tree of a page. Block-level elements are HTML_NODEs; the text and the text-level
// elements inside a text container are gathered into a text block (tag id 12, name "C") that
// holds the text as one string and a list of style runs (HTML_ELEMENT), each marking from which
// character on a text-level element starts or ends. Attributes are kept in order of appearance.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "htmlengine/html_text_buffer.h"
#include "shared_kernel/tree_node.h"

class HTML_VIEW;
struct HTML_ELEMENT;
class HTML_NODE;

// One attribute: a keyword value or a bare attribute (1) is an integer without text; any other
// value is its text with integer 0.
struct HTML_ATTRIBUTE {
  HTML_ATTRIBUTE* next = nullptr;
  int32_t id = 0;
  int32_t value = 0;
  std::optional<std::string> text;

  // Deletes a whole list.
  static void DeleteList(HTML_ATTRIBUTE* list);
};

// A form control of a text block: its style run, the host's widget and its size.
struct HTML_CONTROL {
  void* handle = nullptr;  // the host's widget; none for hidden fields and image inputs
  int32_t type = 0;        // HTML_ELEMENT::GetInputType, 13 for an embedded object
  HTML_NODE* block = nullptr;
  HTML_ELEMENT* run = nullptr;
  uint16_t run_index = 0;
  int16_t width = -1;  // -1 and 0 until the host sizes it; 0 and 0 for controls without a widget
  int16_t height = 0;
  int16_t click_x = 0;
  int16_t click_y = 0;
};

// A style run of a text block.
struct HTML_ELEMENT {
  ~HTML_ELEMENT() { HTML_ATTRIBUTE::DeleteList(attributes); }

  HTML_ELEMENT* next = nullptr;
  uint32_t flags = 0;  // style bits, RUN_END on the run that closes an element
  int32_t offset = 0;  // the run applies from this character of the block's text on
  HTML_ATTRIBUTE* attributes = nullptr;

  int32_t GetIntAttr(int id, int32_t fallback) const;
  const char* GetStringAttr(int id, const char* fallback) const;
  int HasAttr(int id, int fallback) const;
  // The signed number of the attribute's text; a "%" is ignored.
  int32_t GetLengthAttr(int id, int32_t fallback) const;
  // 0 unless the run is a form control (flags exactly 0x40000); then 1 checkbox, 2 hidden,
  // 3 file, 4 password, 5 radio, 6 image, 7 reset, 8 submit, 9 text, 10 button, 11 text area,
  // 12 select; 9 when the type is missing or unknown.
  int GetInputType() const;
};

// One line of a laid-out text block.
struct HTML_LINE {
  static constexpr uint32_t kAfterSpace = 0x80000000u;  // the previous line ended at a space
  static constexpr uint32_t kSkipSpace = 0x40000000u;   // one space at the line start is skipped
  uint32_t offset = 0;  // start in the block's text, with the two flags above
  int16_t font_ascent = 0;
  int16_t font_descent = 0;
  int16_t max_ascent = 0;
  int16_t max_descent = 0;
  int16_t width = 0;  // from the block's left margin to the line's end
  HTML_ELEMENT* run = nullptr;  // the style run at which the line starts (null: after the last)
  // Where layout put the line, for drawing and hit testing: its top below the block's y, and the
  // block's margins at that height, narrowed by floats, as offsets from the block's margins.
  int32_t top = 0;
  int32_t left_inset = 0;
  int32_t right_inset = 0;
};

// A floating image, object or table in the float list of a BODY, HTML or TD node.
struct HTML_FLOAT {
  int16_t in_use = 0;  // 1 image or object, 2 table
  int16_t side = 0;    // 33 left, 34 right
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t owner_left = 0, owner_top = 0, owner_width = 0;
  int16_t vspace_height = 0;
  int16_t hspace = 0;
  int16_t vspace = 0;
  const void* item = nullptr;  // the run or node that floats
};

// One slot of a table's grid.
struct HTML_CELL {
  static constexpr int32_t kCovered = -1001;  // `want` of a slot covered by a spanning cell
  int32_t column_span = 1;
  int32_t row_span = 1;
  int32_t want = 0;  // pixels when positive, a negative percentage -1 to -100, 0 none
  int32_t min_height = 0;
  int32_t measured_width = 0;
  int32_t measured_height = 0;
  int32_t column_width = 0;       // kept in the first row's entries
  int32_t row_content_height = 0;
  HTML_NODE* cell = nullptr;      // the TD or TH that starts in this slot
};

class HTML_NODE : public TREE_NODE {
 public:
  HTML_NODE(HTML_VIEW* document, int tag_id, const char* tag_name, uint32_t flags, HTML_NODE* parent);
  ~HTML_NODE() override;

  HTML_NODE* Parent() const { return parent_; }
  HTML_NODE* FirstChild() const { return static_cast<HTML_NODE*>(first_child); }
  HTML_NODE* NextSibling() const { return static_cast<HTML_NODE*>(next_sibling); }
  // The sibling before this node; when skip_floating, the nearest earlier one that does not float.
  HTML_NODE* PreviousSibling(bool skip_floating) const;
  // Puts this node (not in a tree) under parent, after `after` (null: as the first child).
  void InsertUnder(HTML_NODE* parent, HTML_NODE* after);
  HTML_NODE* LastChild() const { return last_child_; }

  bool IsText() const { return tag_id == 12; }

  int32_t GetIntAttr(int id, int32_t fallback) const;
  const char* GetStringAttr(int id, const char* fallback) const;
  int HasAttr(int id, int fallback) const;
  // The attribute's text read as a signed number; the fallback when absent, without text or 32
  // characters long or more.
  int32_t GetNumberAttr(int id, int32_t fallback) const;
  // As GetNumberAttr; *percent tells whether the text ends with "%".
  int32_t GetLengthAttr(int id, int32_t fallback, bool* percent) const;
  // As GetLengthAttr, but an attribute without text gives if_bare (a bare BORDER counts as 1).
  int32_t GetLengthAttrOrBare(int id, int32_t if_absent, int32_t if_bare, bool* percent) const;

  // Appends an attribute at the end of the list.
  void AddAttribute(HTML_ATTRIBUTE* attribute);
  // Hands the whole list over (the node keeps none).
  HTML_ATTRIBUTE* TakeAttributes();

  // Text blocks: the text and the style runs.
  HTML_TEXT_BUFFER& Text();
  const char* TextOrEmpty() const { return text_ ? text_->Text() : ""; }
  void AddRun(HTML_ELEMENT* run);
  HTML_ELEMENT* Runs() const { return runs_; }
  HTML_ELEMENT* LastRun() const { return last_run_; }

  HTML_VIEW* document;
  int tag_id;
  const char* tag_name;  // the tag table's form, or "C" for text blocks
  uint32_t flags;
  uint16_t depth = 0;
  int attribute_count = 0;
  HTML_ATTRIBUTE* attributes = nullptr;
  // Text blocks: one control record per form control, in run order.
  std::vector<HTML_CONTROL> controls;

  // Layout (pixels of the page).
  static constexpr uint32_t kLaysOutChildren = 0x80;
  static constexpr uint32_t kFreshStyles = 0x200;
  static constexpr uint32_t kMeasuring = 0x1000;
  static constexpr uint32_t kFloating = 0x2000;
  int32_t x = 0, y = 0, width = 0, height = 0;                  // the box
  int32_t bounds_x = 0, bounds_y = 0, bounds_w = 0, bounds_h = 0;  // box and descendants
  int32_t left_margin = 0, right_margin = 0;
  int32_t marker_width = 0;
  int32_t list_kind = 0;  // 19 DIR, 21 DL, 48 OL, 72 UL, 0 none
  int32_t list_type = 0;  // 8 to 15
  int32_t item_number = 0;
  std::vector<HTML_FLOAT> floats;  // BODY, HTML and TD only
  std::vector<HTML_LINE> lines;    // text blocks only
  // Text blocks: how much of the text the lines hold; a block cut at the line limit keeps the
  // rest out of drawing and hit testing.
  int32_t laid_length = INT32_MAX;
  // Tables: the grid, rows x columns slots; cells: their place and table.
  int32_t table_rows = 0, table_columns = 0;
  std::vector<HTML_CELL> grid;
  int32_t cell_row = 0, cell_column = 0;
  HTML_NODE* cell_table = nullptr;

  // Enters a floating image or object of the text block `owner` into the nearest float list:
  // at the owner's left margin or right margin - width, top at the owner's y + height; moves the
  // owner's margin past it.
  static void AddFloat(HTML_NODE* owner, const HTML_ELEMENT* run, int width, int height, int hspace, int vspace);
  // Enters a floating table into the nearest float list and moves the table's box there.
  static void AddTableFloat(HTML_NODE* table, int width, int height);
  // Narrows *left and *right by the floats of the nearest float list whose vertical range holds
  // this node's y + dy.
  void FloatMargins(int dy, int* left, int* right) const;
  // The lowest bottom among the floats whose range holds page y: kind 4 left, 5 right, 6 both,
  // anything else none (0).
  int ClearFloats(int page_y, int kind) const;
  // The node whose float list holds this node's floats (nearest BODY, HTML or TD), or null.
  HTML_NODE* FloatOwner() const;

 private:
  friend class HTML_VIEW;
  HTML_NODE* parent_;
  HTML_NODE* last_child_ = nullptr;
  HTML_ATTRIBUTE* last_attribute_ = nullptr;
  std::unique_ptr<HTML_TEXT_BUFFER> text_;
  HTML_ELEMENT* runs_ = nullptr;
  HTML_ELEMENT* last_run_ = nullptr;
};
