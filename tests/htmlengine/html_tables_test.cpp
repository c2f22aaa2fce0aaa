// The engine's name tables: entities, tags, attributes per tag, value keywords, colours, the
// implied-end rules, the groups and the classes.
#include "htmlengine/html_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Checks the engine's name tables by calling each lookup function with rows of literal input and
// comparing the number, pointer or flag that comes back. Most tests hold a local array of cases
// and one loop, so a failure prints the row it belongs to. Expected ids are written as plain
// numbers, so renumbering a table breaks these rows. One lookup feeds another for value keywords,
// where the attribute id found for a tag selects the keyword set. The X11 test also needs an
// rgb.txt installed on the machine; apart from that, the tests share no state and can run in any
// order.
TEST(HtmlTables, EntitiesTryExactCaseFirst) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"AElig", 198}, {"aelig", 230}, {"AMP", 38}, {"amp", 38}, {"Lt", 60}, {"copy", 169},
      {"shy", 45}, {"hyphen", 173}, {"die", 168}, {"nbsp", 160}, {"yuml", 255},
      {"THORN", 222}, {"thorn", 254}, {"Thorn", 222},  // no exact row: the first row of any case
      {"zzzz", 0},                                       // the end row is never compared
      {"", 0}, {"ampx", 0}, {"#38", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupEntity(c.name), c.code) << c.name;
}

TEST(HtmlTables, TagsGiveIdsAndTheTableForm) {
  struct Case {
    const char* name;
    int id;
    const char* row;
  } cases[] = {
      {"a", 1, "A"}, {"Pre", 42, "PRE"}, {"listing", 42, "LISTING"}, {"XMP", 42, "XMP"},
      {"span", 12, "SPAN"}, {"C", 12, "C"}, {"menu", 72, "MENU"}, {"ul", 72, "UL"},
      {"h6", 31, "H6"}, {"map", 43, "MAP"}, {"meta", 45, "META"}, {"wbr", 74, "WBR"},
      {"textarea", 64, "TEXTAREA"}, {"blink", 0, nullptr}, {"", 0, nullptr}, {"P/", 0, nullptr},
  };
  // Passing null for the second argument shows that a caller who only wants the id may leave the
  // row out.
  EXPECT_EQ(LookupTag(std::string(100, 'a').c_str(), nullptr), 0) << "longer than any name";
  for (const Case& c : cases) {
    // Starting from null lets the unknown-name rows pass whether LookupTag clears the pointer or
    // leaves it alone.
    const char* row = nullptr;
    EXPECT_EQ(LookupTag(c.name, &row), c.id) << c.name;
    if (c.row) {
      EXPECT_STREQ(row, c.row) << c.name;
    } else {
      EXPECT_EQ(row, nullptr) << c.name;
    }
  }
}

// The same attribute name gives different ids under different tags: ALIGN is 5 on P, 7 on TD and 0
// on INPUT. The tag is matched by its name and not by its id: PRE and XMP share id 42, yet WIDTH
// is 82 on PRE and 0 on XMP.
TEST(HtmlTables, AttributesPreferTheirTagsRow) {
  struct Case {
    const char* tag;
    const char* name;
    int id;
  } cases[] = {
      {"P", "ALIGN", 5}, {"TD", "align", 7}, {"TABLE", "Align", 6}, {"IMG", "ALIGN", 3},
      {"INPUT", "ALIGN", 0},  // no row for any tag
      {"INPUT", "TYPE", 500}, {"OL", "TYPE", 68}, {"UL", "TYPE", 70}, {"MENU", "TYPE", 500},
      {"META", "NAME", 43}, {"A", "NAME", 45}, {"PARAM", "VALUE", 75}, {"OPTION", "VALUE", 76},
      {"PRE", "WIDTH", 82}, {"XMP", "WIDTH", 0}, {"HR", "SIZE", 58}, {"BR", "CLEAR", 2},
      {"P", "CLEAR", 0}, {"META", "http-equiv", 36}, {"TD", "NOWRAP", 48},
      {"A", "onclick", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupAttribute(c.tag, c.name), c.id) << c.tag << " " << c.name;
}

TEST(HtmlTables, ValueKeywordsTellCaseApartOnlyWhereTheTableDoes) {
  struct Case {
    const char* tag;
    const char* attribute;
    const char* text;
    int value;
  } cases[] = {
      {"OL", "TYPE", "a", 9}, {"OL", "TYPE", "A", 10}, {"OL", "TYPE", "i", 11}, {"OL", "TYPE", "I", 12},
      {"LI", "TYPE", "A", 18}, {"UL", "TYPE", "Disc", 13},
      {"P", "ALIGN", "center", 2}, {"TD", "ALIGN", "center", 28}, {"TABLE", "ALIGN", "center", 43},
      {"TR", "ALIGN", "Center", 25}, {"IMG", "ALIGN", "absmiddle", 36}, {"CAPTION", "ALIGN", "top", 40},
      {"INPUT", "TYPE", "checkbox", 54}, {"INPUT", "TYPE", "BUTTON", 63}, {"FORM", "METHOD", "post", 39},
      {"AREA", "SHAPE", "poly", 53}, {"TD", "VALIGN", "middle", 49}, {"TR", "VALIGN", "middle", 46},
      {"P", "ALIGN", "justify", 0}, {"INPUT", "TYPE", "color", 0}, {"IMG", "ALIGN", "center", 0},
  };
  for (const Case& c : cases) {
    // The attribute id picks the keyword set, so "center" is 2 through P's id 5, 28 through TD's
    // id 7 and 43 through TABLE's id 6. A wrong row in the attribute table therefore fails here
    // too.
    EXPECT_EQ(LookupValueKeyword(LookupAttribute(c.tag, c.attribute), c.text), c.value)
        << c.tag << " " << c.attribute << "=" << c.text;
  }
}

// After "#" the length must be exactly six, so "#fff" and "#00ff7f0" fail. A character that is no
// hex digit does not cause a failure: "#0g0z00" succeeds with 0.
TEST(HtmlTables, ColoursTakeTheFirstRowAndSixHexDigits) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t rgb;
  } cases[] = {
      {"fushia", true, 0x00FF00}, {"fuchsia", false, 0}, {"Olive", true, 0xFFC0CB},
      {"aqua", true, 0x7FFFD4}, {"silver", true, 0xA52A2A}, {"teal", true, 0xFFA500},
      {"light", true, 0xEEDD82}, {"medium", true, 0x66CDAA}, {"pale", true, 0xDB7093},
      {"wheat", true, 0xF5DEB3}, {"GRAY50", true, 0x7F7F7F}, {"gray96", false, 0},
      {"magenta1", false, 0}, {"aquamarine3", false, 0},
      {"#00ff7F", true, 0x00FF7F}, {"#fff", false, 0}, {"#00ff7f0", false, 0},
      {"#0g0z00", true, 0x000000}, {"#", false, 0}, {"", false, 0},
  };
  for (const Case& c : cases) {
    // The start value has bits above the low 24, so it can equal no expected colour, and a success
    // that forgot to write the result would show.
    uint32_t rgb = 0xDEADBEEF;
    EXPECT_EQ(ParseColor(c.text, &rgb), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(rgb, c.rgb) << c.text;
    }
  }
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The X11 colour rows carry the values of the rgb.txt that Debian ships (x11-common).
TEST(HtmlTables, X11RowsMatchRgbTxt) {
  std::ifstream file("/usr/share/X11/rgb.txt");
  ASSERT_TRUE(file) << "rgb.txt is installed by x11-common (scripts/setup)";
  std::map<std::string, uint32_t> x11;
  std::string line;
  while (std::getline(file, line)) {
    // Lines that start with "!" are comments in rgb.txt and hold no colour.
    if (line.empty() || line[0] == '!') continue;
    std::istringstream in(line);
    int r, g, b;
    in >> r >> g >> b;
    std::string name;
    // Skipping whitespace first drops the tabs before the name, and getline then keeps a name with
    // inner spaces in one piece.
    std::getline(in >> std::ws, name);
    // emplace keeps the first entry when two names become equal in lower case. The packing matches
    // ParseColor's result: 255, 165, 0 becomes 0xFFA500.
    x11.emplace(Lower(name), static_cast<uint32_t>((r << 16) | (g << 8) | b));
  }
  // Stops here if the file was read in a form the loop does not understand, instead of reporting
  // every colour as missing.
  ASSERT_GT(x11.size(), 700u);

  // The page colours the engine defines its own way, and the X11 colour each short name stands for.
  const std::map<std::string, uint32_t> own = {
      {"aqua", 0x7FFFD4},  {"fushia", 0x00FF00}, {"lime", 0x32CD32},
      {"olive", 0xFFC0CB}, {"silver", 0xA52A2A}, {"teal", 0xFFA500},
  };
  const std::map<std::string, std::string> short_names = {
      {"light", "lightgoldenrod"}, {"medium", "mediumaquamarine"}, {"pale", "palevioletred"}};

  ASSERT_EQ(kHtmlColorNameCount, 521);
  std::string previous;
  for (int i = 0; i < kHtmlColorNameCount; ++i) {
    const HTML_COLOR_NAME& row = kHtmlColorNames[i];
    std::string name = Lower(row.name);
    uint32_t value = (uint32_t{row.r} << 16) | (uint32_t{row.g} << 8) | row.b;
    // The engine's own values count only in the first 25 rows. A row of the same name further down
    // would be compared with rgb.txt like the rest.
    if (auto it = own.find(name); i < 25 && it != own.end()) {
      EXPECT_EQ(value, it->second) << name;
      EXPECT_EQ(x11.count(name), 0u) << name << " is no X11 name here";
      continue;
    }
    // A short name is looked up under its full X11 name: "light" must equal "lightgoldenrod",
    // 0xEEDD82.
    std::string x11_name = short_names.count(name) ? short_names.at(name) : name;
    // This has to be an ASSERT, because at() on the next line throws for a missing name.
    ASSERT_TRUE(x11.count(x11_name)) << name;
    EXPECT_EQ(value, x11.at(x11_name)) << name;
    if (i >= 25) {
      // The X11 rows are in text order (gray1, gray10, ..., gray2, ...).
      EXPECT_LT(previous, name) << "row " << i;
      previous = name;
    }
  }
}

// The relation has a direction: the first name is the tag being opened, the second the one already
// open. TR ends an open TD but leaves an open TABLE alone.
TEST(HtmlTables, ImpliedEndsAndGroups) {
  struct Case {
    const char* new_name;
    const char* open_name;
    bool ends;
  } cases[] = {
      {"P", "P", true}, {"P", "HEAD", true}, {"P", "DIV", false}, {"LI", "P", true},
      {"LI", "LI", false},  // a new LI ends an open one through its group
      {"FORM", "MENU", true}, {"FORM", "UL", true}, {"TR", "TD", true}, {"TR", "TABLE", false},
      {"TBODY", "TBODY", true}, {"THEAD", "TD", false}, {"H3", "P", true}, {"CENTER", "FONT", true},
      {"A", "A", true}, {"DIV", "DIV", true}, {"B", "B", false}, {"UL", "C", false},
      {"ends", "P", false}, {"P", "ends", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TagEndsTag(c.new_name, c.open_name), c.ends) << c.new_name << " " << c.open_name;

  EXPECT_TRUE(IsGroupedTag("LI"));
  EXPECT_TRUE(IsGroupedTag("XMP"));
  EXPECT_FALSE(IsGroupedTag("P"));
  EXPECT_TRUE(TagsShareGroup("LI", "DD"));
  EXPECT_TRUE(TagsShareGroup("UL", "OL"));
  EXPECT_TRUE(TagsShareGroup("H1", "H6"));
  EXPECT_FALSE(TagsShareGroup("LI", "UL"));
  EXPECT_FALSE(TagsShareGroup("H1", "P"));
}

TEST(HtmlTables, ClassesAndStyleBits) {
  EXPECT_TRUE(IsBlockContainerTag(TAG_DD));
  EXPECT_TRUE(IsTextContainerTag(TAG_DD));
  EXPECT_TRUE(IsBlockContainerTag(TAG_UL));
  EXPECT_FALSE(IsBlockContainerTag(TAG_PRE));
  EXPECT_FALSE(IsTextContainerTag(TAG_PRE));
  EXPECT_FALSE(IsInlineTag(TAG_PRE));
  EXPECT_TRUE(IsInlineTag(TAG_C));
  EXPECT_TRUE(IsInlineTag(TAG_TEXTAREA));
  EXPECT_FALSE(IsInlineTag(TAG_HR));
  EXPECT_TRUE(IsTextContainerTag(TAG_CAPTION));
  EXPECT_FALSE(IsBlockContainerTag(TAG_P));
  // An inline tag may be neither kind of container, although the two container classes may
  // overlap, as DD does. PRE belongs to none of the three.
  for (int id = 0; id <= 75; ++id) {
    EXPECT_FALSE(IsInlineTag(id) && (IsBlockContainerTag(id) || IsTextContainerTag(id))) << id;
  }

  // These are the flags that runs carry in the tree dumps, such as 0x8 for B. OBJECT has none
  // here, although its runs show 0x4000000, so that flag does not come from this lookup.
  EXPECT_EQ(StyleBitOfTag(TAG_IMG), 0x1u);
  EXPECT_EQ(StyleBitOfTag(TAG_B), 0x8u);
  EXPECT_EQ(StyleBitOfTag(TAG_ADDRESS), 0x4u);
  EXPECT_EQ(StyleBitOfTag(TAG_INPUT), 0x40000u);
  EXPECT_EQ(StyleBitOfTag(TAG_WBR), 0x1000000u);
  EXPECT_EQ(StyleBitOfTag(TAG_OPTION), 0u);
  EXPECT_EQ(StyleBitOfTag(TAG_OBJECT), 0u);
  EXPECT_EQ(InputTypeAttributeId(), 500);
}

// A sign is still accepted after leading zeros, so "00-3" is -3, but after another digit it ends
// the number, so "1-2" is 1. Too large a number stops at 2147483647 in either direction, which
// makes -2147483647 the lowest result here.
TEST(HtmlTables, SignedNumbers) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42}, {"-7", -7}, {"+5", 5}, {"0+5", 5}, {"00-3", -3}, {"1+2", 1}, {"1-2", 1},
      {"--5", 0}, {"-+4", -4}, {"50%", 50}, {"x1", 0}, {"", 0}, {" 3", 0},
      {"99999999999999", 2147483647}, {"-99999999999999", -2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSignedInt(c.text), c.value) << c.text;
}

}  // namespace
