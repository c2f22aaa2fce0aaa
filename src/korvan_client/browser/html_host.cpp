// The in-game browser's host over the GUI toolkit, and its view widget.
#include "korvan_client/browser/html_host.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "gui/draw_port.h"
#include "gui/font.h"
#include "gui/gui_style.h"
#include "gui/interface_fonts.h"
#include "gui/pixel_map.h"
#include "gui/renderer_draw_port.h"
#include "gui/scroll_bar.h"
#include "gui/text_field.h"
#include "gui/value_widget.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/mesh_asset_request.h"
#include "korvan_client/ui/choice_list.h"
#include "korvan_client/ui/game_screen.h"
#include "korvan_client/ui/user_interface.h"
#include "shared_kernel/color.h"
#include "shared_kernel/kernel.h"
#include "shared_urlio/url.h"

namespace {

constexpr int kAttrChecked = 17, kAttrCols = 24, kAttrMaxLength = 39, kAttrName = 45, kAttrSizeInput = 59;
constexpr int kTextAreaBar = 10;  // the width of a text area's scroll bar
// Each of the first four masks joins several bits, and SelectFont tests them with &, so one bit of
// a mask is enough. Bit 0x2 is also the one that picks the link colour, so links come out
// underlined.
constexpr uint32_t kItalicFlags = 0x31404, kBoldFlags = 0x8808, kUnderlineFlags = 0x22, kFixedFlags = 0xA010,
                   kSub = 0x100000, kSup = 0x200000;

// A text shorter than the prefix fails at its own terminator, so nothing past it is read. The
// casts matter because tolower is undefined for negative char values.
bool StartsWithAnyCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (!*text || std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  }
  return true;
}

bool SameAnyCase(const char* a, const char* b) { return std::strlen(a) == std::strlen(b) && StartsWithAnyCase(a, b); }

// The holding-area object: the "korvan:" prefix and "corporate holding area", each in any case.
bool IsHoldingArea(const char* class_id) {
  return class_id && StartsWithAnyCase(class_id, "korvan:") && SameAnyCase(class_id + 7, "corporate holding area");
}

ASSET_REQUEST* Request(void* handle) { return static_cast<ASSET_REQUEST*>(handle); }

// The options a SELECT's run holds: its option counter, bounded by the options kept.
int OptionCount(const HTML_ELEMENT* run) {
  const int count = std::clamp(run->GetIntAttr(ATTR_OPTION_COUNT, 0), 0, HTML_VIEW::kMaxSelectOptions);
  for (int i = 0; i < count; ++i) {
    // Stops at the first option without a text, so the indices below the result all have one and
    // the callers need no check for gaps.
    if (!run->GetStringAttr(ATTR_OPTION_TEXT + i, nullptr)) return i;
  }
  return count;
}

// The option a select shows at first and after a reset: the last one marked SELECTED, else the
// first.
int DefaultOption(const HTML_ELEMENT* run, int count) {
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    if (run->HasAttr(ATTR_OPTION_SELECTED + i, 0)) chosen = i;
  }
  return chosen;
}

// Copies a text into the engine's buffer under the host rule: the size needed (length + 1) when
// the buffer is too small, else the text and 0.
int CopyValue(const char* text, int length, char* buffer, int size) {
  // The length excludes the terminator, so equality is already too small: a text of 5 needs a
  // buffer of 6, and with 5 the answer is 6 and nothing is written.
  if (length >= size) return length + 1;
  if (length > 0) std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = '\0';
  return 0;
}

}  // namespace

// ---- form widgets ----

// One widget of a page's form: a value box (text, password), a text area, a choice list
// (select), a push button (submit, reset, button, the holding area) or a toggle (checkbox, radio).
struct HtmlHost::FORM_WIDGET {
  // The engine's control type, copied from HTML_CONTROL. It decides which class the widget pointer
  // is cast to, so it must match what CreateControl built.
  int type = 0;
  WIDGET* widget = nullptr;
  // The storage handed to a value box for its text. It must outlive the widget, which is why
  // DeleteControl deletes the widget before this record.
  std::unique_ptr<char[]> buffer;
  int capacity = 0;
  std::string label;
  bool checked = false;
  TEXT_FIELD* field = nullptr;       // a text area's field, inside the widget beside its scroll bar
  CHOICE_LIST* choice = nullptr;     // a select's list (the widget itself)
  std::vector<std::string> options;  // a select's option texts, which the list shows
  // Pointers into the strings of options, so options must not grow or change once these are
  // filled.
  std::vector<const char*> items;
};

namespace {

// A push button or a toggle of a page: draws a bevelled box with its label or mark and hands
// its clicks to the host.
class HtmlFormButton : public WIDGET {
 public:
  HtmlFormButton(CHILD_OWNER* owner, const RECT& frame, HtmlHost* host, FONT* font, std::string label, bool toggle)
      : WIDGET(owner, frame, nullptr, 0), host_(host), font_(font), label_(std::move(label)), toggle_(toggle) {}

  void Draw(DRAW_PORT* port, RECT) override {
    const RECT f = frame_;
    port->SetForeColor(0xC0C0C0);
    port->FillRect(f.x, f.y, f.width, f.height);
    port->SetForeColor(pressed_ ? 0x7F7F7F : 0xFFFFFF);
    port->FrameRect(f.x, f.y, f.width, f.height, 1, 1);
    if (toggle_) {
      if (checked) {
        port->SetForeColor(0x000000);
        // The mark is inset by 4 on each side: a box of 16 gets a mark of 8 by 8.
        port->FillRect(f.x + 4, f.y + 4, f.width - 8, f.height - 8);
      }
      return;
    }
    if (font_) {
      // The port is shared with whatever is drawn next, so the transfer mode is put back after the
      // label.
      const int32_t mode = port->GetTransferMode();
      port->SetTransferMode(kTransferKeyed);
      port->SetFont(font_);
      port->SetTextStyle(0);
      port->SetForeColor(0x000000);
      port->DrawStringInRect(f, 0, 0, 0, label_.c_str(), static_cast<int32_t>(label_.size()));
      port->SetTransferMode(mode);
    }
  }
  void OnLBTD(WIDGET_EVENT*) override {
    // The release comes to the widget that holds the pointer's capture.
    SetCapture(0);
    pressed_ = true;
    InvalidateSelf();
  }
  void OnLBTU(WIDGET_EVENT* event) override {
    // A click counts only if the pointer is still over the button at the release; dragging off
    // first cancels it. The pressed look is undone in both cases, before the host is told.
    const bool inside = frame_.Contains(POINT{event->x, event->y});
    ReleaseCapture();
    pressed_ = false;
    InvalidateSelf();
    if (inside) host_->OnControlClicked(this);
  }

  // The state of a toggle. The button only draws it: CreateControl and ResetControl set it from
  // the page, and OnControlClicked changes it, since a radio button also affects others.
  bool checked = false;

 private:
  HtmlHost* host_;
  FONT* font_;
  std::string label_;
  bool toggle_;
  bool pressed_ = false;
};

}  // namespace

// ---- the host ----

HtmlHost::HtmlHost() {
  // The key has the form that FontFor builds, so a later request for Arial at 8 points finds this
  // font and makes no second one.
  fonts_["Arial/8"] = std::make_unique<FONT>("Arial", 8, kFontKindGdi);
  font_ = fonts_["Arial/8"].get();
  SetHostOptions(1);  // the form widgets take their own clicks
}

HtmlHost::~HtmlHost() {
  // Done here and not left to the base class: the engine's calls for dropping controls and
  // resources still reach this class's overrides, and widgets_ still exists.
  FreeTree();
  page_.Reset();
}

FONT* HtmlHost::DefaultFont() {
  if (FONT* font = InterfaceFonts().arial9) return font;
  return FontFor("Arial", 9);
}

// One font per face and size, under a key such as "Arial/10". The map owns it, so callers such as
// SelectFont keep the plain pointer and must not delete it.
FONT* HtmlHost::FontFor(const char* face, int points) {
  const std::string key = std::string(face) + "/" + std::to_string(points);
  auto& slot = fonts_[key];
  if (!slot) slot = std::make_unique<FONT>(face, static_cast<int16_t>(points), kFontKindGdi);
  return slot.get();
}

bool HtmlHost::operator()(DISPATCHER*) {
  // A failed page's message is printed once, however often the dispatcher calls; TakePage clears
  // the flag for the next page.
  if (page_ && page_->GetMessage() && !page_failure_printed_) {
    page_failure_printed_ = true;
    PrintBoldMessage("%s", page_->GetMessage());
  }
  // This call drives loading: the view's Update polls the page request and parses once it is done.
  // After the view has cleared the owner, nothing happens here.
  if (owner_) owner_->Update();
  return false;
}

std::string HtmlHost::ResolveAgainstPage(const char* url) const {
  return page_ ? URL::Resolve(url, page_->GetUrl()) : std::string(url);
}

CRendererDrawPort* HtmlHost::OwnerPort() {
  if (owner_) {
    if (auto* port = dynamic_cast<CRendererDrawPort*>(owner_->GetCanvas())) return port;
  }
  // Without a window yet: a port of the screen's pixel map makes the pictures.
  if (!own_port_) own_port_.reset(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, 1, 1}));
  // Null when the port is not a renderer port.
  return dynamic_cast<CRendererDrawPort*>(own_port_.get());
}

CStream* HtmlHost::OpenURL(const char* url) {
  if (!url) return nullptr;
  return TakePage(AssetRequestStart(ResolveAgainstPage(url), this, nullptr, 0, 0));
}

CStream* HtmlHost::PostURL(const char* url, const std::string& body, const std::string& content_type) {
  if (!url) return nullptr;
  return TakePage(AssetRequestPost(ResolveAgainstPage(url), body, content_type, this));
}

CStream* HtmlHost::TakePage(REF_HANDLE<ASSET_REQUEST> request) {
  // A request that could not start leaves page_ alone, so the page shown stays the base for
  // relative URLs.
  if (!request || request->GetMessage()) return nullptr;
  page_ = request;
  page_failure_printed_ = false;
  page_->page_stream.Seek(0);
  // The stream is part of the request, so it lives only as long as page_ holds that request.
  return &page_->page_stream;
}

void HtmlHost::Log(const char* text) {
  static const KERNEL_DEBUG_CATEGORY kHtml("HTML");
  std::string line = text ? text : "";
  while (!line.empty() && line.back() == '\n') line.pop_back();
  KERNEL_LOG(kHtml << line);
}

int HtmlHost::ObjectKind(const char*, const char*, const char* class_id, const char*, const char*) {
  // Only the prefix counts here, so any "korvan:" object answers 2. CreateControl checks the full
  // name for type 13 and makes no widget for another one.
  return class_id && StartsWithAnyCase(class_id, "korvan:") ? 2 : 0;
}

bool HtmlHost::CanLayout() { return font_ != nullptr; }

int HtmlHost::TextWidth(const char* text, int length) {
  return font_ ? font_->GetTextWidth(text, length, static_cast<int16_t>(style_)) : 0;
}

// Returns how many characters go on this line and sets width to their extent without trailing
// spaces. When nothing fits it returns 0 and a negative width, whose size is that of the first
// word.
int HtmlHost::FitText(const char* text, int length, int room, int* width) {
  *width = 0;
  if (!font_ || length <= 0) return 0;
  int fit = font_->LineBreak(text, room, length, static_cast<int16_t>(style_), false);
  // A break inside a word is pulled back to just after the last space: for "hello world" a break
  // at 8 becomes 6, which keeps "hello ". A fit equal to the length needs no such step, as the
  // whole text is taken.
  if (fit > 0 && fit < length && text[fit - 1] != ' ') {
    // The font broke inside a word: go back to the last space.
    int back = fit;
    while (back > 0 && text[back - 1] != ' ') --back;
    fit = back;
  }
  // Spaces at the end may hang over the edge. Only when the text without them is still too wide is
  // the fit given up.
  if (fit > 0 && TextWidth(text, fit) > room) {
    int end = fit;
    while (end > 0 && text[end - 1] == ' ') --end;
    if (TextWidth(text, end) > room) fit = 0;
  }
  if (fit > 0) {
    int end = fit;
    while (end > 0 && text[end - 1] == ' ') --end;
    *width = TextWidth(text, end);
    // The count still includes the trailing spaces though the width does not, so the next line
    // starts at a word.
    return fit;
  }
  // The max of 1 keeps the width below zero even for a text that starts with a space, where the
  // word is empty, so a caller can tell this from an empty fit.
  int word = 0;
  while (word < length && text[word] != ' ') ++word;
  *width = -std::max(1, TextWidth(text, word));
  return 0;
}

void HtmlHost::SelectFont(uint32_t flags, int size, const char* face, uint32_t colour) {
  const int heading = HeadingLevel();
  // Plain body text takes the default font whatever size and face were passed; the colour below
  // still applies.
  if (flags == 0 && heading == 0 && !Preformatted()) {
    font_ = DefaultFont();
    style_ = 0;
  } else {
    int style = 0;
    if (flags & kItalicFlags) style |= 2;
    if (flags & kBoldFlags) style |= 1;
    if (flags & kUnderlineFlags) style |= 4;
    const char* family = (flags & kFixedFlags) ? "Courier" : "Arial";
    if (heading) {
      struct HEADING {
        const char* face;
        int size;
        bool bold;
      };
      // Indexed by heading level from 0. The size is a step on the HTML scale of 1 to 7, turned
      // into points below, not a point size.
      static const HEADING kHeadings[] = {{"Arial Black", 6, false}, {"Arial Black", 5, false}, {"Arial", 5, true},
                                          {"Arial", 5, false},       {"Arial", 4, true},        {"Arial", 3, false}};
      const HEADING& h = kHeadings[std::clamp(heading - TAG_H1, 0, 5)];
      family = h.face;
      size = h.size;
      // The table alone decides bold in a heading, whatever the flags say; italic and underline
      // are kept.
      style = h.bold ? (style | 1) : (style & ~1);
    }
    // Size 1 is the first entry, and sizes outside 1 to 7 take the nearest end.
    int points = kPointSizes[std::clamp(size, 1, 7) - 1];
    // Preformatted text is set two points smaller from 10 up: 12 becomes 10, while 9 stays 9.
    if (Preformatted() && points >= 10) points -= 2;
    // Comes last, so a face named by the page wins over both the fixed font and the heading's.
    if (face && *face) family = face;
    font_ = FontFor(family, points);
    style_ = style;
  }
  colour_ = (flags & 0x2) ? LinkColor() : colour;
  // 1 lowers the text and 2 raises it; with both flags set they cancel out.
  shift_ = (flags & kSub) && (flags & kSup) ? 0 : (flags & kSub) ? 1 : (flags & kSup) ? 2 : 0;
  int ascent = font_->GetAscent(), descent = font_->GetDescent();
  // The line needs room for the shift: with ascent 12 and descent 3 the third is 5, so lowered
  // text asks for descent 8 and raised text for ascent 17. DrawText moves by the same third, and
  // the two must stay equal or shifted text leaves its line.
  const int third = (ascent + descent) / 3;
  if (shift_ == 1) descent += third;
  if (shift_ == 2) ascent += third;
  RaiseLineFont(ascent, descent);
}

void HtmlHost::DrawText(const char* text, int length, int x, int y) {
  if (!port_ || !font_) return;
  port_->SetFont(font_);
  port_->SetTextStyle(static_cast<int16_t>(style_));
  port_->SetForeColor(colour_);
  // Taken from the font's own measures, not the enlarged ones SelectFont reported, so both reach
  // the same number. Y grows downwards, so a lowered text adds it.
  const int third = (font_->GetAscent() + font_->GetDescent()) / 3;
  if (shift_ == 1) y += third;
  if (shift_ == 2) y -= third;
  const int32_t mode = port_->GetTransferMode();
  port_->SetTransferMode(kTransferKeyed);  // the page shows through between the letters
  port_->MoveTo(x, y);
  port_->DrawString(text, length);
  port_->SetTransferMode(mode);
}

void HtmlHost::FillRect(const HTML_RECT& r, uint32_t colour) {
  if (!port_) return;
  port_->SetForeColor(colour);
  port_->FillRect(r.x, r.y, r.width, r.height);
}

// Styles 2 and 3 are a plain black line. Style 0 looks raised, with the light edge at the top
// left, and other styles look sunken.
void HtmlHost::DrawFrame(const HTML_RECT& r, int style) {
  if (!port_ || r.width <= 0 || r.height <= 0) return;
  if (style == 2 || style == 3) {
    port_->SetForeColor(0x000000);
    port_->FrameRect(r.x, r.y, r.width, r.height, 1, 1);
    return;
  }
  // These greys serve when the background colour is 0, which has no hue to shade from.
  uint32_t light = 0xC0C0C0, dark = 0x404040;
  const uint32_t bg = BackgroundColor();
  if (bg != 0) {
    // The page background made lighter and darker: its HSV value raised and lowered by 0x2000 of
    // 0xFFFF, hue and saturation kept. The value stays within its range: a light page's light
    // shade is white, not a dark one.
    const uint8_t rgb[3] = {static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)};
    uint16_t hue = 0, saturation = 0, value = 0;
    ColorRGBToHSV(rgb, &hue, &saturation, &value);
    // Takes an int so that the sums can leave the 16-bit range before the clamp: 0x1000 - 0x2000
    // becomes 0 and 0xF000 + 0x2000 becomes 0xFFFF, where a 16-bit sum would wrap round.
    auto shade = [&](int shifted) {
      uint8_t out[3];
      ColorHSVToRGB(hue, saturation, static_cast<uint16_t>(std::clamp(shifted, 0, 0xFFFF)), out);
      return uint32_t{out[0]} << 16 | uint32_t{out[1]} << 8 | out[2];
    };
    light = shade(value + 0x2000);
    dark = shade(value - 0x2000);
  }
  const uint32_t top_left = style == 0 ? light : dark, bottom_right = style == 0 ? dark : light;
  port_->SetForeColor(top_left);
  port_->FillRect(r.x, r.y, r.width, 1);
  port_->FillRect(r.x, r.y, 1, r.height);
  // Drawn second, so the two corners shared with the top and left edges take this colour.
  port_->SetForeColor(bottom_right);
  port_->FillRect(r.x, r.y + r.height - 1, r.width, 1);
  port_->FillRect(r.x + r.width - 1, r.y, 1, r.height);
}

void HtmlHost::DrawBullet(int kind, int x, int y) {
  if (!port_) return;
  port_->SetForeColor(TextColor());
  // Kind 0 is a filled square; the others are an outline of the same 6 by 6 size.
  if (kind == 0) {
    port_->FillRect(x + 1, y + 1, 6, 6);
  } else {
    port_->FrameRect(x + 1, y + 1, 6, 6, 1, 1);
  }
}

// A handle returned here carries one reference for the engine, which ReleaseResource gives back.
// Failures and exceptions both end as null, so a bad picture does not stop the page from loading.
void* HtmlHost::LoadResource(const char* url, int width, int height, intptr_t*) {
  if (!owner_ || !page_ || !url) return nullptr;
  const char* dot = std::strrchr(url, '.');
  try {
    // The ending is matched whole on the URL as written, so a name with a query after ".msh" is
    // loaded as an ordinary asset.
    if (dot && SameAnyCase(dot, ".msh")) {
      auto* mesh = new MESH_ASSET_REQUEST(url, width, height);
      mesh->AddRef();
      return mesh;
    }
    REF_HANDLE<ASSET_REQUEST> request = AssetRequestStart(ResolveAgainstPage(url), this, OwnerPort(), width, height);
    if (!request) return nullptr;
    // The local handle drops its own reference on return, so the raw pointer needs the extra one
    // to stay valid.
    ASSET_REQUEST* raw = request.Get();
    raw->AddRef();  // the page's reference, dropped by ReleaseResource
    return raw;
  } catch (const std::exception&) {
    return nullptr;
  }
}

int HtmlHost::ResourceWidth(void* handle) { return handle ? Request(handle)->GetWidth() : 0; }
int HtmlHost::ResourceHeight(void* handle) { return handle ? Request(handle)->GetHeight() : 0; }

void HtmlHost::ReleaseResource(void* handle) {
  if (handle) REF_COUNTED::ReleaseAndDelete(Request(handle));
}

void HtmlHost::DrawResource(void* handle, intptr_t, const char*, int x, int y, int width, int height, int border,
                            int flags) {
  ASSET_REQUEST* request = Request(handle);
  // A failed request draws nothing, not even its border.
  if (request && request->GetMessage()) return;
  // The picture goes inside the border: a width of 100 with a border of 2 leaves 96, starting at x
  // + 2.
  const bool drew = request && port_ && request->Draw(port_, x + border, y + border, width - 2 * border,
                                                       height - 2 * border);
  // Without a picture to draw, as with a null handle, a sunken frame marks the place unless bit 0
  // of the flags forbids it.
  if (!drew && !(flags & 1)) DrawFrame(HTML_RECT{x, y, width, height}, 1);
  if (border > 0 && port_) {
    port_->SetForeColor(LinkColor());
    port_->FrameRect(x, y, width, height, border, border);
  }
}

bool HtmlHost::TileBackground(void* handle) {
  ASSET_REQUEST* request = Request(handle);
  // False means nothing was painted, which is also the answer while the image is still loading.
  if (!request || !port_ || !owner_ || !request->done || request->GetContentKind() != kAssetContentImage) return false;
  const int w = request->GetWidth(), h = request->GetHeight();
  // A size of zero would keep the loops below from advancing.
  if (w <= 0 || h <= 0) return false;
  const RECT frame = owner_->GetFrame();
  for (int y = frame.y; y < frame.Bottom(); y += h) {
    for (int x = frame.x; x < frame.Right(); x += w) request->Draw(port_, x, y, w, h);
  }
  return true;
}

// ---- form controls ----

void* HtmlHost::CreateControl(HTML_CONTROL* control) {
  // Builds the widget for a control and records it in widgets_ under the control's address, by
  // which the value, reset and delete calls find it again. Null means that the control has no
  // widget and no record.
  if (!owner_ || !control || !control->run) return nullptr;
  const HTML_ELEMENT* run = control->run;
  auto form = std::make_unique<FORM_WIDGET>();
  form->type = control->type;
  FONT* font = DefaultFont();
  const int h_width = font ? font->GetTextWidth("H", 1, 0) : 6;
  const int line = font ? font->GetAscent() + font->GetDescent() : 12;
  // Widgets start off screen. The negative x also means "not placed yet", which is what
  // PlaceControl tests.
  const RECT off{-1000, -1000, 0, 0};
  switch (control->type) {
    case 4:
    case 9: {
      // MAXLENGTH characters (256 without one); the box's buffer holds two more.
      const int max_length = run->GetLengthAttr(kAttrMaxLength, 256);
      // A limit of 20 gives 22 bytes. Zero or a negative limit counts as 256, and a huge one stops
      // at 4096 before the two are added.
      form->capacity = std::clamp(max_length > 0 ? max_length : 256, 1, 4096) + 2;
      form->buffer = std::make_unique<char[]>(static_cast<size_t>(form->capacity));
      const int columns = std::clamp(run->GetLengthAttr(kAttrSizeInput, 16), 1, 200);
      auto* box = new VALUE_WIDGET(owner_, GuiPlainStyle(), RECT{off.x, off.y, columns * h_width, line}, font,
                                   form->buffer.get(), form->capacity, nullptr, 0);
      form->widget = box;
      form->label = run->GetStringAttr(ATTR_VALUE, "");
      box->SetText(form->label.c_str(), -1);
      // Type 4 is the password box; it differs from type 9 only in this.
      box->SetMasked(control->type == 4);
      break;
    }
    case 11: {
      // COLS characters by ROWS lines, with the scroll bar at the field's right edge; both live
      // in one container so that placing and scrolling the control moves them together.
      const int columns = std::clamp(run->GetLengthAttr(kAttrCols, 16), 1, 200);
      const int rows = std::clamp(run->GetLengthAttr(ATTR_ROWS, 2), 1, 100);
      const int width = columns * h_width, height = rows * std::max(line, 1);
      auto* area = new CONTAINER_WIDGET(owner_, RECT{off.x, off.y, width + kTextAreaBar, height}, nullptr, 0);
      auto* bar = new SCROLL_BAR(area, GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(),
                                 RECT{width, 0, kTextAreaBar, height}, 9, 6, 1, nullptr, 0);
      // The field sits at the container's own origin and is given the bar that starts where its
      // width ends.
      form->field = new TEXT_FIELD(area, GuiPlainStyle(), RECT{0, 0, width, height}, bar, font, nullptr, 0);
      form->field->SetText(run->GetStringAttr(ATTR_VALUE, ""), -1);
      form->widget = area;
      break;
    }
    case 12: {
      const int count = OptionCount(run);
      int widest = 0;
      for (int i = 0; i < count; ++i) {
        form->options.emplace_back(run->GetStringAttr(ATTR_OPTION_TEXT + i, ""));
        const std::string& text = form->options.back();
        if (font) widest = std::max(widest, font->GetTextWidth(text.c_str(), static_cast<int>(text.size()), 0));
      }
      // A separate pass, because adding to options can move the strings and leave earlier pointers
      // dangling.
      for (const std::string& text : form->options) form->items.push_back(text.c_str());
      form->choice = new CHOICE_LIST(owner_, GuiPlainStyle(), GuiPlainStyle(), RECT{off.x, off.y, widest + 24, line + 4},
                                     font, form->items.data(), count, nullptr, 0);
      form->choice->SetSelectedIndex(DefaultOption(run, count));
      form->widget = form->choice;
      break;
    }
    case 7:
    case 8:
    case 10: {
      // The default labels stand in only when the page gives no VALUE; type 10 has none and stays
      // blank.
      form->label = run->GetStringAttr(ATTR_VALUE, control->type == 7 ? "Reset" : control->type == 8 ? "Submit" : "");
      const int w = (font ? font->GetTextWidth(form->label.c_str(), static_cast<int>(form->label.size()), 0) : 0) + 12;
      form->widget = new HtmlFormButton(owner_, RECT{off.x, off.y, w, line + 6}, this, font, form->label, false);
      break;
    }
    case 1:
    case 5: {
      const int side = control->type == 1 ? 16 : 15;
      auto* toggle = new HtmlFormButton(owner_, RECT{off.x, off.y, side, side}, this, font, "", true);
      toggle->checked = run->HasAttr(kAttrChecked, 0);
      form->widget = toggle;
      break;
    }
    case 13: {
      // Returning here drops the unfinished record before any widget exists, so there is nothing
      // to clean up.
      if (!IsHoldingArea(run->GetStringAttr(ATTR_CLASSID, nullptr))) return nullptr;
      form->label = "Corporate Holding Area";
      form->widget = new HtmlFormButton(owner_, RECT{off.x, off.y, 128 + 4, 64 + 4}, this, font, form->label, false);
      break;
    }
    default:
      // Hidden, file and image inputs have no widget.
      return nullptr;
  }
  // Read before the move, which leaves form empty.
  WIDGET* widget = form->widget;
  widgets_[control] = std::move(form);
  return widget;
}

bool HtmlHost::SizeControl(HTML_CONTROL* control, int* width, int* height) {
  if (!control || !control->handle) return false;
  // The size comes from the widget itself, so it is right even while the widget is still parked
  // off screen.
  const RECT frame = static_cast<WIDGET*>(control->handle)->GetFrame();
  *width = frame.width;
  *height = frame.height;
  return true;
}

// Answers 0 when the value was copied, the size needed when the buffer is too small, and -1 when
// the control has no value at this index.
int HtmlHost::GetControlValue(HTML_CONTROL* control, char* buffer, int size, int index) {
  auto found = widgets_.find(control);
  if (found == widgets_.end() || !control->handle) return -1;
  FORM_WIDGET& form = *found->second;
  // A checked toggle answers 0 without touching the buffer; an unchecked one answers -1, as if it
  // had no value.
  if (form.type == 1 || form.type == 5) return static_cast<HtmlFormButton*>(form.widget)->checked ? 0 : -1;
  // The remaining kinds have a single value, so a caller counting up stops at index 1.
  if (index != 0) return -1;
  if (form.type == 4 || form.type == 9) {
    const auto* box = static_cast<VALUE_WIDGET*>(form.widget);
    return CopyValue(box->GetText(), box->GetLength(), buffer, size);
  }
  if (form.type == 11 && form.field) {
    return CopyValue(form.field->GetText(), form.field->GetLength(), buffer, size);
  }
  if (form.type == 12 && form.choice) {
    // The option's VALUE is sent, or its text when it has none: an option "Two" without a VALUE
    // gives "Two". With nothing selected the value is an empty string, not -1.
    const int i = form.choice->GetSelectedIndex();
    const char* value = nullptr;
    if (i >= 0 && i < form.choice->GetCount()) {
      value = control->run->GetStringAttr(ATTR_OPTION_VALUE + i, nullptr);
      if (!value) value = control->run->GetStringAttr(ATTR_OPTION_TEXT + i, nullptr);
    }
    if (!value) value = "";
    return CopyValue(value, static_cast<int>(std::strlen(value)), buffer, size);
  }
  return -1;
}

// Puts back the state CreateControl began with, read again from the page's attributes, so what the
// user typed or chose is lost.
void HtmlHost::ResetControl(HTML_CONTROL* control) {
  auto found = widgets_.find(control);
  if (found == widgets_.end()) return;
  FORM_WIDGET& form = *found->second;
  if (form.type == 1 || form.type == 5) {
    static_cast<HtmlFormButton*>(form.widget)->checked = control->run->HasAttr(kAttrChecked, 0);
  } else if (form.type == 4 || form.type == 9) {
    static_cast<VALUE_WIDGET*>(form.widget)->SetText(control->run->GetStringAttr(ATTR_VALUE, ""), -1);
  } else if (form.type == 11 && form.field) {
    form.field->SetText(control->run->GetStringAttr(ATTR_VALUE, ""), -1);
  } else if (form.type == 12 && form.choice) {
    form.choice->SetSelectedIndex(DefaultOption(control->run, form.choice->GetCount()));
  }
  form.widget->InvalidateSelf();
}

void HtmlHost::DeleteControl(HTML_CONTROL* control) {
  auto found = widgets_.find(control);
  if (found == widgets_.end()) return;
  // The widget goes first because it may still use the buffer or the option texts, which the
  // record frees.
  delete found->second->widget;
  widgets_.erase(found);
}

void HtmlHost::PlaceControl(HTML_CONTROL* control, int x, int y) {
  auto* widget = control ? static_cast<WIDGET*>(control->handle) : nullptr;
  if (!widget || !owner_) return;
  RECT frame = widget->GetFrame();
  // Each widget is placed once per layout. After that HandleEvent moves it with the scroll bar,
  // and Update parks it at a negative x when the page is laid out again.
  if (frame.x >= 0) return;
  const RECT view = owner_->GetFrame();
  // From the port's coordinates to the view's, less the scroll: with the view at y 50 and scrolled
  // by 100, a control drawn at 400 lands at 250.
  frame.x = x - view.x;
  frame.y = y - view.y - owner_->ScrollY();
  widget->SetFrame(frame);
}

// Searches depth first: a node's own controls, then its children, then the next sibling. The
// result points into the node's list, so it is good only while the page's tree stands.
HTML_CONTROL* HtmlHost::FindControlByWidget(HTML_NODE* first, WIDGET* widget) {
  for (HTML_NODE* n = first; n; n = n->NextSibling()) {
    for (HTML_CONTROL& c : n->controls) {
      if (c.handle == widget) return &c;
    }
    if (HTML_CONTROL* c = FindControlByWidget(n->FirstChild(), widget)) return c;
  }
  return nullptr;
}

HTML_CONTROL* HtmlHost::FindCheckedRadio(HTML_NODE* first, const char* name) {
  for (HTML_NODE* n = first; n; n = n->NextSibling()) {
    for (HTML_CONTROL& c : n->controls) {
      if (c.type != 5 || !c.handle || !static_cast<HtmlFormButton*>(c.handle)->checked) continue;
      // Names are compared exactly, and a missing name counts as an empty one.
      if (std::strcmp(c.run->GetStringAttr(kAttrName, ""), name ? name : "") == 0) return &c;
    }
    if (HTML_CONTROL* c = FindCheckedRadio(n->FirstChild(), name)) return c;
  }
  return nullptr;
}

void HtmlHost::OnControlClicked(WIDGET* widget) {
  HTML_CONTROL* control = FindControlByWidget(Root(), widget);
  if (!control) return;
  // HtmlFormButton passes itself to this method, so the cast holds for those calls; another kind
  // of widget must not be passed.
  auto* button = static_cast<HtmlFormButton*>(widget);
  if (control->type == 1) {
    button->checked = !button->checked;
  } else if (control->type == 5) {
    // The checked button of the same name is cleared before this one is set, so the search cannot
    // find the new one. A click on a button already checked clears it.
    if (!button->checked) {
      if (HTML_CONTROL* other = FindCheckedRadio(Root(), control->run->GetStringAttr(kAttrName, ""))) {
        static_cast<HtmlFormButton*>(other->handle)->checked = false;
        static_cast<WIDGET*>(other->handle)->InvalidateSelf();
      }
      button->checked = true;
    } else {
      button->checked = false;
    }
  } else if ((control->type == 7 || control->type == 8) && owner_) {
    // The view does the rest, since it owns the loading. Buttons of other types are only redrawn.
    owner_->Submit(control);
  }
  // The widget must still exist here. Submit only starts a load; the new page is parsed later, in
  // Update.
  widget->InvalidateSelf();
}

// ---- the view ----

HtmlView::HtmlView(CHILD_OWNER* owner, const RECT& frame, SCROLL_BAR* scroll_bar)
    : CLIP_CONTAINER(owner, frame, nullptr, 0), host_(new HtmlHost), scroll_bar_(scroll_bar) {
  host_->SetOwner(this);
  if (scroll_bar_) {
    // Makes the bar's value events arrive in HandleEvent, which does the scrolling.
    scroll_bar_->SetListener(this);
    // An arrow steps one line of the page's body text.
    if (FONT* font = host_->DefaultFont()) scroll_bar_->SetLineStep(font->GetAscent() + font->GetDescent());
  }
}

HtmlView::~HtmlView() {
  // Comes first, so that a call from the dispatcher or the engine during the teardown finds no
  // view to update.
  host_->SetOwner(nullptr);
  if (DISPATCHER* dispatcher = KERNEL::GetDispatcher()) dispatcher->Unregister(host_.Get());
  host_->FreeTree();  // the form widgets go while the view is still whole
  host_.Reset();
  // Another view may have taken the bar over since, and its listener must stay.
  if (scroll_bar_ && scroll_bar_->GetListener() == this) scroll_bar_->SetListener(nullptr);
}

CStream* HtmlView::LoadPage(const char* url) {
  return StartLoad([&] { return host_->OpenURL(url); });
}

CStream* HtmlView::PostPage(const char* url, const std::string& body, const std::string& content_type) {
  return StartLoad([&] { return host_->PostURL(url, body, content_type); });
}

// Shared by links and posted forms. Running requests are cancelled before the new one is opened,
// since afterwards the new one would be cancelled too.
template <typename Open>
CStream* HtmlView::StartLoad(Open open) {
  try {
    AssetRequestCancelAll();
    CStream* stream = open();
    if (!stream) {
      PrintBoldMessage("NULL Stream...why?");
      return nullptr;
    }
    // Reached only on success, so after a failed start the flags and the stream still describe the
    // old page.
    parsed_ = laid_out_ = false;
    stream_ = stream;
    return stream;
  } catch (const std::exception&) {
    PrintBoldMessage("Got exception...why?");
    return nullptr;
  }
}

// Does nothing until the page request is done, then parses once and lays out. Later calls for the
// same page skip the parse but lay out again and return to the top.
void HtmlView::Update() {
  try {
    ASSET_REQUEST* page = host_->GetPageRequest();
    if ((page && !page->done) || !stream_) return;
    if (page && page->GetMessage()) {
      // A page that failed (its message is printed by the host) leaves the page shown.
      stream_ = nullptr;
      return;
    }
    if (!parsed_) {
      // Set before the attempt, so a page that fails to parse is not tried again, with its
      // message, on each call.
      parsed_ = true;
      // The page's bytes as they arrived, read from the start.
      CStreamMemory body(page ? page->data.get() : nullptr, page && page->data ? page->received : 0);
      // The memory stream ends with this block, so the parse has to read all it needs before it
      // returns.
      if (host_->Parse(page ? static_cast<CStream*>(&body) : stream_)) {
        host_->ResetTitle();
        host_->LoadResources();
        laid_out_ = true;
      } else {
        PrintBoldMessage("Parse failed...why?");
      }
    }
    if (!laid_out_) return;
    if (bar_only_for_long_pages_ && scroll_bar_) {
      FitScrollBar();
    } else {
      LayOut(frame_.width);
    }
    if (scroll_bar_) {
      // The range comes after the layout because it needs the final page height. Bar and scroll_y_
      // both go to 0, so that the next event computes a correct change.
      scroll_bar_->SetScrollRange(0, page_height_, frame_.height, true, false);
      scroll_bar_->SetScrollPos(0, true, false);
    }
    scroll_y_ = 0;
    // Parks the form widgets just outside the top left corner, so that the next drawing places
    // them anew: one of 120 by 16 goes to (-121, -17). Even a width of 0 gives a negative x.
    for (WIDGET* child = BackChild(); child; child = InFrontOf(child)) {
      const RECT f = child->GetFrame();
      child->SetFrame(RECT{-f.width - 1, -f.height - 1, f.width, f.height});
    }
    InvalidateSelf();
  } catch (const std::exception&) {
    PrintBoldMessage("Got exception...why?");
  }
}

void HtmlView::LayOut(int width) {
  // Fills in page_width_ and page_height_. The top and bottom insets can widen the standard inset
  // but not go below it.
  host_->Layout(width, &page_width_, &page_height_, kInset, kInset, std::max(top_inset_, kInset),
                std::max(bottom_inset_, kInset));
}

void HtmlView::FitScrollBar() {
  // The first layout at full width only tells whether the page is too long. If it is, a second one
  // leaves room for the bar: 400 with a bar of 16 gives 384, and its height is the one Update
  // uses.
  LayOut(full_width_);
  const bool longer = page_height_ > frame_.height;
  const int width = longer ? full_width_ - scroll_bar_->GetFrame().width : full_width_;
  if (longer) LayOut(width);
  // Frame and visibility are touched only when they change.
  if (width != frame_.width) SetFrame(RECT{frame_.x, frame_.y, width, frame_.height});
  if (scroll_bar_->IsVisible() != longer) scroll_bar_->SetVisible(longer, true);
}

void HtmlView::Draw(DRAW_PORT* port, RECT rect) {
  // Only the part of the view inside the area to redraw is painted.
  const RECT visible = IntersectRect(frame_, rect);
  if (visible.IsEmpty()) return;
  const RECT saved_clip = port->GetClip();
  const POINT origin = port->GetOrigin();
  port->IntersectClip(visible);
  // Shifts the drawing by the scroll, so the engine can draw at unscrolled page positions.
  port->SetOrigin(origin.x - scroll_x_, origin.y - scroll_y_);
  host_->SetDrawPort(port);
  if (host_->LaidOut()) {
    // The rectangle tells the engine which part of the page shows: scrolled by 100, with the frame
    // at y 50 and the visible part from 60, it starts at 110.
    host_->Render(frame_.x, frame_.y,
                  HTML_RECT{scroll_x_ + visible.x - frame_.x, scroll_y_ + visible.y - frame_.y, visible.width,
                            visible.height},
                  HTML_VIEW::kRenderAll);
  }
  // The host has a port only during the rendering; outside it the drawing methods do nothing.
  host_->SetDrawPort(nullptr);
  port->SetOrigin(origin.x, origin.y);
  // The page's form controls scroll with it: those scrolled out of the view are not drawn over
  // what lies beside it (and take no clicks there, as the clipping container's hit test says).
  port->SetClip(saved_clip);
  port->IntersectClip(frame_);
  DrawChildren(port, rect);
  port->SetClip(saved_clip);
}

// Answers 1 for a link and 2 for a control, and 0 while no page is laid out. The outputs are
// cleared first, so callers may test them after any answer.
int HtmlView::HitAt(const WIDGET_EVENT* event, const char** url, HTML_CONTROL** control) {
  *url = nullptr;
  *control = nullptr;
  if (!host_->LaidOut()) return 0;
  // The same shift from view to page as in Draw; the two must agree or clicks miss what is seen.
  return host_->HitTest(scroll_x_ + event->x - frame_.x, scroll_y_ + event->y - frame_.y, url, control);
}

void HtmlView::OnLBTD(WIDGET_EVENT* event) {
  const char* url = nullptr;
  HTML_CONTROL* control = nullptr;
  const int hit = HitAt(event, &url, &control);
  if (hit == 1 && url) {
    char resolved[512];
    const std::string target = url;  // the engine's buffer changes on the next page
    // LoadPage resolves the result once more, against the URL the page was loaded from.
    if (const char* r = host_->ResolveURL(target.c_str(), resolved, sizeof resolved)) LoadPage(r);
  } else if (hit == 2 && control && (control->type == 6 || control->type == 7 || control->type == 8)) {
    Submit(control);
  }
}

// Asks the engine for the form's URL and data, then loads the answer as a new page. No URL means
// there is nothing to send.
void HtmlView::Submit(HTML_CONTROL* control) {
  const char* url = host_->Submit(control, 0);
  if (!url) return;
  // URL and body are copied into members at once, since the engine's own strings may change with
  // its next calls.
  submitted_url_ = url;
  const char* body = host_->GetPostData();
  submitted_body_ = body ? body : "";
  // The answer is loaded as a link's page is: the URL through the engine's resolution, then
  // against the page's own URL.
  char resolved[512];
  const char* target = host_->ResolveURL(submitted_url_.c_str(), resolved, sizeof resolved);
  if (!target) return;
  // Only a post carries the body separately; for the other method the URL is all that is used.
  if (host_->FormMethod() == HTML_VIEW::kMethodPost) {
    PostPage(target, submitted_body_, host_->PostContentType());
  } else {
    LoadPage(target);
  }
}

void HtmlView::OnMOVE(WIDGET_EVENT* event) {
  const char* url = nullptr;
  HTML_CONTROL* control = nullptr;
  const int hit = HitAt(event, &url, &control);
  const std::string link = hit == 1 && url ? url : "";
  // The cursor is set only when the link under the pointer changes, not on each move. An empty
  // string stands for no link.
  if (link != link_) {
    link_ = link;
    SetCursorMode(link.empty() ? 4 : 3);
  }
}

void HtmlView::OnLEAV(WIDGET_EVENT*) {
  // Forgetting the link makes a return to the same one count as a change, so its cursor is set
  // again.
  link_.clear();
  SetCursorMode(4);
}

int32_t HtmlView::HandleEvent(WIDGET_EVENT* event) {
  if (event && event->code == kEventVAL0 && scroll_bar_ && event->source == scroll_bar_) {
    const int position = static_cast<int>(event->value);
    // Scrolling from 30 to 50 gives -20, so the widgets move up by 20. Their x is left alone, so
    // one still parked stays marked as not placed.
    const int change = scroll_y_ - position;
    if (change != 0) {
      for (WIDGET* child = BackChild(); child; child = InFrontOf(child)) {
        const RECT f = child->GetFrame();
        child->SetFrame(RECT{f.x, f.y + change, f.width, f.height});
      }
      // Stored so that later drawing, hit tests and placements use the new position.
      scroll_y_ = position;
      InvalidateSelf();
    }
    // The bar's event is taken even when the position is the same; other events go to the base
    // class.
    return 1;
  }
  return CLIP_CONTAINER::HandleEvent(event);
}
