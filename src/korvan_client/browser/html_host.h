#pragma once
// The in-game browser: HtmlHost gives the HTML engine fonts, drawing, form widgets and the asset
// requests that fetch pages and pictures; HtmlView is the widget that shows one page inside a game
// window, scrolls it, follows links and shows the hand cursor over them.
//
// A page loads in steps driven by its asset requests: LoadPage starts the page request; each of
// its progress reports (and each picture's) reaches HtmlView::Update, which parses the page once
// when it has arrived, asks for its pictures, and lays it out again on every later report, so
// pictures take their sizes as they arrive.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "gui/container_widget.h"
#include "gui/geometry.h"
#include "htmlengine/asset_request.h"
#include "htmlengine/html_view.h"
#include "shared_kernel/dispatcher.h"

class CRendererDrawPort;
class DRAW_PORT;
class FONT;
class HtmlView;
class SCROLL_BAR;
class WIDGET;

class HtmlHost : public IDLE_HANDLER, public HTML_VIEW {
 public:
  // Point sizes of the HTML font sizes 1 to 7.
  static constexpr int kPointSizes[7] = {9, 10, 11, 13, 16, 18, 22};

  HtmlHost();
  ~HtmlHost() override;

  void SetOwner(HtmlView* owner) { owner_ = owner; }
  HtmlView* GetOwner() const { return owner_; }
  void SetDrawPort(DRAW_PORT* port) { port_ = port; }
  ASSET_REQUEST* GetPageRequest() const { return page_.Get(); }

  // The page request's progress: its message goes to the game's message window, then the owner
  // view updates.
  bool operator()(DISPATCHER*) override;

  // The chosen font, its style bits (1 bold, 2 italic, 4 underline), colour and shift mode.
  FONT* CurrentFont() const { return font_; }
  int CurrentStyle() const { return style_; }
  uint32_t CurrentColour() const { return colour_; }
  int ShiftMode() const { return shift_; }

  // Depth-first searches of the page's control records.
  HTML_CONTROL* FindControlByWidget(HTML_NODE* first, WIDGET* widget);
  HTML_CONTROL* FindCheckedRadio(HTML_NODE* first, const char* name);

  // Host operations.
  CStream* OpenURL(const char* url) override;
  // As OpenURL, for a form's answer: the URL is fetched with a POST of body (content_type).
  CStream* PostURL(const char* url, const std::string& body, const std::string& content_type);
  int ObjectKind(const char* data, const char* type, const char* class_id, const char* code_type,
                 const char* code_base) override;
  bool CanLayout() override;
  int TextWidth(const char* text, int length) override;
  int FitText(const char* text, int length, int room, int* width) override;
  void* CreateControl(HTML_CONTROL* control) override;
  bool SizeControl(HTML_CONTROL* control, int* width, int* height) override;
  int GetControlValue(HTML_CONTROL* control, char* buffer, int size, int index) override;
  void ResetControl(HTML_CONTROL* control) override;
  void DeleteControl(HTML_CONTROL* control) override;
  void* LoadResource(const char* url, int width, int height, intptr_t* host_word) override;
  int ResourceWidth(void* handle) override;
  int ResourceHeight(void* handle) override;
  void ReleaseResource(void* handle) override;
  void DrawResource(void* handle, intptr_t host_word, const char* alt, int x, int y, int width, int height, int border,
                    int flags) override;
  int BeginRender() override { return CanLayout() ? 1 : 0; }
  void SelectFont(uint32_t flags, int size, const char* face, uint32_t colour) override;
  void DrawText(const char* text, int length, int x, int y) override;
  bool TileBackground(void* handle) override;
  void DrawFrame(const HTML_RECT& rect, int style) override;
  void FillRect(const HTML_RECT& rect, uint32_t colour) override;
  void DrawBullet(int kind, int x, int y) override;
  void PlaceControl(HTML_CONTROL* control, int x, int y) override;
  // The engine's log lines (the layout's and rendering's starts, a reached layout limit) go to
  // the kernel's log under the debug category "HTML", written only while it is included.
  void Log(const char* text) override;

  // A form widget's click (submit, reset, radio): what the view does with it.
  void OnControlClicked(WIDGET* widget);

  // The font of the page's body text.
  FONT* DefaultFont();

 private:
  struct FORM_WIDGET;
  FONT* FontFor(const char* face, int points);
  // The URL resolved against the page request's URL, part by part (the engine's own base URL stays
  // empty, so a link reaches here as the page wrote it); the URL itself before the first page.
  std::string ResolveAgainstPage(const char* url) const;
  // Makes a started request the page request and gives its stream; none when it failed at once.
  CStream* TakePage(REF_HANDLE<ASSET_REQUEST> request);
  CRendererDrawPort* OwnerPort();

  DRAW_PORT* port_ = nullptr;
  FONT* font_ = nullptr;
  int style_ = 2;
  uint32_t colour_ = 0;
  HtmlView* owner_ = nullptr;
  REF_HANDLE<ASSET_REQUEST> page_;
  // Whether the page request's failure was printed: once per request, not at every later notice.
  bool page_failure_printed_ = false;
  int shift_ = 0;
  std::map<std::string, std::unique_ptr<FONT>> fonts_;
  std::map<const HTML_CONTROL*, std::unique_ptr<FORM_WIDGET>> widgets_;
  std::unique_ptr<DRAW_PORT> own_port_;
};

class HtmlView : public CLIP_CONTAINER {
 public:
  // The view owns its host; the scroll bar (beside the view) reports to it.
  HtmlView(CHILD_OWNER* owner, const RECT& frame, SCROLL_BAR* scroll_bar);
  ~HtmlView() override;

  // The room kept above and below the page's text (at least kInset each), taken by the next
  // layout: a view whose top lies under another panel keeps its first line clear of it.
  void SetInsets(int top, int bottom) {
    top_inset_ = top;
    bottom_inset_ = bottom;
  }
  // The scroll bar shows only while the page is longer than the view: the view then gives up the
  // bar's width beside it, and takes it back for a page that fits. Without this the bar stays as
  // its owner shows it.
  void ShowScrollBarOnlyForLongPages() {
    bar_only_for_long_pages_ = true;
    full_width_ = frame_.width;
  }
  // Starts loading a page (the old one stays shown until the new one parses); none when the URL
  // cannot be opened, which leaves the current page.
  CStream* LoadPage(const char* url);
  // As LoadPage, for a form's answer fetched with a POST of body (content_type).
  CStream* PostPage(const char* url, const std::string& body, const std::string& content_type);
  void Update();
  HtmlHost* Host() const { return host_.Get(); }
  int PageWidth() const { return page_width_; }
  int PageHeight() const { return page_height_; }
  int ScrollY() const { return scroll_y_; }
  bool IsParsed() const { return parsed_; }
  bool IsLaidOut() const { return laid_out_; }
  // What the last submit built: the URL and, for POST, the body.
  const std::string& SubmittedUrl() const { return submitted_url_; }
  const std::string& SubmittedBody() const { return submitted_body_; }

  void Draw(DRAW_PORT* port, RECT rect) override;
  void OnLBTD(WIDGET_EVENT* event) override;
  void OnMOVE(WIDGET_EVENT* event) override;
  // The pointer coming onto the page lands on a link or not as a move over it does.
  void OnENTR(WIDGET_EVENT* event) override { OnMOVE(event); }
  void OnLEAV(WIDGET_EVENT* event) override;
  int32_t HandleEvent(WIDGET_EVENT* event) override;

  // A submit (or image input) click loads the form's answer: the URL with the query for GET,
  // the ACTION fetched with a POST of the body for POST. A reset click restores the form.
  void Submit(HTML_CONTROL* control);

  static constexpr int kInset = 4;

 private:
  // Starts loading through open (the host's OpenURL or PostURL) under LoadPage's rules.
  template <typename Open>
  CStream* StartLoad(Open open);
  // Lays the page out at the width.
  void LayOut(int width);
  // Shows the bar and narrows the view for a page longer than it, or hides the bar and widens the
  // view for one that fits (then laid out again at the width it gets).
  void FitScrollBar();
  // Hit-tests the page at the event's point (in page coordinates); 0 before the page is laid out.
  int HitAt(const WIDGET_EVENT* event, const char** url, HTML_CONTROL** control);

  REF_HANDLE<HtmlHost> host_;
  SCROLL_BAR* scroll_bar_;
  CStream* stream_ = nullptr;
  int page_width_ = 0, page_height_ = 0;
  int scroll_x_ = 0, scroll_y_ = 0;
  std::string link_;  // the link under the pointer, empty over anything else
  bool parsed_ = false;
  bool laid_out_ = false;
  int top_inset_ = kInset, bottom_inset_ = kInset;
  bool bar_only_for_long_pages_ = false;
  int full_width_ = 0;  // the view's width without the bar, for a bar shown only for long pages
  std::string submitted_url_, submitted_body_;
};
