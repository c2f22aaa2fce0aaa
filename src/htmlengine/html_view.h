#pragma once
// HTML_VIEW, the engine's document: its parser reads a page one byte at a time from a CStream,
// turns it into tags, attributes, entities and text, and builds the element tree (html_node.h).
// After the last byte it registers the page's images, embedded objects and form controls with
// the host. Everything outside the engine (content type, objects, controls, resources) is asked
// through the virtual host operations below, whose defaults do nothing; a host that overrides
// ElementStart, ElementEnd or FlushText must call these, which are the tree builder.
//
// Limits that keep hostile pages harmless:
// - an attribute value keeps at most kMaxAttributeValue characters (the rest is read and dropped);
// - a SELECT keeps at most kMaxSelectOptions options (later ones are dropped), because the ids of
//   the option texts, values and marks (600, 1000, 1400 + index) would overlap beyond it;
// - the tree is at most kMaxTreeDepth levels deep: an element that would go deeper is put beside
//   the deepest open element instead of inside it, so nesting is flattened, never unbounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "htmlengine/html_node.h"
#include "htmlengine/html_text_buffer.h"

class CStream;

// One registered URL of a page (an image, an embedded object or a background).
struct HTML_RESOURCE {
  HTML_RESOURCE* next = nullptr;
  int16_t source = 0;       // 1 from a style run, 2 from a node
  int16_t kind = 0;         // the attribute it came from: 61 image, 29 object, 11 background
  int16_t run_index = 0;
  intptr_t host_word = 0;   // written by the host's load
  HTML_NODE* node = nullptr;
  HTML_ELEMENT* run = nullptr;
  const char* url = nullptr;       // the attribute's text
  const char* codebase = nullptr;
  const char* type = nullptr;
  void* handle = nullptr;          // the host's resource
  HTML_RESOURCE* same = nullptr;   // an earlier resource with the same URL, whose handle it shares
  uint16_t width = 0;
  uint16_t height = 0;
};

class HTML_VIEW {
 public:
  static constexpr int kMaxAttributeValue = 255;
  static constexpr int kMaxSelectOptions = 400;
  static constexpr int kMaxTreeDepth = 100;
  static constexpr int kMaxNameLength = 20;  // tag, attribute and entity names

  HTML_VIEW();
  virtual ~HTML_VIEW();
  HTML_VIEW(const HTML_VIEW&) = delete;
  HTML_VIEW& operator=(const HTML_VIEW&) = delete;

  // Replaces the tree and the resources with the page read from stream: 1 when parsed (also when
  // a syntax error stopped it early; what was built stays), 0 when the host's content type is not
  // "text/html".
  int Parse(CStream* stream);
  // Empties the view; the base URL is kept.
  void Clear();
  // Deletes the tree and releases and frees the resources.
  void FreeTree();

  HTML_NODE* Root() const { return root_; }
  HTML_RESOURCE* Resources() const { return resources_; }
  int Parsed() const { return parsed_; }
  HTML_TEXT_BUFFER& BaseUrl() { return base_url_; }
  HTML_TEXT_BUFFER& RawText() { return raw_text_; }
  void SetLoadImages(bool on) { load_images_ = on ? 1 : 0; }

  // Host operations the parser calls.
  virtual void ElementStart();
  virtual void ElementEnd();
  virtual const char* GetContentType() { return "text/html"; }
  virtual void EndOfDocument() {}
  virtual void FlushText();
  virtual void MetaData(const char* name, const char* content, int is_http_equiv);
  // 0 refuses the object (its content is parsed as ordinary content), 1 shows its content raw,
  // 2 makes it an embedded control.
  virtual int ObjectKind(const char* data, const char* type, const char* class_id, const char* code_type,
                         const char* code_base);
  virtual void* CreateControl(HTML_CONTROL* control);
  virtual void DeleteControl(HTML_CONTROL* control);
  virtual void ReleaseResource(void* handle);

  // Layout. Gives every node a box and breaks the text blocks into lines at the given width,
  // measuring text only through the host operations below. True when laid out; then *page_width
  // and *page_height are the page size. False when the host cannot lay out or the page does not
  // fit (a word wider than the line, a block of more than kMaxLines lines, a refused control
  // size); the page then counts as not laid out.
  static constexpr int kMaxStyles = 20;
  static constexpr int kMaxLines = 100;
  static constexpr int kParagraphGap = 8;
  static constexpr int kMaxColumns = 64;
  static constexpr int kMaxTableSlots = 65536;  // rows x columns of one table
  // Tables nested deeper are laid out as plain blocks: each table lays its cells out twice, so
  // the work doubles with every level.
  static constexpr int kMaxTableNesting = 4;
  bool Layout(int width, int* page_width, int* page_height, int left, int right, int top, int bottom);
  bool LaidOut() const { return laid_out_; }

  // Host operations the layout calls.
  virtual bool CanLayout() { return false; }
  virtual int TextWidth(const char* /*text*/, int /*length*/) { return 0; }
  // How many characters of text fit in room (breaking after a space); *width is their width
  // without trailing spaces, negative when even the first word overflows.
  virtual int FitText(const char* /*text*/, int /*length*/, int /*room*/, int* width) {
    *width = 0;
    return 0;
  }
  virtual bool SizeControl(HTML_CONTROL* /*control*/, int* /*width*/, int* /*height*/) { return false; }
  // Chooses the font; the host raises the line's font metrics with RaiseLineFont.
  virtual void SelectFont(uint32_t /*flags*/, int /*size*/, const char* /*face*/, uint32_t /*colour*/) {}
  virtual void Log(const char* /*text*/) {}

  void RaiseLineFont(int ascent, int descent);
  bool Preformatted() const { return preformatted_; }

  // The style stack: an end run removes the topmost entry with its flags (false when none); any
  // other run is pushed (false when the stack is full).
  bool PushStyle(HTML_ELEMENT* run);
  void ApplyRuns(HTML_NODE* block);
  bool HasStyle(uint32_t flags) const;
  // Computes the font of the style stack and hands it to the host.
  void SelectFont();

  // 0 left, 1 centre, 2 right.
  int GetBlockAlign(const HTML_NODE* node) const;
  // 3 top, 1 middle, 4 bottom.
  int GetCellVAlign(const HTML_NODE* node) const;
  bool WrapAllowed(const HTML_NODE* node) const;
  int HeadingLevel() const;
  void ShiftTreeX(HTML_NODE* first, int dx);
  void ShiftTreeY(HTML_NODE* first, int dy);

  // The URL resolved against the base URL into buffer; none when it does not fit, or for a ".."
  // followed by anything but a slash.
  const char* ResolveURL(const char* url, char* buffer, size_t size);
  // The HREF of the first area of the image map named map_name ("#name" or "name") that holds the
  // point; "" when no area holds it; none without such a map or for a NOHREF area.
  const char* FindMapArea(const HTML_NODE* first, const char* map_name, int x, int y) const;

  HTML_ELEMENT* SelectedLink() const { return selected_link_; }
  uint32_t TextColor() const { return text_color_; }

 protected:
  // The node the tag reader made, not yet in the tree (for hosts that look at it).
  HTML_NODE* PendingNode() const { return pending_; }
  const HTML_TEXT_BUFFER& PendingText() const { return pending_text_; }

 private:
  void Advance();
  void Step();
  void AddChar(int c);
  void ReadEntity();
  // Reads a tag name and makes the pending node; false when the tag is unknown (then skipped) or
  // the parse stopped.
  bool ReadTagName();
  void SkipRestOfTag();
  void SkipQuoted();
  bool ReadAttribute();
  void ReadStartTag();
  void ReadEndTag();
  void SkipDeclaration();

  void DeletePending();
  HTML_NODE* FindImpliedEnd(const char* name) const;
  // Where the next node goes: under *parent, after *after (null: first).
  void InsertionPoint(HTML_NODE** parent, HTML_NODE** after) const;
  void Attach(HTML_NODE* node, HTML_NODE* parent, HTML_NODE* after);
  void RecomputePreformatted();
  void AppendToBlock(HTML_NODE* block, const char* text, int length);
  void AddStyleRun(HTML_NODE* block, HTML_NODE* element);
  void OptionStart(HTML_NODE* block, HTML_NODE* option);
  void StoreOptionText(HTML_ATTRIBUTE* counter);

  // Layout steps (html_layout.cpp).
  bool LayoutNodes(HTML_NODE* first, HTML_NODE* parent);
  void RunHandler(HTML_NODE* node);
  void LayoutList(HTML_NODE* node, int kind);
  void LayoutListItem(HTML_NODE* node);
  void LayoutRule(HTML_NODE* node);
  void LayoutTable(HTML_NODE* table);
  bool BuildGrid(HTML_NODE* table);
  bool LayoutCells(HTML_NODE* table, bool measuring, int border, int spacing, int padding);
  void LayoutTextBlock(HTML_NODE* block);
  struct LineState;
  void LayoutText(LineState& st, int end);
  void EndLine(LineState& st, int offset, uint32_t line_flags, HTML_ELEMENT* next_run, bool final);
  void LayoutImage(LineState& st, HTML_ELEMENT* run, int run_index);
  void LayoutControl(LineState& st, HTML_ELEMENT* run, int run_index);
  void ExtendAncestors(HTML_NODE* node);
  void ExtendPage(const HTML_NODE* node);

  void Finish();
  void FinishNode(HTML_NODE* node);
  void AddResource(HTML_RESOURCE* resource);
  void ReleaseResources();
  void DeleteControls();

  CStream* stream_ = nullptr;
  int current_char_ = 0;  // the byte read ahead, 0 at the end of input
  HTML_NODE* root_ = nullptr;
  HTML_NODE* current_ = nullptr;
  HTML_TEXT_BUFFER base_url_{256};
  HTML_RESOURCE* resources_ = nullptr;
  HTML_RESOURCE* last_resource_ = nullptr;
  HTML_NODE* pending_ = nullptr;
  bool just_closed_ = false;
  uint16_t parsed_ = 0;
  uint16_t stop_ = 0;
  bool preformatted_ = false;
  int raw_depth_ = 0;
  int raw_tag_ = 0;
  HTML_TEXT_BUFFER pending_text_{256};
  HTML_TEXT_BUFFER raw_text_{256};
  int load_images_ = 1;
  int previous_char_ = 0;  // the last character the text collector saw
  // The option counter of the SELECT being read, once its first OPTION was seen, and the run
  // that holds it.
  HTML_ATTRIBUTE* option_counter_ = nullptr;
  HTML_ELEMENT* option_select_ = nullptr;

  // Layout state.
  int layout_width_ = 0;
  int margin_left_ = 0, margin_right_ = 0, margin_top_ = 0, margin_bottom_ = 0;
  int page_x_ = 0, page_y_ = 0, page_w_ = 0, page_h_ = 0;
  bool first_block_ = false;
  bool laid_out_ = false;
  bool rendered_ = false;
  HTML_ELEMENT* styles_[kMaxStyles] = {};
  int style_count_ = 0;
  int font_ascent_ = 0, font_descent_ = 0;
  int max_ascent_ = 0, max_descent_ = 0;
  HTML_NODE* layout_node_ = nullptr;  // the node being laid out
  HTML_ELEMENT* selected_link_ = nullptr;
  HTML_ELEMENT* selected_area_ = nullptr;
  int table_nesting_ = 0;
  // Whether the cells of the nearest enclosing table are being measured (its flag 0x1000):
  // every node inside them, up to a nested table, starts at width 0 and grows to its content.
  bool measuring_ = false;
  bool InMeasuredCell(const HTML_NODE* node) const;
  HTML_ELEMENT bold_run_{nullptr, 0x8, 0, nullptr};  // pushed for the content of header cells
  uint32_t text_color_ = 0x000000;
};

// The marker of item n of an ordered list of type 8 to 12 ("3. ", "c. ", "C. ", "xiv. ",
// "XIV. "); other types give no text.
std::string ListMarkerText(int number, int type);
