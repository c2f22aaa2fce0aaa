/*
 * Checks the URL class from three sides: splitting a text into its parts, composing a text from a
 * URL and a base under a bit mask, and turning the authority into an IPv4 socket address. The
 * first two tests and the address test walk tables of cases and print the row's input on a
 * mismatch, so one bad row does not hide the rest. The cases use loopback or numeric hosts and do
 * not open a connection.
 */
#include "shared_urlio/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Or(const char* part) { return part ? std::string("[") + part + "]" : "none"; }

TEST(UrlTest, ParsesIntoParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* authority;
    const char* absolute;
    const char* relative;
    const char* fragment;
  };
  // The absolute path is held without its leading slash and with its query, so "/a/b?x" is
  // expected as "a/b?x". A leading "URL:" is dropped in either case and even when repeated:
  // "url:URL:x:y" leaves scheme x and relative path y.
  const Case cases[] = {
      {"URL:s://h/a/b?x#f", "[s]", "[h]", "[a/b?x]", "none", "[f]"},
      {"http://h:8080/x", "[http]", "[h:8080]", "[x]", "none", "none"},
      {"http://h", "[http]", "[h]", "none", "none", "none"},
      {"http://h/", "[http]", "[h]", "[]", "none", "none"},
      {"/d", "none", "none", "[d]", "none", "none"},
      {"c.html", "none", "none", "none", "[c.html]", "none"},
      {"a/b:c", "none", "none", "none", "[a/b:c]", "none"},  // a colon after a slash is no scheme
      {"page?q=a:b", "none", "none", "none", "[page?q=a:b]", "none"},
      {"korvan:jump", "[korvan]", "none", "none", "[jump]", "none"},
      {"url:URL:x:y", "[x]", "none", "none", "[y]", "none"},
      {"#top", "none", "none", "none", "none", "[top]"},
      {"h/a#b#c", "none", "none", "none", "[h/a#b]", "[c]"},  // the fragment follows the last "#"
      {"", "none", "none", "none", "none", "none"},
  };
  for (const Case& c : cases) {
    URL url(c.text);
    EXPECT_EQ(Or(url.GetSchemePart()), c.scheme) << c.text;
    EXPECT_EQ(Or(url.GetAuthorityPart()), c.authority) << c.text;
    EXPECT_EQ(Or(url.GetAbsolutePath()), c.absolute) << c.text;
    EXPECT_EQ(Or(url.GetRelativePath()), c.relative) << c.text;
    EXPECT_EQ(Or(url.GetFragment()), c.fragment) << c.text;
  }
}

TEST(UrlTest, ComposesUnderTheMask) {
  struct Case {
    const char* url;
    const char* base;
    // A sum of bits: 16 scheme, 8 authority, 4 path, 2 fragment, 1 the delimiters around them. So
    // 13 = 8 + 4 + 1 gives "//h:81/a/b?x", and 30, which lacks the 1, runs the parts together.
    int mask;
    const char* expected;
  };
  const Case cases[] = {
      // Resolving whole URLs (mask 31).
      {"c.html", "s://h/a/b.html", 31, "s://h/a/c.html"},
      {"/d", "s://h/a/b.html", 31, "s://h/d"},
      {"t://g/x", "s://h/a", 31, "t://g/x"},
      {"c.html", "s://h/a/b.html?p=1/2", 31, "s://h/a/c.html"},  // the query does not hold the folder
      {"c.html", "s://h/", 31, "s://h/c.html"},
      {"//g/y", "s://h/a/b.html", 31, "s://g/y"},                // another host keeps only the scheme
      {"s://g", "s://h/a/b.html", 31, "s://g/"},
      {"#f", "s://h/a/b.html", 31, "s://h/a/b.html#f"},
      {"/d", "s://h/a#f", 31, "s://h/d#f"},                      // an absolute path takes the base's fragment
      {"c.html", "s://h/a/b.html#f", 31, "s://h/a/c.html"},      // a relative one does not
      {"x.gif", "", 31, "x.gif"},
      {"", "", 31, "/"},
      // Single parts, bare and delimited.
      {"s://h:81/a/b?x#f", "", 16, "s"},
      {"s://h:81/a/b?x#f", "", 17, "s:"},
      {"s://h:81/a/b?x#f", "", 8, "h:81"},
      {"s://h:81/a/b?x#f", "", 9, "//h:81"},
      {"s://h:81/a/b?x#f", "", 4, "a/b?x"},
      {"s://h:81/a/b?x#f", "", 5, "/a/b?x"},
      {"s://h:81/a/b?x#f", "", 2, "f"},
      {"s://h:81/a/b?x#f", "", 3, "#f"},
      {"s://h:81/a/b?x#f", "", 13, "//h:81/a/b?x"},
      {"s://h:81/a/b?x#f", "", 30, "sh:81a/b?xf"},
      {"c.html", "s://h/a/b.html", 4, "/a/c.html"},  // the base's path always gets its "/"
  };
  for (const Case& c : cases) {
    // Text left over from before, so a Compose that appended to its output instead of replacing it
    // would fail every row.
    std::string out = "stale";
    URL::Compose(out, c.url, c.base, c.mask);
    EXPECT_EQ(out, c.expected) << c.url << " against " << c.base << " mask " << c.mask;
  }
}

// The wrappers give the forms of fixed masks: 16, 8, 13 and 31 in this order. GetHostAndPath
// therefore keeps the slashes but drops "#top".
TEST(UrlTest, NamedCompositions) {
  EXPECT_EQ(URL::GetScheme("http://h/x"), "http");
  EXPECT_EQ(URL::GetAuthority("http://h:8080/x"), "h:8080");
  EXPECT_EQ(URL::GetHostAndPath("http://h/x/y.html#top"), "//h/x/y.html");
  EXPECT_EQ(URL::Resolve("c.html", "s://h/a/b.html"), "s://h/a/c.html");
}

}  // namespace

namespace {

TEST(UrlTest, SocketAddressOfTheAuthority) {
  struct Case {
    const char* url;
    uint32_t address;
    uint16_t port;
  };
  // Port 80 is expected when the port is absent or 0, whatever the scheme.
  const Case cases[] = {
      {"s://10.1.2.3:8080/x", 0x0A010203u, 8080},
      {"s://10.1.2.3/x", 0x0A010203u, 80},
      {"s://10.1.2.3:0/x", 0x0A010203u, 80},
      {"http://127.0.0.1:81", 0x7F000001u, 81},
      {"http://localhost:8000/a.html", 0x7F000001u, 8000},
  };
  for (const Case& c : cases) {
    platform::SocketAddress a = URL::GetSocketAddress(c.url);
    EXPECT_EQ(a.family, platform::kAddressFamilyInet) << c.url;
    EXPECT_EQ(platform::address_ipv4(a), c.address) << c.url;
    EXPECT_EQ(platform::address_port(a), c.port) << c.url;
  }
}

TEST(UrlTest, APortOutsideTheRangeIsMalformedNotTakenModulo65536) {
  // Each once reached another port: 65616 is 80, 70000 is 4464, -1 is 65535.
  for (const char* url : {"http://127.0.0.1:65616/x", "http://127.0.0.1:70000/x", "http://127.0.0.1:-1/x",
                          "http://127.0.0.1:65536/x", "http://127.0.0.1:99999999999999999999999/x"}) {
    platform::SocketAddress a = URL::GetSocketAddress(url);
    EXPECT_EQ(platform::address_ipv4(a), 0u) << url;  // the unspecified address: nothing is reached
    EXPECT_EQ(platform::address_port(a), 0) << url;
  }
  // The largest port that 16 bits hold must still pass, which pins the limit exactly between 65535
  // and the refused 65536.
  platform::SocketAddress top = URL::GetSocketAddress("http://127.0.0.1:65535/x");
  EXPECT_EQ(platform::address_ipv4(top), 0x7F000001u);
  EXPECT_EQ(platform::address_port(top), 65535);
}

}  // namespace
