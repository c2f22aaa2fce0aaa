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
  // The last draw of the resource in a render; drawn is cleared when a render starts.
  const char* drawn_alt = nullptr;
  int32_t drawn_x = 0, drawn_y = 0, drawn_width = 0, drawn_height = 0;
  int32_t drawn_border = 0;
  int32_t drawn_flags = 0;
  bool drawn = false;
};

// A rectangle of the page or the screen.
struct HTML_RECT {
  int32_t x = 0, y = 0, width = 0, height = 0;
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
  // Empties the view: no tree, no resources, nothing parsed, laid out or rendered, no link
  // selected; the base URL is kept.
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
  // and *page_height are the page size. False only when the host cannot lay out. A page never
  // disappears because part of it does not fit: at a limit (kMaxLines lines in a block,
  // kMaxColumns columns or kMaxTableSlots slots in a table, a span below 1, a control the host
  // cannot size) what fits is laid out, the rest is kept out, and the host's Log gets one line
  // naming the limit (once per layout and limit); a word wider than its line stands on a line of
  // its own and is clipped at the right margin.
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
  HTML_ELEMENT* PreviousLink() const { return previous_link_; }
  uint32_t TextColor() const { return text_color_; }
  uint32_t BackgroundColor() const { return background_color_; }
  uint32_t LinkColor() const { return link_color_; }
  uint32_t VisitedLinkColor() const { return visited_link_color_; }
  uint32_t ActiveLinkColor() const { return active_link_color_; }

  // ---- rendering and hit testing (html_render.cpp) ----
  // Render modes: 0 everything; 1 only the text blocks of the selected and the previously
  // selected link; 2 the selection moves to the previous one and only its block is drawn;
  // 4 keeps the selection.
  static constexpr int kRenderAll = 0, kRenderLinks = 1, kRenderUnselect = 2, kRenderKeepSelection = 4;
  // Draws the page, moved by the origin, skipping what lies wholly below the visible rectangle
  // (page coordinates). True when the whole tree was walked.
  bool Render(int origin_x, int origin_y, const HTML_RECT& visible, int mode);
  // What lies under the page point: 0 nothing, 1 a link (*url is the target), 2 a form control
  // (*control, with the click position stored in it).
  int HitTest(int x, int y, const char** url, HTML_CONTROL** control);
  // The TITLE of the link last hit, empty when it has none.
  const std::string& HitTitle() const { return hit_title_; }
  void DrawImage(const char* url, const char* codebase, const char* alt, int x, int y, int width, int height,
                 int border, int flags);
  // Bit 0: the host's form widgets take their own clicks (only image inputs are hit-tested).
  void SetHostOptions(uint32_t options) { host_options_ = options; }
  // Forgets that the page's title was sent (a new page).
  void ResetTitle() { title_sent_ = false; }

  // ---- forms (html_forms.cpp) ----
  static constexpr int kMethodGet = 38, kMethodPost = 39;
  // Clicking a submit button or an image input: the form's URL with the query (GET) or its
  // ACTION (POST, the body then in GetPostData); a reset button restores the form's controls.
  // None for anything else, a non-zero flag, a form without ACTION, or an ACTION the browser
  // does not load (another scheme than http or file).
  const char* Submit(HTML_CONTROL* control, int flag);
  const char* GetPostData() const;
  int FormMethod() const { return form_method_; }
  // The content type of the last POST body: multipart form data whose boundary is the one its
  // parts are separated by (the 30 hyphens and the id of each separator line less the two
  // hyphens that begin a separator).
  std::string PostContentType() const;

  // ---- resources (html_resources.cpp) ----
  // Asks the host for every image and background of a parsed page, and adds the sizes the host
  // already knows to the runs as WIDTH and HEIGHT.
  void LoadResources();
  // Adds the sizes that arrived since, for resources whose size is still unknown.
  void UpdateResourceSizes();

  // Host operations of rendering, forms and resources.
  virtual CStream* OpenURL(const char* /*url*/) { return nullptr; }
  // -1 without a value; else 0 with the value copied into buffer, or the size needed when it
  // does not fit (size included the closing zero).
  virtual int GetControlValue(HTML_CONTROL* /*control*/, char* /*buffer*/, int /*size*/, int /*index*/) {
    return -1;
  }
  virtual void ResetControl(HTML_CONTROL* /*control*/) {}
  virtual void* LoadResource(const char* /*url*/, int /*width*/, int /*height*/, intptr_t* /*host_word*/) {
    return nullptr;
  }
  virtual int ResourceWidth(void* /*handle*/) { return 0; }
  virtual int ResourceHeight(void* /*handle*/) { return 0; }
  // Flags: 1 no placeholder frame, 2 width defaulted, 4 height defaulted, 0x10 after the
  // selected link.
  virtual void DrawResource(void* /*handle*/, intptr_t /*host_word*/, const char* /*alt*/, int /*x*/, int /*y*/,
                            int /*width*/, int /*height*/, int /*border*/, int /*flags*/) {}
  virtual int BeginRender() { return 0; }
  virtual void SetTitle(const char* /*text*/) {}
  virtual void DrawText(const char* /*text*/, int /*length*/, int /*x*/, int /*y*/) {}
  virtual bool TileBackground(void* /*handle*/) { return false; }
  // Styles: 0 raised, 1 sunken, 2 and 3 a black outline.
  virtual void DrawFrame(const HTML_RECT& /*rect*/, int /*style*/) {}
  virtual void FillRect(const HTML_RECT& /*rect*/, uint32_t /*colour*/) {}
  // Kinds: 0 disc, 1 circle, 2 square.
  virtual void DrawBullet(int /*kind*/, int /*x*/, int /*y*/) {}
  virtual void PlaceControl(HTML_CONTROL* /*control*/, int /*x*/, int /*y*/) {}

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
  void WidenColumns(HTML_NODE* table, int width, int border, int spacing, int padding);
  void LayoutTextBlock(HTML_NODE* block);
  struct LineState;
  void LayoutText(LineState& st, int end);
  void EndLine(LineState& st, int offset, uint32_t line_flags, HTML_ELEMENT* next_run, bool final);
  void LayoutImage(LineState& st, HTML_ELEMENT* run, int run_index);
  void LayoutControl(LineState& st, HTML_ELEMENT* run, int run_index);
  void ExtendAncestors(HTML_NODE* node);
  void ExtendPage(const HTML_NODE* node);
  // Logs a reached layout limit, once per layout.
  enum LayoutLimit { kLimitLines = 1, kLimitColumns = 2, kLimitSlots = 4, kLimitSpan = 8, kLimitControl = 16,
                     kLimitWord = 32 };
  void ReachedLimit(LayoutLimit limit);
  uint32_t limits_logged_ = 0;

  // Rendering steps (html_render.cpp).
  struct WalkTarget;
  void RenderNodes(HTML_NODE* first, int mode);
  void RenderNode(HTML_NODE* node);
  void DrawPageBackground(const HTML_NODE* body);
  void DrawBorderedBox(const HTML_NODE* box, int border, const char* colour, int style);
  bool HoldsLink(const HTML_NODE* block) const;
  bool InTitle(const HTML_NODE* block) const;
  bool StackHolds(const HTML_ELEMENT* run) const;
  // The text walk: draws the block, or with a target finds whether the point hits it.
  void TextWalk(HTML_NODE* block, WalkTarget* target);
  int HitNodes(HTML_NODE* first, const char** url, HTML_CONTROL** control);
  int HitBlock(HTML_NODE* block, const char** url, HTML_CONTROL** control);
  void ApplyTreeRuns(HTML_NODE* node);
  HTML_RESOURCE* FindResource(const char* url) const;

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
  bool after_pre_start_ = false;  // nothing read yet since a PRE, LISTING or XMP start tag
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

  // Rendering state.
  int origin_x_ = 0, origin_y_ = 0;
  HTML_RECT visible_;
  uint32_t background_color_ = 0xFFFFFF;
  uint32_t link_color_ = 0x0000FF;
  uint32_t active_link_color_ = 0xF00000;
  uint32_t visited_link_color_ = 0x0000A0;
  bool background_drawn_ = false;
  int render_mode_ = 0;
  HTML_ELEMENT* previous_link_ = nullptr;
  bool title_sent_ = false;
  uint32_t host_options_ = 0;
  int hit_kind_ = 0;
  int hit_x_ = 0, hit_y_ = 0;
  HTML_ELEMENT* hit_run_ = nullptr;
  std::string hit_title_;
  int form_method_ = 0;
  std::string post_boundary_;  // the boundary id of the last POST
};

// The marker of item n of an ordered list of type 8 to 12 ("3. ", "c. ", "C. ", "xiv. ",
// "XIV. "); other types give no text.
std::string ListMarkerText(int number, int type);
