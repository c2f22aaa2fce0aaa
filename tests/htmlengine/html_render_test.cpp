// Rendering, hit testing, forms and resource loading of the engine, through a host that records
// every drawing call and keeps the values of its form controls (fixed-width metrics, fixed_host.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixed_host.h"
#include "html_tree_dump.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"
#include "support/html_corpus.h"

namespace {

using html_test::FixedHost;
using html_test::Parse;

struct Drawn {
  std::string text;
  int x, y;
};

struct Image {
  std::string url;
  std::string alt;
  int x, y, width, height, border, flags;
};

class RenderHost : public FixedHost {
 public:
  void DrawText(const char* text, int length, int x, int y) override { texts.push_back({std::string(text, length), x, y}); }
  void FillRect(const HTML_RECT& r, uint32_t colour) override {
    fills.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                    std::to_string(r.height) + " #" + std::to_string(colour));
  }
  void DrawFrame(const HTML_RECT& r, int style) override {
    frames.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                     std::to_string(r.height) + " s" + std::to_string(style));
  }
  void DrawBullet(int kind, int x, int y) override { bullets.push_back({std::to_string(kind), x, y}); }
  void SetTitle(const char* text) override { titles.push_back(text); }
  void DrawResource(void* handle, intptr_t, const char* alt, int x, int y, int width, int height, int border,
                    int flags) override {
    images.push_back({handle ? static_cast<const char*>(handle) : "", alt ? alt : "", x, y, width, height, border, flags});
  }
  void* LoadResource(const char* url, int width, int height, intptr_t*) override {
    requested.push_back(std::string(url) + " " + std::to_string(width) + "x" + std::to_string(height));
    urls.emplace_back(url);
    return const_cast<char*>(urls.back().c_str());
  }
  int ResourceWidth(void*) override { return known_width; }
  int ResourceHeight(void*) override { return known_height; }
  void PlaceControl(HTML_CONTROL* control, int x, int y) override {
    placed.push_back({control->run->GetStringAttr(45, "?"), x, y});
  }

  // Form values: text controls hold text, check boxes a checked flag.
  void* CreateControl(HTML_CONTROL* control) override {
    values[control] = control->run->GetStringAttr(ATTR_VALUE, "");
    checked[control] = control->run->HasAttr(17, 0);
    return this;
  }
  int GetControlValue(HTML_CONTROL* control, char* buffer, int size, int index) override {
    if (!control->handle || index != 0) return -1;
    if (control->type == 1 || control->type == 5) return checked[control] ? 0 : -1;
    const std::string& text = values[control];
    if (static_cast<int>(text.size()) >= size) return static_cast<int>(text.size()) + 1;
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return 0;
  }
  void ResetControl(HTML_CONTROL* control) override { resets.push_back(control->run->GetStringAttr(45, "?")); }

  HTML_CONTROL* Control(const char* name) {
    for (auto& [control, value] : values) {
      if (std::string(control->run->GetStringAttr(45, "")) == name) return control;
    }
    return nullptr;
  }
  HTML_CONTROL* FindControl(HTML_NODE* node, const char* name) {
    for (; node; node = node->NextSibling()) {
      for (HTML_CONTROL& c : node->controls) {
        if (std::string(c.run->GetStringAttr(45, "")) == name) return &c;
      }
      if (HTML_CONTROL* c = FindControl(node->FirstChild(), name)) return c;
    }
    return nullptr;
  }
  void Clear() {
    texts.clear(), fills.clear(), frames.clear(), bullets.clear(), images.clear(), placed.clear(), titles.clear();
  }
  std::string Texts() const {
    std::string out;
    for (const Drawn& d : texts) out += (out.empty() ? "" : "|") + d.text;
    return out;
  }

  std::vector<Drawn> texts, bullets, placed;
  std::vector<std::string> fills, frames, titles, requested, resets;
  std::vector<Image> images;
  std::vector<std::string> urls = std::vector<std::string>(0);
  std::map<HTML_CONTROL*, std::string> values;
  std::map<HTML_CONTROL*, bool> checked;
  int known_width = 0, known_height = 0;
};

HTML_RECT Screen(int height = 1000) { return HTML_RECT{0, 0, 400, height}; }

TEST(HtmlRender, DrawsTextLinesBackgroundAndDefaultColours) {
  RenderHost host;
  host.urls.reserve(16);
  Parse(host, "<TITLE>Help</TITLE><P>one two three<P><A HREF=next.html>link</A> after<HR NOSHADE>");
  ASSERT_TRUE(host.Lay(100));
  ASSERT_TRUE(host.Render(10, 20, Screen(), HTML_VIEW::kRenderAll));
  // Black on white, links blue: the page background fills the visible rectangle moved by the
  // origin; 0xFFFFFF = 16777215.
  EXPECT_EQ(host.fills, std::vector<std::string>{"10,20 400x1000 #16777215"});
  EXPECT_EQ(host.TextColor(), 0x000000u);
  EXPECT_EQ(host.LinkColor(), 0x0000FFu);
  EXPECT_EQ(host.titles, std::vector<std::string>{"Help"});
  // "one two three" is 78 pixels: in 100 it stays one line at the origin; the baseline is the
  // line top + ascent 8. The second paragraph is 8 + 11 lower; "link" and " after" are drawn
  // apart at x 10 and 10 + 24.
  EXPECT_EQ(host.Texts(), "one two three|link| after");
  ASSERT_EQ(host.texts.size(), 3u);
  EXPECT_EQ(host.texts[0].x, 10);
  EXPECT_EQ(host.texts[0].y, 20 + 8);
  EXPECT_EQ(host.texts[1].y, 20 + 11 + 8 + 8);
  EXPECT_EQ(host.texts[2].x, 10 + 24);
  // The rule: 90% of 100 centred, 3 high, outlined (NOSHADE).
  ASSERT_EQ(host.frames.size(), 1u);
  EXPECT_EQ(host.frames[0].substr(host.frames[0].find(' ')), " 90x3 s3");
  EXPECT_EQ(host.logs.back(), "== STARTING RENDERING ==\n");

  // Body colours replace the defaults; a page without a title sends the base URL once.
  RenderHost coloured;
  Parse(coloured, "<BODY BGCOLOR=#102030 TEXT=red LINK=#00ff00><P>x");
  ASSERT_TRUE(coloured.Lay(100));
  coloured.BaseUrl().Assign("file://html/help/index.html");
  coloured.Render(0, 0, Screen(50), HTML_VIEW::kRenderAll);
  coloured.Render(0, 0, Screen(50), HTML_VIEW::kRenderAll);
  EXPECT_EQ(coloured.fills, (std::vector<std::string>{"0,0 400x50 #1056816", "0,0 400x50 #1056816"}));
  EXPECT_EQ(coloured.TextColor(), 0xFF0000u);
  EXPECT_EQ(coloured.LinkColor(), 0x00FF00u);
  EXPECT_EQ(coloured.titles, std::vector<std::string>{"file://html/help/index.html"});
}

TEST(HtmlRender, WrappedLinesListMarkersAndTheVisibleRectangle) {
  RenderHost host;
  Parse(host, "<UL><LI>aa bb cc</UL><OL START=3><LI>x<LI>y</OL><P>far<P>below");
  ASSERT_TRUE(host.Lay(70));
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  // The item's text starts 32 (list) + 12 (marker) in; "aa bb cc" (48) does not fit the 70 - 44
  // left and breaks into words, each line ending within the page's width (laid out in 70 - 32,
  // "aa bb " ran 4 pixels past it).
  ASSERT_GE(host.texts.size(), 3u);
  EXPECT_EQ(host.texts[0].text, "aa ");
  EXPECT_EQ(host.texts[0].x, 32 + 12);
  EXPECT_EQ(host.texts[1].text, "bb ");
  EXPECT_EQ(host.texts[1].y, host.texts[0].y + 11);
  EXPECT_EQ(host.texts[2].text, "cc");
  for (int i = 0; i < 3; ++i) {
    const std::string& t = host.texts[static_cast<size_t>(i)].text;
    EXPECT_LE(host.texts[static_cast<size_t>(i)].x + static_cast<int>(t.find_last_not_of(' ') + 1) * FixedHost::kChar, 70)
        << t;
  }
  // A disc at (marker x - 12, baseline - 8); ordered markers end at the marker x.
  ASSERT_EQ(host.bullets.size(), 1u);
  EXPECT_EQ(host.bullets[0].x, 32);
  EXPECT_EQ(host.bullets[0].y, host.texts[0].y - 8);
  EXPECT_NE(host.Texts().find("3. |x|4. |y"), std::string::npos);

  // Nothing wholly below the visible rectangle is drawn.
  host.Clear();
  host.Render(0, 0, HTML_RECT{0, 0, 400, 30}, HTML_VIEW::kRenderAll);
  EXPECT_EQ(host.Texts().find("below"), std::string::npos);
  EXPECT_NE(host.Texts().find("aa |bb "), std::string::npos);
}

// An emptied page (a help or inventory view left) keeps nothing of its layout: nothing is drawn
// or hit until a new page is laid out.
TEST(HtmlRender, AnEmptiedPageIsNeitherLaidOutNorDrawnNorHit) {
  RenderHost host;
  Parse(host, "<P><A HREF=a.html>link</A>");
  ASSERT_TRUE(host.Lay(300));
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  ASSERT_FALSE(host.texts.empty());
  const Drawn link = host.texts[0];
  const char* url = nullptr;
  HTML_CONTROL* control = nullptr;
  ASSERT_EQ(host.HitTest(link.x + 2, link.y - 1, &url, &control), 1);
  host.HTML_VIEW::Clear();
  EXPECT_FALSE(host.LaidOut());
  EXPECT_EQ(host.SelectedLink(), nullptr);
  host.Clear();  // the recorded drawing
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  EXPECT_EQ(host.Texts(), "");
  EXPECT_EQ(host.HitTest(link.x + 2, link.y - 1, &url, &control), 0);
}

TEST(HtmlRender, ModeOneRedrawsOnlyTheBlocksOfTheTwoLinks) {
  RenderHost host;
  Parse(host, "<P>intro<P><A HREF=a.html>first</A><P>middle<P><A HREF=b.html>second</A><P>end");
  ASSERT_TRUE(host.Lay(300));
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  const Drawn first = host.texts[1], second = host.texts[3];
  const char* url = nullptr;
  HTML_CONTROL* control = nullptr;
  // The hit rectangle of a text is its width and the font's height above the baseline.
  ASSERT_EQ(host.HitTest(first.x + 2, first.y - 1, &url, &control), 1);
  EXPECT_STREQ(url, "a.html");
  EXPECT_EQ(host.HitTest(first.x + 2, first.y + 3, &url, &control), 0);  // below the descent
  ASSERT_EQ(host.HitTest(first.x + 2, first.y - 1, &url, &control), 1);
  ASSERT_EQ(host.HitTest(second.x + 30, second.y, &url, &control), 1);
  EXPECT_STREQ(url, "b.html");
  host.Clear();
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderLinks | HTML_VIEW::kRenderKeepSelection);
  EXPECT_EQ(host.Texts(), "first|second");
  EXPECT_TRUE(host.fills.empty());
  // The same link twice: nothing to redraw.
  ASSERT_EQ(host.HitTest(second.x + 30, second.y, &url, &control), 1);
  host.Clear();
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderLinks | HTML_VIEW::kRenderKeepSelection);
  EXPECT_EQ(host.Texts(), "");
  // Mode 2 unselects and redraws only that link's block.
  host.Clear();
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderUnselect);
  EXPECT_EQ(host.Texts(), "second");
  EXPECT_EQ(host.SelectedLink(), nullptr);
  // A miss clears the selection.
  EXPECT_EQ(host.HitTest(first.x + 2, first.y - 1, &url, &control), 1);
  EXPECT_EQ(host.HitTest(390, 500, &url, &control), 0);
  EXPECT_EQ(host.SelectedLink(), nullptr);
}

TEST(HtmlRender, ImagesServerAndClientImageMaps) {
  RenderHost host;
  host.urls.reserve(16);
  Parse(host,
        "<P><A HREF=map.cgi TITLE=Map><IMG SRC=m.gif ISMAP WIDTH=40 HEIGHT=30 BORDER=0></A>"
        "<IMG SRC=c.gif USEMAP=#c WIDTH=40 HEIGHT=30 BORDER=0 ALT=Zones>"
        "<MAP NAME=c><AREA SHAPE=circle COORDS=10,10,5 HREF=circle.html></MAP>");
  host.BaseUrl().Assign("file://html/help/index.html");
  host.LoadResources();
  EXPECT_EQ(host.requested, (std::vector<std::string>{"file://html/help/m.gif 40x30", "file://html/help/c.gif 40x30"}));
  ASSERT_TRUE(host.Lay(300));
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  ASSERT_EQ(host.images.size(), 2u);
  // The first image: hspace 2 in, bottom-aligned on a line whose ascent is the image's 30.
  EXPECT_EQ(host.images[0].x, 2);
  EXPECT_EQ(host.images[0].y, 0);
  EXPECT_EQ(host.images[0].url, "file://html/help/m.gif");
  EXPECT_EQ(host.images[1].alt, "Zones");
  EXPECT_EQ(host.images[1].x, 2 + 40 + 2);
  const char* url = nullptr;
  HTML_CONTROL* control = nullptr;
  ASSERT_EQ(host.HitTest(2 + 10, 0 + 5, &url, &control), 1);
  EXPECT_STREQ(url, "map.cgi?10,5");
  EXPECT_EQ(host.HitTitle(), "Map");
  // The map of the second image: (13, 14) of the image is in the circle, (14, 14) is not.
  const int mx = host.images[1].x, my = host.images[1].y;
  ASSERT_EQ(host.HitTest(mx + 13, my + 14, &url, &control), 1);
  EXPECT_STREQ(url, "circle.html");
  EXPECT_EQ(host.HitTest(mx + 14, my + 14, &url, &control), 0);
}

TEST(HtmlRender, ResourcesTakeTheSizesTheHostKnowsNowOrLater) {
  RenderHost host;
  host.urls.reserve(16);
  Parse(host, "<IMG SRC=a.gif><IMG SRC=a.gif><IMG SRC=b.gif WIDTH=5>");
  host.LoadResources();
  EXPECT_EQ(host.requested, (std::vector<std::string>{"a.gif 0x0", "b.gif 5x0"}));  // shared once
  ASSERT_TRUE(host.Lay(300));
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  ASSERT_EQ(host.images.size(), 3u);
  EXPECT_EQ(host.images[0].width, 16);  // no size yet: 16 with the defaulted flags
  EXPECT_EQ(host.images[0].flags & 6, 6);
  EXPECT_EQ(host.images[1].url, host.images[0].url);
  // The sizes arrive: the next layout gives every run its WIDTH and HEIGHT.
  host.known_width = 64;
  host.known_height = 48;
  ASSERT_TRUE(host.Lay(300));
  host.Clear();
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  ASSERT_EQ(host.images.size(), 3u);
  EXPECT_EQ(host.images[0].width, 64);
  EXPECT_EQ(host.images[1].height, 48);
  EXPECT_EQ(host.images[2].width, 5);  // the page's own width stays
  EXPECT_EQ(host.images[2].height, 48);
  EXPECT_EQ(host.images[0].flags & 6, 0);
}

TEST(HtmlForms, GetQueriesAreEncoded) {
  RenderHost host;
  Parse(host,
        "<FORM ACTION=search.cgi><INPUT NAME=q VALUE=\"a b\"><INPUT TYPE=submit NAME=s VALUE=Go>"
        "<INPUT TYPE=submit NAME=other VALUE=No></FORM>");
  EXPECT_STREQ(host.Submit(host.Control("s"), 0), "search.cgi?q=a+b;s=Go");
  EXPECT_EQ(host.FormMethod(), HTML_VIEW::kMethodGet);
  EXPECT_EQ(host.GetPostData(), nullptr);
  EXPECT_EQ(host.Submit(host.Control("s"), 1), nullptr);
  EXPECT_EQ(host.Submit(host.Control("q"), 0), nullptr);  // not a button

  struct Case {
    std::string value, encoded;
  };
  const Case cases[] = {{"x/y", "x%2Fy"}, {"l1\nl2", "l1%0D%0Al2"}, {"\xE9", "%E9"}, {"a&b=c;", "a%26b%3Dc%3B"}};
  for (const Case& c : cases) {
    host.values[host.Control("q")] = c.value;
    EXPECT_EQ(std::string(host.Submit(host.Control("s"), 0)), "search.cgi?q=" + c.encoded + ";s=Go") << c.encoded;
  }
  // Names are encoded too, so a name cannot add a pair of its own.
  RenderHost named;
  Parse(named, "<FORM ACTION=f><INPUT TYPE=hidden NAME=\"a=1;b\" VALUE=v><INPUT TYPE=submit NAME=s></FORM>");
  EXPECT_STREQ(named.Submit(named.FindControl(named.Root(), "s"), 0), "f?a%3D1%3Bb=v;s=");
}

TEST(HtmlForms, CheckboxesHiddenFieldsImageInputsAndActions) {
  RenderHost host;
  Parse(host,
        "<FORM ACTION=go.cgi><INPUT TYPE=checkbox NAME=off VALUE=1><INPUT TYPE=checkbox VALUE=2 CHECKED>"
        "<INPUT TYPE=checkbox NAME=on CHECKED><INPUT TYPE=hidden NAME=h VALUE=k>"
        "<INPUT TYPE=image NAME=pos SRC=b.gif WIDTH=20 HEIGHT=10 BORDER=0></FORM>");
  host.SetHostOptions(1);
  ASSERT_TRUE(host.Lay(300));
  host.Render(0, 0, Screen(), HTML_VIEW::kRenderAll);
  ASSERT_EQ(host.images.size(), 1u);
  const char* url = nullptr;
  HTML_CONTROL* control = nullptr;
  ASSERT_EQ(host.HitTest(host.images[0].x + 7, host.images[0].y + 3, &url, &control), 2);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->type, 6);
  EXPECT_STREQ(host.Submit(control, 0), "go.cgi?on=;h=k;pos.x=7;pos.y=3");

  // Only http, file and relative actions are submitted; a form whose METHOD is neither GET nor
  // POST hands over to the form around it.
  struct Case {
    const char* form;
    const char* result;
  };
  const Case cases[] = {
      {"<FORM ACTION=\"http://example.org/s\"><INPUT TYPE=submit NAME=s VALUE=1></FORM>", "http://example.org/s?s=1"},
      {"<FORM ACTION=\"FILE://html/x.html\"><INPUT TYPE=submit NAME=s VALUE=1></FORM>", "FILE://html/x.html?s=1"},
      {"<FORM ACTION=\"javascript:alert(1)\"><INPUT TYPE=submit NAME=s></FORM>", nullptr},
      {"<FORM ACTION=\"ftp://example.org/\"><INPUT TYPE=submit NAME=s></FORM>", nullptr},
      {"<FORM><INPUT TYPE=submit NAME=s></FORM>", nullptr},
      {"<FORM ACTION=put.cgi METHOD=PUT><INPUT TYPE=submit NAME=s VALUE=1></FORM>", nullptr},
  };
  for (const Case& c : cases) {
    RenderHost h;
    Parse(h, c.form);
    const char* got = h.Submit(h.FindControl(h.Root(), "s"), 0);
    EXPECT_EQ(got ? std::string(got) : "(none)", c.result ? c.result : "(none)") << c.form;
  }
}

TEST(HtmlForms, PostBodiesAndReset) {
  RenderHost host;
  Parse(host, "<FORM ACTION=post.cgi METHOD=POST><INPUT NAME=q VALUE=\"a b\"><INPUT TYPE=submit></FORM>");
  const long long before = std::time(nullptr);
  EXPECT_STREQ(host.Submit(host.FindControl(host.Root(), ""), 0), "post.cgi");
  const long long after = std::time(nullptr);
  ASSERT_NE(host.GetPostData(), nullptr);
  const std::string body = host.GetPostData();
  const std::string dashes(30, '-');
  ASSERT_EQ(body.compare(0, 30, dashes), 0);
  const std::string id = body.substr(30, body.find('\n') - 30);
  EXPECT_GE(std::stoll(id), before);
  EXPECT_LE(std::stoll(id), after);
  EXPECT_EQ(body, dashes + id + "\nContent-Disposition: form-data; name=q\n\na b\n" + dashes + id + "--\n");

  RenderHost empty;
  Parse(empty, "<FORM ACTION=post.cgi METHOD=POST><INPUT TYPE=submit></FORM>");
  EXPECT_STREQ(empty.Submit(empty.FindControl(empty.Root(), ""), 0), "post.cgi");
  EXPECT_STREQ(empty.GetPostData(), "");

  RenderHost reset;
  Parse(reset,
        "<FORM ACTION=x><INPUT NAME=t><P><INPUT TYPE=checkbox NAME=c><SELECT NAME=s><OPTION>1</SELECT>"
        "<INPUT TYPE=submit NAME=go><INPUT TYPE=reset NAME=r></FORM><INPUT NAME=outside>");
  EXPECT_EQ(reset.Submit(reset.FindControl(reset.Root(), "r"), 0), nullptr);
  EXPECT_EQ(reset.resets, (std::vector<std::string>{"t", "c", "s"}));
}

// Text is never drawn over a floating picture: the lines beside a float start after it (left)
// or end before it (right), also for a float that waited for the start of the next line.
TEST(HtmlRender, LinesBesideAFloatKeepClearOfIt) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i) + " ";
  struct Case {
    const char* what;
    std::string page;
    int first_x;  // where the first line beside the float starts
  } cases[] = {
      {"left, at the start of the block", "<BODY><P><IMG SRC=pic ALIGN=left WIDTH=100 HEIGHT=30>" + words, 102},
      {"right, at the start of the block", "<BODY><P><IMG SRC=pic ALIGN=right WIDTH=100 HEIGHT=30>" + words, 0},
      {"left, moved to the next line", "<BODY><P>first " + words.substr(0, 20) +
                                           "<IMG SRC=pic ALIGN=left WIDTH=100 HEIGHT=30>" + words, 0},
  };
  for (const Case& c : cases) {
    RenderHost host;
    host.urls.reserve(4);
    Parse(host, c.page);
    ASSERT_TRUE(host.Lay(300)) << c.what;
    ASSERT_TRUE(host.Render(0, 0, HTML_RECT{0, 0, 300, host.page_height}, HTML_VIEW::kRenderAll)) << c.what;
    ASSERT_EQ(host.images.size(), 1u) << c.what;
    const Image& pic = host.images[0];
    EXPECT_EQ(pic.width, 100) << c.what;
    ASSERT_FALSE(host.texts.empty()) << c.what;
    EXPECT_EQ(host.texts[0].x, c.first_x) << c.what;
    int beside = 0, below = 0;
    for (const Drawn& d : host.texts) {
      const int left = d.x, right = d.x + FixedHost::kChar * static_cast<int>(d.text.size());
      const int top = d.y - FixedHost::kAscent, bottom = d.y + FixedHost::kDescent;
      const bool overlaps = left < pic.x + pic.width && pic.x < right && top < pic.y + pic.height && pic.y < bottom;
      EXPECT_FALSE(overlaps) << c.what << ": \"" << d.text << "\" at " << d.x << "," << d.y;
      if (top < pic.y + pic.height && bottom > pic.y) ++beside;
      if (top >= pic.y + pic.height + 2 && d.x == 0) ++below;
    }
    EXPECT_GT(beside, 0) << c.what << ": text flows beside the picture";
    EXPECT_GT(below, 0) << c.what << ": and back to the margin below it";
  }
}

// A nested table with a short row lays out and draws its text; a row's BGCOLOR is painted over
// the row's cells, also for a row whose first slot a cell from above covers.
TEST(HtmlRender, NestedTablesShortRowsAndRowColours) {
  RenderHost nested;
  Parse(nested, "<table><tr><td><table><tr><td colspan=2>L</td></tr><tr><td></td></tr></table></td></tr></table>");
  ASSERT_TRUE(nested.Lay(438, 4, 4, 4, 4));
  EXPECT_GT(nested.page_width, 0);
  EXPECT_GT(nested.page_height, 0);
  ASSERT_TRUE(nested.Render(0, 0, HTML_RECT{0, 0, 438, 360}, HTML_VIEW::kRenderAll));
  EXPECT_EQ(nested.Texts(), "L");

  RenderHost rows;
  Parse(rows, "<TABLE CELLSPACING=0 CELLPADDING=0><TR BGCOLOR=#ff0000><TD>aa<TD>bbb</TR>"
              "<TR><TD ROWSPAN=2>x<TD>c<TR BGCOLOR=#00ff00><TD>d</TABLE>");
  ASSERT_TRUE(rows.Lay(400));
  ASSERT_TRUE(rows.Render(0, 0, Screen(), HTML_VIEW::kRenderAll));
  std::vector<HTML_NODE*> cells;
  std::function<void(HTML_NODE*)> collect = [&](HTML_NODE* n) {
    for (; n; n = n->NextSibling()) {
      if (n->tag_id == TAG_TD) cells.push_back(n);
      collect(n->FirstChild());
    }
  };
  collect(rows.Root());
  ASSERT_EQ(cells.size(), 5u);
  // The red row covers "aa" and "bbb" side by side (0xFF0000 = 16711680), the green row the
  // cell "d" only (0x00FF00 = 65280), each before its cells' text.
  auto fill = [](const HTML_NODE* from, const HTML_NODE* to, uint32_t colour) {
    return std::to_string(from->x) + "," + std::to_string(from->y) + " " +
           std::to_string(to->x + to->width - from->x) + "x" + std::to_string(to->y + to->height - from->y) + " #" +
           std::to_string(colour);
  };
  EXPECT_NE(std::find(rows.fills.begin(), rows.fills.end(), fill(cells[0], cells[1], 0xFF0000)), rows.fills.end())
      << ::testing::PrintToString(rows.fills);
  EXPECT_NE(std::find(rows.fills.begin(), rows.fills.end(), fill(cells[4], cells[4], 0x00FF00)), rows.fills.end())
      << ::testing::PrintToString(rows.fills);
  EXPECT_EQ(rows.Texts(), "aa|bbb|x|c|d");
}

// Where a page reaches a layout limit, what fits is laid out and drawn, the rest is kept out, and
// the host's log gets one line naming the limit, however often the page reaches it.
TEST(HtmlRender, PagesAtALimitShowWhatFits) {
  std::string hundred_and_one, cells;
  for (int i = 0; i < 101; ++i) hundred_and_one += "word ";
  for (int i = 0; i < 65; ++i) cells += "<TD>c";
  struct Case {
    const char* what;
    std::string page;
    int width;
    bool size_controls;
    const char* limit;  // the logged line names this
    const char* texts;  // what is drawn, "*" standing for 100 "word " lines
  } cases[] = {
      {"two blocks of 101 lines", "<P>" + hundred_and_one + "<P>" + hundred_and_one + "<P>after", 40, true,
       "more than 100 lines", "*|*|after"},
      {"65 columns", "<TABLE><TR>" + cells + "</TABLE>", 4000, true, "more than 64 columns", nullptr},
      {"a column span of 0", "<TABLE><TR><TD COLSPAN=0>a<TD ROWSPAN=-1>b</TABLE>", 400, true, "below 1", "a|b"},
      {"a control the host cannot size", "<FORM><P>a<INPUT NAME=t>b</FORM>", 400, false, "cannot size", "a|b"},
      {"a word wider than the line", "<P>ab aaaaaaaaaaaa cd", 60, true, "wider than its line",
       "ab |aaaaaaaaaaaa |cd"},
  };
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word |";
  words.pop_back();
  for (const Case& c : cases) {
    RenderHost host;
    host.size_controls = c.size_controls;
    Parse(host, c.page);
    ASSERT_TRUE(host.Lay(c.width)) << c.what;
    EXPECT_TRUE(host.LaidOut()) << c.what;
    EXPECT_GT(host.page_height, 0) << c.what;
    EXPECT_LE(host.page_width, c.width) << c.what;
    int limit_lines = 0;
    for (const std::string& line : host.logs) {
      if (line.rfind("LAYOUT LIMIT: ", 0) != 0) continue;
      ++limit_lines;
      EXPECT_NE(line.find(c.limit), std::string::npos) << c.what << ": " << line;
    }
    EXPECT_EQ(limit_lines, 1) << c.what;
    ASSERT_TRUE(host.Render(0, 0, HTML_RECT{0, 0, c.width, host.page_height}, HTML_VIEW::kRenderAll)) << c.what;
    if (c.texts) {
      std::string expected = c.texts;
      for (size_t at; (at = expected.find('*')) != std::string::npos;) expected.replace(at, 1, words);
      EXPECT_EQ(host.Texts(), expected) << c.what;
    } else {
      EXPECT_EQ(host.texts.size(), 64u) << c.what;
    }
    // Everything drawn lies on the page.
    for (const Drawn& d : host.texts) EXPECT_LE(d.y, host.page_height) << c.what;
  }
}

TEST(HtmlRender, CorpusPagesRenderAndHitTest) {
  const auto pages = html_corpus::Pages();
  ASSERT_GE(pages.size(), 100u) << "scripts/setup installs the documentation packages";
  size_t rendered = 0;
  for (const auto& path : pages) {
    RenderHost host;
    Parse(host, html_corpus::Read(path));
    ASSERT_TRUE(host.Lay(800, 8, 8, 8, 8)) << path;
    ASSERT_TRUE(host.Render(0, 0, HTML_RECT{0, 0, 800, host.page_height}, HTML_VIEW::kRenderAll)) << path;
    ++rendered;
    // Every text drawn lies on the page; a hit anywhere answers without failing.
    for (const Drawn& d : host.texts) {
      EXPECT_GE(d.y, 0) << path;
      EXPECT_LE(d.y, host.page_height) << path;
    }
    const char* url = nullptr;
    HTML_CONTROL* control = nullptr;
    const size_t step = std::max<size_t>(1, host.texts.size() / 20);  // about 20 points a page
    for (size_t i = 0; i < host.texts.size(); i += step) {
      const Drawn& d = host.texts[i];
      if (host.HitTest(d.x + 1, d.y - 1, &url, &control) == 1) {
        EXPECT_NE(url, nullptr) << path;
      }
    }
  }
  EXPECT_EQ(rendered, pages.size());
}

}  // namespace
