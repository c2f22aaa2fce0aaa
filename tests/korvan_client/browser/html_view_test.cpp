// The in-game browser end to end: an HtmlView loads pages and a picture from python's
// http.server on loopback through the asset requests, lays the page out again when the
// picture's size arrives, draws it with the real fonts on a real surface, shows the hand cursor
// over links, follows a click on a link, scrolls its form widgets and submits its form.
#include "korvan_client/browser/html_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
#include "korvan_client/ui/user_interface.h"
#include "platform/surface.h"
#include "shared_imagereader/image_fixture.h"
#include "shared_kernel/kernel.h"
#include "support/dispatcher_pump.h"
#include "support/html_corpus.h"
#include "support/peer_process.h"

namespace {

const std::string kPython = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
const std::string kPeerScript =
    (std::filesystem::path(KORVAN_FIXTURES_DIR).parent_path() / "peer" / "http_peer.py").string();

class HttpServer : public test_support::PeerProcess {
 public:
  explicit HttpServer(const std::string& dir) : PeerProcess({kPython, kPeerScript, "serve", dir}) {
    const std::string line = Started() ? ReadLine() : std::string();
    if (line.rfind("PORT ", 0) == 0) port = std::atoi(line.c_str() + 5);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  int port = 0;
};

constexpr int kWidth = 400, kHeight = 300;

class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KERNEL::Init();
    GuiSetScreenScale(1.0, 1.0);
    saved_surface_ = GuiScreenPixelMap().GetSurface();
    saved_cursor_ = GetCursorMode();
    screen_ = std::make_shared<platform::Surface>(kWidth, kHeight, platform::kRgb565);
    GuiScreenPixelMap().SetDDSurface(screen_.get());
    port_.reset(static_cast<CRendererDrawPort*>(GuiScreenPixelMap().NewDrawPort(RECT{0, 0, kWidth, kHeight})));
    pump_ = std::make_unique<test_support::DispatcherPump>(*KERNEL::GetDispatcher());
    dir_ = (std::filesystem::temp_directory_path() / ("korvan_browser_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir_);
    root_ = std::make_unique<CONTAINER_WIDGET>(nullptr, RECT{0, 0, kWidth, kHeight}, nullptr, 0);
    bar_ = new SCROLL_BAR(root_.get(), GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(), GuiPlainStyle(),
                          RECT{kWidth - 10, 0, 10, kHeight}, 9, 6, 1, nullptr, 0);
    view_ = new HtmlView(root_.get(), RECT{10, 20, 300, 200}, bar_);
  }
  void TearDown() override {
    delete view_;
    delete bar_;
    root_.reset();
    CStreamHTTPConnection::Shutdown();
    pump_->Passes(3);
    pump_.reset();
    port_.reset();
    // The screen surface, the pointer and the kernel start go back as they were, so the tests
    // that run later in the same process see none of this test's state.
    if (saved_surface_) GuiScreenPixelMap().SetDDSurface(saved_surface_);
    SetCursorMode(saved_cursor_);
    KERNEL::Release();
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  uint32_t Pixel(int x, int y) { return screen_->pixel(x, y); }
  // With KORVAN_HTML_SCREENSHOT naming a file, the screen is written there (PPM) for review.
  void Screenshot() {
    const char* path = std::getenv("KORVAN_HTML_SCREENSHOT");
    if (!path) return;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t p = Pixel(x, y);
        const char rgb[3] = {static_cast<char>((p >> 11) << 3), static_cast<char>(((p >> 5) & 63) << 2),
                             static_cast<char>((p & 31) << 3)};
        out.write(rgb, 3);
      }
    }
  }
  void Paint() {
    port_->SetForeColor(0x000000);
    port_->FillRect(0, 0, kWidth, kHeight);
    view_->Draw(port_.get(), RECT{0, 0, kWidth, kHeight});
  }
  // Rgb565 of a colour.
  static uint32_t Rgb565(uint32_t rgb) {
    return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F);
  }
  WIDGET_EVENT At(int x, int y) {
    WIDGET_EVENT e;
    e.x = x;
    e.y = y;
    return e;
  }
  bool Loaded(const std::string& url) {
    return pump_->Until([&] {
      ASSET_REQUEST* page = view_->Host()->GetPageRequest();
      return page && page->GetUrl() == url && view_->IsLaidOut();
    });
  }

  platform::Surface* saved_surface_ = nullptr;
  int saved_cursor_ = 0;
  std::shared_ptr<platform::Surface> screen_;
  std::unique_ptr<CRendererDrawPort> port_;
  std::unique_ptr<test_support::DispatcherPump> pump_;
  std::string dir_;
  std::unique_ptr<CONTAINER_WIDGET> root_;
  SCROLL_BAR* bar_ = nullptr;
  HtmlView* view_ = nullptr;
};

// Every control record of a tree, in document order.
std::vector<HTML_CONTROL*> Controls(HTML_NODE* node) {
  std::vector<HTML_CONTROL*> out;
  for (; node; node = node->NextSibling()) {
    for (HTML_CONTROL& c : node->controls) out.push_back(&c);
    for (HTML_CONTROL* c : Controls(node->FirstChild())) out.push_back(c);
  }
  return out;
}

// The first text block whose text begins with `text`.
HTML_NODE* Block(HTML_NODE* node, const std::string& text) {
  for (; node; node = node->NextSibling()) {
    if (node->IsText() && std::string(node->TextOrEmpty()).rfind(text, 0) == 0) return node;
    if (HTML_NODE* found = Block(node->FirstChild(), text)) return found;
  }
  return nullptr;
}

TEST_F(HtmlViewTest, LoadsLaysOutDrawsFollowsLinksScrollsAndSubmits) {
  image_test::BmpLayout bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bits = 24;
  bmp.rows = {0, 0, 255, 0, 0, 255, 0, 0};  // red, red, row padding
  image_test::WriteFileBytes(dir_ + "/pic.bmp", bmp.Build());
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "<P>line " + std::to_string(i) + "\n";
  Write("first.html",
        "<TITLE>First</TITLE><BODY BGCOLOR=#ffffff><P><A HREF=second.html>Go on</A>"
        "<P><IMG SRC=pic.bmp>plain words<IMG SRC=ship.MSH WIDTH=64 HEIGHT=48><FORM ACTION=search.cgi><INPUT NAME=q VALUE=\"a b\">"
        "<INPUT TYPE=submit NAME=s VALUE=Go></FORM>" +
            filler);
  Write("second.html", "<BODY BGCOLOR=#00ff00><P>The second page");
  HttpServer server(dir_);
  ASSERT_GT(server.port, 0);

  ASSERT_NE(view_->LoadPage(server.Url("/first.html").c_str()), nullptr);
  ASSERT_TRUE(Loaded(server.Url("/first.html")));
  // The picture arrives after the page: its size reaches the run, and the page is laid out again
  // from the same tree (parsed once).
  HTML_NODE* const root = view_->Host()->Root();
  ASSERT_TRUE(pump_->Until([&] {
    for (HTML_RESOURCE* r = view_->Host()->Resources(); r; r = r->next) {
      if (r->run && r->url && std::string(r->url) == "pic.bmp" && r->run->GetStringAttr(80, nullptr)) return true;
    }
    return false;
  }));
  pump_->Passes(3);
  EXPECT_EQ(view_->Host()->Root(), root);
  // A picture named .MSH (in any case) is a 3D mesh view of the IMG's size.
  bool mesh = false;
  for (HTML_RESOURCE* r = view_->Host()->Resources(); r; r = r->next) {
    if (auto* view = dynamic_cast<MESH_ASSET_REQUEST*>(static_cast<ASSET_REQUEST*>(r->handle))) {
      mesh = view->GetWidth() == 64 && view->GetHeight() == 48;
    }
  }
  EXPECT_TRUE(mesh);
  const HTML_NODE* words = Block(root, "plain");
  ASSERT_NE(words, nullptr);
  ASSERT_FALSE(words->lines.empty());
  // The line holds the 2-pixel picture, its spaces of 2 and the words.
  EXPECT_GT(words->lines[0].width, 2 + 2 + 2);
  EXPECT_GT(view_->PageHeight(), view_->GetFrame().height);

  Paint();
  Screenshot();
  // The page's white background fills the view and nothing outside it.
  EXPECT_EQ(Pixel(10 + 299, 20 + 199), Rgb565(0xFFFFFF));
  EXPECT_EQ(Pixel(5, 5), 0u);
  // The link text is drawn in the link colour somewhere on the first line.
  const HTML_NODE* link = Block(root, "Go on");
  ASSERT_NE(link, nullptr);
  int blue = 0, red = 0;
  for (int y = 20 + link->y; y < 20 + link->y + link->height; ++y) {
    for (int x = 10; x < 310; ++x) blue += Pixel(x, y) == Rgb565(0x0000FF);
  }
  for (int y = 20 + words->y; y < 20 + words->y + words->height; ++y) {
    for (int x = 10; x < 310; ++x) red += Pixel(x, y) == Rgb565(0xFF0000);
  }
  EXPECT_GT(blue, 10);
  EXPECT_EQ(red, 2);  // the picture, at its own size

  // The hand over the link, the arrow elsewhere and on leaving.
  WIDGET_EVENT over = At(10 + link->x + 8, 20 + link->y + link->height / 2);
  view_->OnMOVE(&over);
  EXPECT_EQ(GetCursorMode(), 3);
  WIDGET_EVENT off = At(10 + 250, 20 + words->y + 2);
  view_->OnMOVE(&off);
  EXPECT_EQ(GetCursorMode(), 4);
  view_->OnMOVE(&over);
  view_->OnLEAV(&over);
  EXPECT_EQ(GetCursorMode(), 4);

  // The form widgets: placed by the render, moved by the scroll bar with the page.
  HTML_CONTROL* field = nullptr;
  HTML_CONTROL* submit = nullptr;
  std::vector<HTML_CONTROL*> controls;
  std::function<void(HTML_NODE*)> collect = [&](HTML_NODE* n) {
    for (; n; n = n->NextSibling()) {
      for (HTML_CONTROL& c : n->controls) controls.push_back(&c);
      collect(n->FirstChild());
    }
  };
  collect(root);
  for (HTML_CONTROL* c : controls) {
    if (c->type == 9) field = c;
    if (c->type == 8) submit = c;
  }
  ASSERT_TRUE(field && submit && field->handle && submit->handle);
  auto* field_widget = static_cast<WIDGET*>(field->handle);
  const RECT placed = field_widget->GetFrame();
  EXPECT_GE(placed.x, 0);
  EXPECT_GE(placed.y, 0);
  bar_->SetScrollPos(30, false, true);
  EXPECT_EQ(view_->ScrollY(), 30);
  EXPECT_EQ(field_widget->GetFrame().y, placed.y - 30);

  // The submit button builds the query from the field's text.
  view_->Host()->OnControlClicked(static_cast<WIDGET*>(submit->handle));
  EXPECT_EQ(view_->SubmittedUrl(), "search.cgi?q=a+b;s=Go");
  bar_->SetScrollPos(0, false, true);

  // A link whose page is missing keeps the page shown.
  Write("broken.html", "");
  std::filesystem::remove(dir_ + "/broken.html");
  view_->LoadPage(server.Url("/broken.html").c_str());
  ASSERT_TRUE(pump_->Until([&] { return view_->Host()->GetPageRequest()->done; }));
  pump_->Passes(3);
  EXPECT_EQ(view_->Host()->Root(), root);
  EXPECT_TRUE(view_->Host()->LaidOut());

  // A click on the link loads the next page.
  WIDGET_EVENT click = At(10 + link->x + 8, 20 + link->y + link->height / 2);
  view_->OnLBTD(&click);
  ASSERT_TRUE(Loaded(server.Url("/second.html")));
  EXPECT_NE(Block(view_->Host()->Root(), "The second"), nullptr);
  Paint();
  EXPECT_EQ(Pixel(10 + 150, 20 + 150), Rgb565(0x00FF00));
  // The old page's form widgets went with its tree.
  EXPECT_EQ(view_->FrontChild(), nullptr);
}

// A form field scrolled up out of the view is neither drawn above it nor takes clicks there: the
// page's controls are clipped to the view as the page is.
TEST_F(HtmlViewTest, AFieldScrolledOutOfTheViewIsNotDrawnOrHitOutsideIt) {
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "<P>line " + std::to_string(i) + "\n";
  Write("form.html", "<BODY BGCOLOR=#000000 TEXT=#000000><P>top<FORM ACTION=x><INPUT NAME=q VALUE=WWWWWWWW></FORM>" + filler);
  HttpServer server(dir_);
  ASSERT_GT(server.port, 0);
  ASSERT_NE(view_->LoadPage(server.Url("/form.html").c_str()), nullptr);
  ASSERT_TRUE(Loaded(server.Url("/form.html")));
  Paint();
  HTML_CONTROL* field = nullptr;
  for (HTML_CONTROL* c : Controls(view_->Host()->Root()))
    if (c->type == 9) field = c;
  ASSERT_TRUE(field && field->handle);
  auto* widget = static_cast<WIDGET*>(field->handle);
  const RECT placed = widget->GetFrame();
  ASSERT_GE(placed.y, 0);
  // The field's white letters on the black page, within the view's frame or above it.
  auto white = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 10; x < 310; ++x) n += Pixel(x, y) == Rgb565(0xFFFFFF);
    return n;
  };
  EXPECT_GT(white(20, 220), 20) << "the field is drawn in the view";
  // Scrolled so that the field stands just above the view's top (at 20).
  bar_->SetScrollPos(placed.y + placed.height + 2, false, true);
  const RECT above = widget->GetFrame();
  ASSERT_LT(above.Bottom(), 0);
  Paint();
  Screenshot();
  EXPECT_EQ(white(0, 20), 0) << "the field is drawn above the view";
  const POINT on_field{10 + above.x + above.width / 2, 20 + above.y + above.height / 2};
  EXPECT_EQ(view_->WidgetAtPoint(on_field), nullptr) << "the field takes clicks above the view";
}

// A submit button loads the form's answer into the view: a GET form's URL with its query, a POST
// form's ACTION fetched with a POST of its fields; the server's answer page replaces the form.
TEST_F(HtmlViewTest, SubmitsLoadTheFormsAnswerByGetAndByPost) {
  Write("form.html",
        "<BODY><FORM ACTION=/answer><INPUT NAME=q VALUE=\"a b\"><INPUT TYPE=submit NAME=s VALUE=Go></FORM>"
        "<FORM ACTION=post.cgi METHOD=POST><INPUT NAME=who VALUE=ann><INPUT TYPE=hidden NAME=h VALUE=\"x/y\">"
        "<INPUT TYPE=submit NAME=p VALUE=Send></FORM>");
  HttpServer server(dir_);
  ASSERT_GT(server.port, 0);
  struct Case {
    const char* what;
    const char* button;
    std::string url;       // the answer's page request
    std::string received;  // what the server read
    std::vector<std::string> shown;
  } cases[] = {
      {"GET", "s", server.Url("/answer?q=a+b;s=Go"), "FORM GET /answer q=a b;s=Go",
       {"GET /answer", "q = a b", "s = Go"}},
      {"POST", "p", server.Url("/post.cgi"), "FORM POST /post.cgi who=ann;h=x/y;p=Send",
       {"POST /post.cgi", "who = ann", "h = x/y", "p = Send"}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(view_->LoadPage(server.Url("/form.html").c_str()), nullptr) << c.what;
    ASSERT_TRUE(Loaded(server.Url("/form.html"))) << c.what;
    Paint();  // places the form's widgets
    HTML_CONTROL* button = nullptr;
    for (HTML_CONTROL* control : Controls(view_->Host()->Root())) {
      if (control->type == 8 && std::string(control->run->GetStringAttr(45, "")) == c.button) button = control;
    }
    ASSERT_TRUE(button && button->handle) << c.what;
    view_->Host()->OnControlClicked(static_cast<WIDGET*>(button->handle));
    ASSERT_TRUE(Loaded(c.url)) << c.what;
    EXPECT_EQ(server.ReadLine(), c.received) << c.what;
    for (const std::string& text : c.shown) EXPECT_NE(Block(view_->Host()->Root(), text), nullptr) << c.what << ": " << text;
    Paint();
    Screenshot();
    EXPECT_EQ(Pixel(10 + 250, 20 + 150), Rgb565(0x203060)) << c.what << ": the answer's background";
  }
}

// Whether a text block of the page holds a word that a reader would see (not the title's).
bool HasWords(const HTML_NODE* node, bool in_title = false) {
  for (; node; node = node->NextSibling()) {
    const bool title = in_title || node->tag_id == TAG_TITLE;
    if (node->IsText() && !title) {
      for (const char* c = node->TextOrEmpty(); *c; ++c) {
        if (!std::isspace(static_cast<unsigned char>(*c))) return true;
      }
    }
    if (HasWords(node->FirstChild(), title)) return true;
  }
  return false;
}

// The client's own host measuring with its fonts, counting the text it is asked to draw.
class CountingHost : public HtmlHost {
 public:
  void DrawText(const char* text, int length, int x, int y) override {
    ++drawn;
    if (draw) HtmlHost::DrawText(text, length, x, y);
  }
  int drawn = 0;
  bool draw = false;
};

// Real pages of varied makers (the documentation packages scripts/setup installs, one folder of
// the corpus a test), laid out at the help view's size (438 by 360) with the view's margins:
// every page with words lays out to a page that is not empty and draws text. With
// KORVAN_HTML_SCREENSHOT_DIR naming a folder, the first screen of every 40th page is written
// there (PPM) for review.
class HtmlCorpusView : public HtmlViewTest, public ::testing::WithParamInterface<std::string> {};

TEST(HtmlCorpusPages, AFewHundredPagesOfTheDocumentationPackages) {
  EXPECT_GE(html_corpus::Pages().size(), 300u) << "scripts/setup installs the documentation packages";
}

TEST_P(HtmlCorpusView, PagesWithWordsLayOutAndDrawTextAtTheHelpViewsSize) {
  constexpr int kHelpWidth = 438, kHelpHeight = 360;
  const auto pages = html_corpus::Pages(GetParam());
  ASSERT_FALSE(pages.empty()) << GetParam() << ": scripts/setup installs the documentation packages";
  const char* shots = std::getenv("KORVAN_HTML_SCREENSHOT_DIR");
  auto* help = new HtmlView(root_.get(), RECT{0, 0, kHelpWidth, kHelpHeight}, nullptr);
  size_t with_words = 0, empty = 0, silent = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string page = html_corpus::Read(pages[i]);
    REF_HANDLE<CountingHost> host(new CountingHost);
    host->SetOwner(help);
    CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
    ASSERT_TRUE(host->Parse(&stream)) << pages[i];
    if (!HasWords(host->Root())) {
      host->FreeTree();
      continue;
    }
    ++with_words;
    int width = 0, height = 0;
    ASSERT_TRUE(host->Layout(kHelpWidth, &width, &height, HtmlView::kInset, HtmlView::kInset, HtmlView::kInset,
                             HtmlView::kInset))
        << pages[i];
    if (width <= 0 || height <= 0) {
      ++empty;
      ADD_FAILURE() << pages[i] << " lays out empty: " << width << "x" << height;
    }
    host->draw = shots && i % 40 == 0;
    host->SetDrawPort(port_.get());
    if (host->draw) {
      port_->SetForeColor(0x000000);
      port_->FillRect(0, 0, kWidth, kHeight);
    }
    host->Render(0, 0, HTML_RECT{0, 0, kHelpWidth, std::max(height, 1)}, HTML_VIEW::kRenderAll);
    host->SetDrawPort(nullptr);
    if (host->drawn == 0) {
      ++silent;
      ADD_FAILURE() << pages[i] << " draws no text";
    }
    if (host->draw) {
      const std::string name = pages[i].parent_path().filename().string() + "_" + pages[i].stem().string();
      setenv("KORVAN_HTML_SCREENSHOT", (std::string(shots) + "/" + name + ".ppm").c_str(), 1);
      Screenshot();
      unsetenv("KORVAN_HTML_SCREENSHOT");
    }
    host->FreeTree();
  }
  std::printf("corpus %s: %zu pages, %zu with words, %zu laid out empty, %zu drew no text\n", GetParam().c_str(),
              pages.size(), with_words, empty, silent);
  delete help;
}

INSTANTIATE_TEST_SUITE_P(Folders, HtmlCorpusView, ::testing::ValuesIn(html_corpus::Folders()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : std::filesystem::path(info.param).relative_path().string())
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The host's own operations on a parsed page, without a server.
TEST_F(HtmlViewTest, HostFontsFitsAndTheHoldingArea) {
  HtmlHost* host = view_->Host();
  const std::string page =
      "<H1>Title</H1><PRE>fixed</PRE><PRE><FONT SIZE=7>big</FONT></PRE><P><B>bold</B>"
      "<OBJECT CLASSID=\"KORVAN:Corporate Holding Area\"></OBJECT>"
      "<OBJECT CLASSID=\"korvan:something else\"></OBJECT>";
  CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
  ASSERT_TRUE(host->Parse(&stream));
  int w = 0, h = 0;
  ASSERT_TRUE(host->Layout(300, &w, &h, 4, 4, 4, 4));

  // The font of a block: the one the host holds after drawing only that block. H1 is the bold
  // display face at size 6 (18 points); PRE at size 3 is 11 - 2; FONT SIZE 7 in PRE is 22 - 2.
  host->SetDrawPort(port_.get());
  auto font_of = [&](const char* text) -> std::string {
    HTML_NODE* block = Block(host->Root(), text);
    if (!block) return "none";
    host->Render(0, 0, HTML_RECT{0, block->y, 300, 1}, HTML_VIEW::kRenderAll);
    return std::string(host->CurrentFont()->GetFace()) + " " + std::to_string(host->CurrentFont()->GetBaseSize()) +
           " style " + std::to_string(host->CurrentStyle());
  };
  EXPECT_EQ(font_of("Title"), "Arial Black 18 style 0");
  EXPECT_EQ(font_of("fixed"), "Arial 9 style 0");
  EXPECT_EQ(font_of("big"), "Arial 20 style 0");
  EXPECT_EQ(font_of("bold"), "Arial 11 style 1");
  host->SetDrawPort(nullptr);

  // A word wider than the room gives a negative width.
  int width = 0;
  EXPECT_EQ(host->FitText("unbreakable words", 17, 10, &width), 0);
  EXPECT_LT(width, 0);
  EXPECT_EQ(host->FitText("two words", 9, 1000, &width), 9);
  EXPECT_EQ(width, host->TextWidth("two words", 9));

  // Only the holding-area object gets a widget: a button with a 128 x 64 inner area.
  std::vector<RECT> buttons;
  int objects = 0;
  std::function<void(HTML_NODE*)> visit = [&](HTML_NODE* n) {
    for (; n; n = n->NextSibling()) {
      for (HTML_CONTROL& c : n->controls) {
        if (c.type != 13) continue;
        ++objects;
        if (c.handle) buttons.push_back(static_cast<WIDGET*>(c.handle)->GetFrame());
      }
      visit(n->FirstChild());
    }
  };
  visit(host->Root());
  EXPECT_EQ(objects, 2);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].width, 128 + 4);
  EXPECT_EQ(buttons[0].height, 64 + 4);
}

// Password boxes, text areas and choice lists: their widgets, sizes, what they submit and reset.
TEST_F(HtmlViewTest, PasswordsTextAreasAndChoiceListsAreSizedSubmittedAndReset) {
  HtmlHost* host = view_->Host();
  const std::string page =
      "<FORM ACTION=go.cgi><INPUT TYPE=password NAME=pw VALUE=secret>"
      "<TEXTAREA NAME=note COLS=10 ROWS=3>two\nlines</TEXTAREA>"
      "<SELECT NAME=ship><OPTION>Skiff<OPTION SELECTED VALUE=h>Hauler of ore<OPTION SELECTED>Barge</SELECT>"
      "<SELECT NAME=none MULTIPLE><OPTION>one<OPTION VALUE=2>two</SELECT>"
      "<INPUT TYPE=submit NAME=s VALUE=Go><INPUT TYPE=reset></FORM>";
  CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
  ASSERT_TRUE(host->Parse(&stream));
  int w = 0, h = 0;
  ASSERT_TRUE(host->Layout(300, &w, &h, 4, 4, 4, 4));
  std::vector<HTML_CONTROL*> controls = Controls(host->Root());
  ASSERT_EQ(controls.size(), 6u);
  for (HTML_CONTROL* c : controls) {
    ASSERT_NE(c->handle, nullptr) << "type " << c->type;
    const RECT frame = static_cast<WIDGET*>(c->handle)->GetFrame();
    EXPECT_EQ(c->width, frame.width) << "type " << c->type << ": laid out at the widget's size";
    EXPECT_EQ(c->height, frame.height) << "type " << c->type;
  }
  // The host's default font when the interface fonts are not loaded: Arial 9.
  ASSERT_EQ(InterfaceFonts().arial9, nullptr);
  FONT font("Arial", 9, kFontKindGdi);
  const int h_width = font.GetTextWidth("H", 1, 0);
  const int line = font.GetAscent() + font.GetDescent();

  // The password box edits the real text and shows stars.
  auto* password = static_cast<VALUE_WIDGET*>(controls[0]->handle);
  EXPECT_TRUE(password->IsMasked());
  EXPECT_STREQ(password->GetText(), "secret");
  // The text area: COLS characters of "H" by ROWS lines, and its 10-pixel scroll bar at the right.
  EXPECT_EQ(controls[1]->width, 10 * h_width + 10);
  EXPECT_EQ(controls[1]->height, 3 * line);
  // The choice lists: the widest option + 24 by the font + 4, showing the last SELECTED option.
  auto* ship = static_cast<CHOICE_LIST*>(controls[2]->handle);
  const int widest = font.GetTextWidth("Hauler of ore", 13, 0);
  EXPECT_EQ(controls[2]->width, widest + 24);
  EXPECT_EQ(controls[2]->height, line + 4);
  EXPECT_EQ(ship->GetSelectedIndex(), 2);
  EXPECT_EQ(static_cast<CHOICE_LIST*>(controls[3]->handle)->GetSelectedIndex(), 0) << "none SELECTED: the first";

  // Drawing places every widget in the view; the second drawing shows them.
  Paint();
  for (HTML_CONTROL* c : controls) EXPECT_GE(static_cast<WIDGET*>(c->handle)->GetFrame().x, 0) << "type " << c->type;
  Paint();
  Screenshot();

  // The real password goes out; the text area's text with its line ends; a MULTIPLE select
  // sends its one chosen option.
  view_->Submit(controls[4]);
  EXPECT_EQ(view_->SubmittedUrl(), "go.cgi?pw=secret;note=two%0D%0Alines;ship=Barge;none=one;s=Go");
  password->SetText("k3y", -1);
  auto* area = dynamic_cast<CONTAINER_WIDGET*>(static_cast<WIDGET*>(controls[1]->handle));
  ASSERT_NE(area, nullptr);
  TEXT_FIELD* field = nullptr;
  for (WIDGET* child = area->BackChild(); child; child = CHILD_OWNER::InFrontOf(child)) {
    if (auto* f = dynamic_cast<TEXT_FIELD*>(child)) field = f;
  }
  ASSERT_NE(field, nullptr);
  field->SetText("new", -1);
  ship->SetSelectedIndex(1);
  static_cast<CHOICE_LIST*>(controls[3]->handle)->SetSelectedIndex(1);
  view_->Submit(controls[4]);
  EXPECT_EQ(view_->SubmittedUrl(), "go.cgi?pw=k3y;note=new;ship=h;none=2;s=Go");

  // A reset brings back VALUE, the text area's own text and the SELECTED options.
  view_->Host()->OnControlClicked(static_cast<WIDGET*>(controls[5]->handle));
  view_->Submit(controls[4]);
  EXPECT_EQ(view_->SubmittedUrl(), "go.cgi?pw=secret;note=two%0D%0Alines;ship=Barge;none=one;s=Go");
}

// A view whose bar shows only for long pages: a page that fits keeps the view's whole width and
// no bar; a longer one gives up the bar's width beside it, and the bar's range is the page's
// height; the next page that fits takes the width back and hides the bar.
TEST_F(HtmlViewTest, ABarShownOnlyForLongPagesComesWithALongPageAndGoesWithAShortOne) {
  std::string lines;
  for (int i = 0; i < 60; ++i) lines += "<P>line " + std::to_string(i) + "\n";
  Write("short.html", "<BODY><P>A page that fits");
  Write("long.html", "<BODY>" + lines);
  HttpServer server(dir_);
  ASSERT_GT(server.port, 0);
  bar_->SetVisible(false, false);
  view_->ShowScrollBarOnlyForLongPages();
  const int whole = view_->GetFrame().width;
  struct STEP {
    const char* page;
    bool longer;
  };
  for (const STEP& step : {STEP{"/short.html", false}, STEP{"/long.html", true}, STEP{"/short.html", false}}) {
    view_->LoadPage(server.Url(step.page).c_str());
    ASSERT_TRUE(Loaded(server.Url(step.page))) << step.page;
    pump_->Passes(2);
    EXPECT_EQ(bar_->IsVisible(), step.longer) << step.page;
    EXPECT_EQ(view_->GetFrame().width, step.longer ? whole - bar_->GetFrame().width : whole) << step.page;
    EXPECT_EQ(view_->PageHeight() > view_->GetFrame().height, step.longer) << step.page;
    if (step.longer) EXPECT_EQ(bar_->GetMaximum(), view_->PageHeight());
  }
}

// Every help and inventory page the game ships, as the inventory view shows it (its frame and the
// room above the first line that the mode panel takes), the pages their links lead to among them:
// each page either fits, or gets the bar, whose range reaches the page's last line.
TEST_F(HtmlViewTest, EveryShippedHelpAndInventoryPageReadsToItsEndInTheInventoryView) {
  const std::filesystem::path html = std::filesystem::path(KORVAN_GAME_DIR) / "html";
  HttpServer server(html.string());
  ASSERT_GT(server.port, 0);
  delete view_;
  view_ = new HtmlView(root_.get(), RECT{0, 0, 447, 332}, bar_);
  view_->SetInsets(33, HtmlView::kInset);
  bar_->SetVisible(false, false);
  view_->ShowScrollBarOnlyForLongPages();
  int pages = 0, longer = 0;
  for (const char* folder : {"inventory", "corpnet"}) {
    for (const auto& entry : std::filesystem::directory_iterator(html / folder)) {
      if (entry.path().extension() != ".html") continue;
      const std::string url = server.Url("/" + std::string(folder) + "/" + entry.path().filename().string());
      view_->LoadPage(url.c_str());
      ASSERT_TRUE(Loaded(url)) << url;
      pump_->Passes(2);
      ++pages;
      if (bar_->IsVisible()) {
        ++longer;
        EXPECT_EQ(view_->GetFrame().width, 447 - bar_->GetFrame().width) << url;
        EXPECT_EQ(bar_->GetMaximum(), view_->PageHeight()) << url;
      } else {
        EXPECT_LE(view_->PageHeight(), view_->GetFrame().height) << url << " is cut without a bar";
      }
    }
  }
  EXPECT_GE(pages, 20);
  EXPECT_GE(longer, 1) << "the help index is longer than the view";
}

}  // namespace
