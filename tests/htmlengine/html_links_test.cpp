// URLs resolved against a page's base URL, and client-side image maps found in parsed pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "html_tree_dump.h"
#include "htmlengine/html_view.h"

namespace {

// Resolves in a fresh view, so no base carries over between cases. The size is capped at the local
// buffer's 512 bytes, a null result becomes "(none)", and the returned string is a copy made
// before the view and the buffer go away.
std::string Resolve(const char* base, const char* url, size_t size = 512) {
  HTML_VIEW view;
  view.BaseUrl().Assign(base);
  char buffer[512];
  const char* out = view.ResolveURL(url, buffer, std::min(size, sizeof buffer));
  return out ? out : "(none)";
}

TEST(HtmlLinks, ResolvesAgainstTheBaseUrl) {
  const char* help = "file://html/help/index.html";
  // A relative name replaces what follows the base's last slash, and each ".." drops one more
  // directory: "../x.html" turns html/help/ into html/. A leading slash keeps only the part right
  // after "//", and a fragment replaces an old one.
  struct Case {
    const char* base;
    const char* url;
    const char* result;
  } cases[] = {
      {help, "pic.gif", "file://html/help/pic.gif"},
      {help, "./pic.gif", "file://html/help/pic.gif"},
      {help, ".\\pic.gif", "file://html/help/pic.gif"},
      {help, "../x.html", "file://html/x.html"},
      {help, "..\\x.html", "file://html/x.html"},
      {help, "../../../../x.html", "file://x.html"},  // never above the "//"
      {help, "..", "file://html/"},
      {help, "..x", "(none)"},
      {help, "/top.html", "file://html/top.html"},
      {help, "#sec", "file://html/help/index.html#sec"},
      {"file://html/help/index.html#old", "#new", "file://html/help/index.html#new"},
      {help, "http://example.org/a", "http://example.org/a"},
      {"http://host", "/a.html", "http://host/a.html"},
      {"http://host/dir/page", "/a.html", "http://host/a.html"},
      {"page.html", "other.html", "other.html"},  // a base without a scheme
      {"", "x.html", "x.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.base, c.url), c.result) << c.base << " + " << c.url;
  // A result one byte too long for the buffer is none.
  const std::string fits = "file://html/help/pic.gif";
  // The size counts the terminating zero: the 24 characters fit in 25 bytes but not in 24.
  EXPECT_EQ(Resolve(help, "pic.gif", fits.size() + 1), fits);
  EXPECT_EQ(Resolve(help, "pic.gif", fits.size()), "(none)");
}

TEST(HtmlLinks, ImageMapAreas) {
  HTML_VIEW view;
  // The first map is a decoy covering most of the points tested, so an answer of "wrong" would
  // mean the name was ignored.
  html_test::Parse(view,
                   "<BODY><MAP NAME=other><AREA COORDS=0,0,500,500 HREF=wrong></MAP>"
                   "<MAP NAME=Nav>"
                   "<AREA SHAPE=circle COORDS=10,10,5 HREF=circle>"
                   "<AREA SHAPE=rect COORDS=20,20,30,30 NOHREF>"
                   "<AREA SHAPE=rect COORDS=20,20,40,40 HREF=rect>"
                   "<AREA SHAPE=poly COORDS=100,100,140,100,100,140 HREF=triangle>"
                   "<AREA SHAPE=circle COORDS=200,200 HREF=bad-circle>"
                   "<AREA SHAPE=poly COORDS=0,0,300,0,300 HREF=odd-poly>"
                   "<AREA COORDS=0,0,1000,1000>"
                   "</MAP><P>text</BODY>");
  // An empty answer means the map was found but no usable area holds the point; null also stands
  // for a NOHREF area. Edges count as inside: for the circle at 10,10 with radius 5, (13,14) gives
  // 9 + 16 = 25 and hits, while (14,14) gives 32 and misses. The NOHREF rectangle comes first, so
  // it wins at (25,25) over the larger one after it.
  struct Case {
    int x, y;
    const char* answer;  // "(none)" for no answer
  } cases[] = {
      {13, 14, "circle"}, {14, 14, ""},        {10, 5, "circle"},   {25, 25, "(none)"},
      {35, 35, "rect"},   {40, 40, "rect"},    {41, 40, ""},        {105, 105, "triangle"},
      {130, 130, ""},     {200, 200, ""},      {-5, -5, ""},
  };
  for (const Case& c : cases) {
    // "#nav" finds NAME=Nav, so the leading "#" and letter case don't matter.
    const char* found = view.FindMapArea(view.Root(), "#nav", c.x, c.y);
    EXPECT_EQ(std::string(found ? found : "(none)"), c.answer) << c.x << "," << c.y;
  }
  EXPECT_EQ(view.FindMapArea(view.Root(), "#missing", 1, 1), nullptr);
  // An area without SHAPE is tested as a rectangle.
  EXPECT_STREQ(view.FindMapArea(view.Root(), "other", 1, 1), "wrong");

  // Huge coordinates neither overflow nor hit by accident.
  HTML_VIEW huge;
  html_test::Parse(huge, "<MAP NAME=m><AREA SHAPE=circle COORDS=2147483647,-2147483648,2147483647 HREF=c>"
                         "<AREA SHAPE=poly COORDS=-2147483648,0,2147483647,0,0,2147483647 HREF=p></MAP>");
  // The point is about 2147483647 from the circle's centre on both axes, so it lies outside the
  // radius, and it is above the triangle's top edge at y 0.
  EXPECT_STREQ(huge.FindMapArea(huge.Root(), "m", 0, -10), "");
  EXPECT_STREQ(huge.FindMapArea(huge.Root(), "m", 0, 10), "p");
}

}  // namespace
