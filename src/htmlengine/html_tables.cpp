/*
 * Turns HTML names into numbers and answers how tags relate to one another, working from constant
 * tables. A tag name and an attribute name together give an attribute id, and that id with the
 * value's text gives a keyword number, so the attribute lookup comes before the keyword lookup.
 * Entity, tag, attribute and colour names are found through case-folded indexes that are built on
 * first use and read-only afterwards; where rows share a folded name, table order settles ties.
 * Implied ends and groups go by name, which keeps apart tags that share an id, while the category
 * and style-bit functions go by id. The lookups that return a number use 0 for no match.
 */
#include "htmlengine/html_tables.h"

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The tag table below spells its ids as plain numbers, while the functions at the end compare
// against the TAG_ constants. These spot checks stop the build if the two numberings drift apart
// at the sampled places.
static_assert(TAG_MAP == 43 && TAG_META == 45 && TAG_P == 50 && TAG_TABLE == 61 && TAG_WBR == 74);

namespace {

// ASCII-only case folding: bytes outside A..Z are compared as they are, whatever the locale.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop stops at the first terminator in either string, so the final comparison is true only
// when both end together: "H1" against "H10" leaves a terminator facing '0' and fails.
bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (Fold(*a) != Fold(*b)) return false;
  }
  return *a == *b;
}

// Case can be the sole difference between two rows: "Aacute" is 193 and "aacute" is 225. Both fold
// to one key, which is why LookupEntity tries an exact match first.
struct Entity {
  const char* name;
  int code;
};

// The last row ends the table and is never compared.
const Entity kEntities[] = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194}, {"Agrave", 192}, {"Aring", 197},
    {"Atilde", 195}, {"Auml", 196}, {"Ccedil", 199}, {"ETH", 208}, {"Eacute", 201},
    {"Ecirc", 202}, {"Egrave", 200}, {"Euml", 203}, {"Iacute", 205}, {"Icirc", 206},
    {"Igrave", 204}, {"Iuml", 207}, {"Ntilde", 209}, {"Oacute", 211}, {"Ocirc", 212},
    {"Ograve", 210}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214}, {"THORN", 222},
    {"Uacute", 218}, {"Ucirc", 219}, {"Ugrave", 217}, {"Uuml", 220}, {"Yacute", 221},
    {"aacute", 225}, {"acirc", 226}, {"acute", 180}, {"aelig", 230}, {"agrave", 224},
    {"amp", 38}, {"aring", 229}, {"atilde", 227}, {"auml", 228}, {"brvbar", 166},
    {"ccedil", 231}, {"cedil", 184}, {"cent", 162}, {"copy", 169}, {"curren", 164},
    {"deg", 176}, {"die", 168}, {"divide", 247}, {"eacute", 233}, {"ecirc", 234},
    {"egrave", 232}, {"eth", 240}, {"euml", 235}, {"frac12", 189}, {"frac14", 188},
    {"frac34", 190}, {"gt", 62}, {"hyphen", 173}, {"iacute", 237}, {"icirc", 238},
    {"iexcl", 161}, {"igrave", 236}, {"iquest", 191}, {"iuml", 239}, {"laquo", 171},
    {"lt", 60}, {"macr", 175}, {"micro", 181}, {"middot", 183}, {"nbsp", 160},
    {"not", 172}, {"ntilde", 241}, {"oacute", 243}, {"ocirc", 244}, {"ograve", 242},
    {"ordf", 170}, {"ordm", 186}, {"oslash", 248}, {"otilde", 245}, {"ouml", 246},
    {"para", 182}, {"plusmn", 177}, {"pound", 163}, {"quot", 34}, {"raquo", 187},
    {"reg", 174}, {"sect", 167}, {"shy", 45}, {"sup1", 185}, {"sup2", 178},
    {"sup3", 179}, {"szlig", 223}, {"thorn", 254}, {"times", 215}, {"uacute", 250},
    {"ucirc", 251}, {"ugrave", 249}, {"uuml", 252}, {"yacute", 253}, {"yen", 165},
    {"yuml", 255}, {"zzzz", 0},
};
// The count leaves out the closing "zzzz" row, so a new entity has to go above that row to be
// found.
constexpr size_t kEntityRows = sizeof kEntities / sizeof kEntities[0] - 1;

// Ids are not unique: PRE, LISTING and XMP are all 42, C and SPAN are 12, MENU and UL are 72. An
// id therefore cannot be turned back into a name, and code that must tell such tags apart needs
// the name itself.
struct Tag {
  const char* name;
  int id;
};

const Tag kTags[] = {
    {"A", 1}, {"ADDRESS", 2}, {"APPLET", 3}, {"AREA", 4}, {"B", 5}, {"BASE", 6},
    {"BASEFONT", 7}, {"BIG", 8}, {"BLOCKQUOTE", 9}, {"BODY", 10}, {"BR", 11}, {"C", 12},
    {"CAPTION", 13}, {"CENTER", 14}, {"CITE", 15}, {"CODE", 16}, {"DD", 17}, {"DFN", 18},
    {"DIR", 19}, {"DIV", 20}, {"DL", 21}, {"DT", 22}, {"EM", 23}, {"FONT", 24}, {"FORM", 25},
    {"H1", 26}, {"H2", 27}, {"H3", 28}, {"H4", 29}, {"H5", 30}, {"H6", 31}, {"HEAD", 32},
    {"HR", 33}, {"HTML", 34}, {"I", 35}, {"IMG", 36}, {"INPUT", 37}, {"ISINDEX", 38},
    {"KBD", 39}, {"LI", 40}, {"LINK", 41}, {"LISTING", 42}, {"MAP", 43}, {"MENU", 72},
    {"META", 45}, {"NOBR", 46}, {"OBJECT", 47}, {"OL", 48}, {"OPTION", 49}, {"P", 50},
    {"PARAM", 51}, {"PRE", 42}, {"SAMP", 52}, {"SCRIPT", 53}, {"SELECT", 54}, {"SMALL", 55},
    {"SPAN", 12}, {"STRIKE", 56}, {"STRONG", 57}, {"STYLE", 58}, {"SUB", 59}, {"SUP", 60},
    {"TABLE", 61}, {"TBODY", 62}, {"TD", 63}, {"TEXTAREA", 64}, {"TFOOT", 65}, {"TH", 66},
    {"THEAD", 67}, {"TITLE", 68}, {"TR", 69}, {"TT", 70}, {"U", 71}, {"UL", 72}, {"VAR", 73},
    {"WBR", 74}, {"XMP", 42},
};
static_assert(sizeof kTags / sizeof kTags[0] == 77);

// One attribute name can have different ids on different tags, and the id chooses which keywords
// its value may take. ALIGN is 3 on IMG but 6 on TABLE, so "TOP" is a keyword for the first and
// not for the second.
struct Attribute {
  const char* name;
  const char* tag;  // "" for any tag
  int id;
};

// A name's tag-specific rows come before its row for any tag.
const Attribute kAttributes[] = {
    {"ACTION", "", 1},
    {"CLEAR", "BR", 2},
    {"ALIGN", "APPLET", 3}, {"ALIGN", "IMG", 3}, {"ALIGN", "OBJECT", 3}, {"ALIGN", "CAPTION", 4},
    {"ALIGN", "DIV", 5}, {"ALIGN", "H1", 5}, {"ALIGN", "H2", 5}, {"ALIGN", "H3", 5},
    {"ALIGN", "H4", 5}, {"ALIGN", "H5", 5}, {"ALIGN", "H6", 5}, {"ALIGN", "HR", 5},
    {"ALIGN", "P", 5}, {"ALIGN", "TABLE", 6}, {"ALIGN", "TD", 7}, {"ALIGN", "TH", 7},
    {"ALIGN", "TR", 8},
    {"ALINK", "", 9}, {"ALT", "", 10}, {"BACKGROUND", "", 11}, {"BGCOLOR", "", 12},
    {"BORDER", "IMG", 13}, {"BORDER", "OBJECT", 13}, {"BORDER", "TABLE", 14},
    {"CELLSPACING", "", 15}, {"CELLPADDING", "", 16}, {"CHECKED", "", 17}, {"CLASS", "", 18},
    {"CLASSID", "", 19}, {"CODE", "", 20}, {"CODEBASE", "", 21}, {"CODETYPE", "", 22},
    {"COLOR", "", 23}, {"COLS", "", 24}, {"COLSPAN", "", 25}, {"COMPACT", "", 26},
    {"CONTENT", "", 27}, {"COORDS", "", 28}, {"DATA", "", 29}, {"ENCTYPE", "", 30},
    {"FACE", "", 31},
    {"HEIGHT", "APPLET", 32}, {"HEIGHT", "IMG", 32}, {"HEIGHT", "OBJECT", 32},
    {"HEIGHT", "TD", 33}, {"HEIGHT", "TH", 33},
    {"HREF", "", 34}, {"HSPACE", "", 35}, {"HTTP-EQUIV", "", 36}, {"ISMAP", "", 37},
    {"LINK", "", 38}, {"MAXLENGTH", "", 39}, {"METHOD", "", 40}, {"MULTIPLE", "", 41},
    {"NAME", "APPLET", 42}, {"NAME", "META", 43}, {"NAME", "PARAM", 44}, {"NAME", "", 45},
    {"NOHREF", "", 46}, {"NOSHADE", "", 47}, {"NOWRAP", "", 48}, {"PROMPT", "", 49},
    {"REL", "", 50}, {"REV", "", 51}, {"ROWS", "", 52}, {"ROWSPAN", "", 53},
    {"SELECTED", "", 54}, {"SHAPE", "", 55},
    {"SIZE", "BASEFONT", 56}, {"SIZE", "FONT", 57}, {"SIZE", "HR", 58}, {"SIZE", "INPUT", 59},
    {"SIZE", "SELECT", 60},
    {"SRC", "", 61}, {"START", "", 62}, {"STYLE", "", 63}, {"TEXT", "", 64}, {"TITLE", "", 65},
    {"TYPE", "LI", 66}, {"TYPE", "OBJECT", 67}, {"TYPE", "OL", 68}, {"TYPE", "STYLE", 69},
    {"TYPE", "UL", 70}, {"TYPE", "", 500},
    {"USEMAP", "", 71},
    {"VALIGN", "TD", 72}, {"VALIGN", "TH", 72}, {"VALIGN", "TR", 73},
    {"VALUE", "LI", 74}, {"VALUE", "PARAM", 75}, {"VALUE", "", 76},
    {"VERSION", "", 77}, {"VLINK", "", 78}, {"VSPACE", "", 79},
    {"WIDTH", "APPLET", 80}, {"WIDTH", "IMG", 80}, {"WIDTH", "OBJECT", 80}, {"WIDTH", "HR", 81},
    {"WIDTH", "TABLE", 81}, {"WIDTH", "PRE", 82}, {"WIDTH", "TD", 83}, {"WIDTH", "TH", 83},
    {"ZZGHOST", "", 84},
};
static_assert(sizeof kAttributes / sizeof kAttributes[0] == 105);

// The attribute field holds an id from the attribute table, so renumbering an attribute there
// means changing its rows here too. The same word gives different values under different
// attributes: LEFT is 1 for attribute 5 and 27 for attribute 7. Values start at 1, which leaves 0
// free to mean no match.
struct Keyword {
  int attribute;
  const char* text;
  int value;
};

// Case matters for the list-style letters: under attribute 68, "a" is 9 and "A" is 10.
const Keyword kKeywords[] = {
    {5, "LEFT", 1}, {5, "CENTER", 2}, {5, "RIGHT", 3},
    {2, "LEFT", 4}, {2, "RIGHT", 5}, {2, "ALL", 6}, {2, "NONE", 7},
    {68, "1", 8}, {68, "a", 9}, {68, "A", 10}, {68, "i", 11}, {68, "I", 12},
    {70, "DISC", 13}, {70, "SQUARE", 14}, {70, "CIRCLE", 15},
    {66, "1", 16}, {66, "a", 17}, {66, "A", 18}, {66, "i", 19}, {66, "I", 20},
    {66, "DISC", 21}, {66, "SQUARE", 22}, {66, "CIRCLE", 23},
    {8, "LEFT", 24}, {8, "CENTER", 25}, {8, "RIGHT", 26},
    {7, "LEFT", 27}, {7, "CENTER", 28}, {7, "RIGHT", 29},
    {3, "TOP", 30}, {3, "MIDDLE", 31}, {3, "BOTTOM", 32}, {3, "LEFT", 33}, {3, "RIGHT", 34},
    {3, "TEXTTOP", 35}, {3, "ABSMIDDLE", 36}, {3, "ABSBOTTOM", 37},
    {40, "GET", 38}, {40, "POST", 39},
    {4, "TOP", 40}, {4, "BOTTOM", 41},
    {6, "LEFT", 42}, {6, "CENTER", 43}, {6, "RIGHT", 44},
    {73, "TOP", 45}, {73, "MIDDLE", 46}, {73, "BOTTOM", 47},
    {72, "TOP", 48}, {72, "MIDDLE", 49}, {72, "BOTTOM", 50},
    {55, "RECT", 51}, {55, "CIRCLE", 52}, {55, "POLY", 53},
    {500, "CHECKBOX", 54}, {500, "HIDDEN", 55}, {500, "FILE", 56}, {500, "IMAGE", 57},
    {500, "PASSWORD", 58}, {500, "RADIO", 59}, {500, "RESET", 60}, {500, "SUBMIT", 61},
    {500, "TEXT", 62}, {500, "BUTTON", 63},
    {37, "ISMAP", 64}, {46, "NOHREF", 65}, {26, "COMPACT", 66}, {41, "MULTIPLE", 67},
    {54, "SELECTED", 68}, {17, "CHECKED", 69}, {48, "NOWRAP", 70}, {47, "NOSHADE", 71},
};
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 71);

// "NEW ends OPEN OPEN ...": a new element of the first name ends an open element of any listed name.
const char* const kImpliedEnds[] = {
    "FORM ends FORM P HR H1 H2 H3 H4 H5 H6 DL UL OL MENU DIR ADDRESS PRE LISTING XMP HEAD",
    "HEAD ends P",
    "TITLE ends P",
    "BODY ends HEAD STYLE LINK TITLE P",
    "LI ends P H1 H2 H3 H4 H5 H6 DL ADDRESS PRE LISTING XMP HEAD",
    "HR ends P HEAD",
    "H1 ends P HEAD",
    "H2 ends P HEAD",
    "H3 ends P HEAD",
    "H4 ends P HEAD",
    "H5 ends P HEAD",
    "H6 ends P HEAD",
    "DIR ends P HEAD",
    "ADDRESS ends P HEAD",
    "PRE ends P HEAD",
    "LISTING ends P HEAD",
    "XMP ends P HEAD",
    "BLOCKQUOTE ends P HEAD",
    "DL ends P DT MENU DIR ADDRESS PRE LISTING XMP HEAD",
    "DT ends P MENU DIR ADDRESS PRE LISTING XMP HEAD",
    "DD ends P MENU DIR ADDRESS PRE LISTING XMP HEAD",
    "UL ends P HEAD",
    "OL ends P HEAD",
    "MENU ends P HEAD",
    "P ends P HEAD",
    "DIV ends DIV P HEAD",
    "CENTER ends FONT B I P HEAD",
    "A ends A",
    "CAPTION ends P",
    "TABLE ends P HEAD H1 H2 H3 H4 H5 H6 PRE LISTING XMP",
    "TH ends TH TD",
    "TD ends TH TD",
    "TR ends TH TD TR CAPTION",
    "THEAD ends CAPTION",
    "TFOOT ends TH TD TR CAPTION THEAD TBODY",
    "TBODY ends TH TD TR CAPTION THEAD TFOOT TBODY",
};
static_assert(sizeof kImpliedEnds / sizeof kImpliedEnds[0] == 36);

// Each row is one set of tags, and its position is the group number kept by GroupIndex. No name
// stands in two rows now, though the index would hold several groups for a name.
const char* const kGroups[] = {
    "DT DD LI OPTION",
    "H1 H2 H3 H4 H5 H6",
    "UL OL MENU DIR ADDRESS PRE LISTING XMP",
};

// Calls visit(word, length) for each space-separated word of a row until it answers true.
template <typename Visit>
bool AnyWord(const char* row, Visit visit) {
  // The row pointer only moves forward, past spaces and then past a word, so leading and repeated
  // spaces do no harm. ImpliedEndLists relies on this, since the text it passes begins with a
  // space.
  while (*row) {
    while (*row == ' ') ++row;
    const char* start = row;
    while (*row && *row != ' ') ++row;
    // Trailing spaces leave an empty word at the end of the row, and the length test drops it.
    // Words are not terminated, so the visitor must use the length it is given.
    if (row > start && visit(start, static_cast<size_t>(row - start))) return true;
  }
  return false;
}

// The rows of a table found by their names folded to lower case: each folded name keeps its rows
// in table order, so a lookup visits exactly the rows a case-blind scan of the table would match,
// in the same order.
class FoldedIndex {
 public:
  // The callback gives the name of row i, as anything a std::string can be initialised from; the
  // tables supply C strings and ImpliedEndIndex supplies std::string.
  template <typename Name>
  FoldedIndex(size_t count, Name name) {
    // Each row adds at most one key, so reserving count slots means the vector never reallocates
    // while it is filled. A reallocation would move the strings, and short ones may keep their
    // characters inside the object, leaving the map's views dangling.
    keys_.reserve(count);  // the map's keys are views of these strings
    for (size_t i = 0; i < count; ++i) {
      std::string key = name(i);
      for (char& c : key) c = Fold(c);
      if (key.size() > longest_) longest_ = key.size();
      auto found = rows_.find(key);
      if (found == rows_.end()) {
        keys_.push_back(std::move(key));
        // The view must be taken from the stored string and not from the local key, which has just
        // been moved from and ends with this pass of the loop.
        found = rows_.emplace(std::string_view(keys_.back()), std::vector<size_t>()).first;
      }
      // Rows are added in rising order, so front() is the earliest match in the table. The key
      // "aacute", for example, collects rows 1 and 30 of the entity table.
      found->second.push_back(i);
    }
  }
  // Each word stands for the value beside it.
  FoldedIndex(const std::vector<std::string>& words, const std::vector<size_t>& values)
      : FoldedIndex(words.size(), [&words](size_t i) { return words[i]; }) {
    // The delegated constructor has stored word positions, and here each is exchanged for the
    // value at that position, so values needs an entry for each word. In GroupIndex, "H1" is word
    // 4 and ends up standing for group 1.
    for (auto& [key, rows] : rows_)
      for (size_t& row : rows) row = values[row];
  }
  // Moving hands over the vector's buffer, so the strings stay where they are and the map's views
  // remain valid. A copied map would still point into the source's strings, hence the deleted copy
  // operations.
  FoldedIndex(FoldedIndex&&) = default;
  FoldedIndex(const FoldedIndex&) = delete;
  FoldedIndex& operator=(const FoldedIndex&) = delete;
  bool Contains(const char* name) const { return !Find(name).empty(); }

  // The result refers either to a list owned by the index or to a shared empty list, so it is
  // never null but must not outlive the index.
  const std::vector<size_t>& Find(const char* name) const { return Find(name, std::strlen(name)); }
  const std::vector<size_t>& Find(const char* name, size_t n) const {
    static const std::vector<size_t> kNone;
    // No key is longer than longest_, so a longer name cannot match and is turned away before any
    // copying.
    if (n > longest_) return kNone;
    char folded[64];
    std::string long_name;
    char* out = folded;
    // Reached only when the index itself holds a key of more than 64 bytes, because names beyond
    // longest_ have already returned. Other lookups fold on the stack without allocating.
    if (n > sizeof folded) {
      long_name.resize(n);
      out = long_name.data();
    }
    for (size_t i = 0; i < n; ++i) out[i] = Fold(name[i]);
    // The folded copy has no terminator, so the view carries the length.
    const auto found = rows_.find(std::string_view(out, n));
    return found == rows_.end() ? kNone : found->second;
  }

 private:
  std::vector<std::string> keys_;
  std::unordered_map<std::string_view, std::vector<size_t>> rows_;
  size_t longest_ = 0;
};

// The space-separated words of a row, each standing for its place in the row.
FoldedIndex WordsOf(const char* row) {
  std::vector<std::string> words;
  AnyWord(row, [&words](const char* w, size_t n) {
    words.emplace_back(w, n);
    // Answering false keeps AnyWord going to the end of the row, so all the words are collected.
    return false;
  });
  std::vector<size_t> places(words.size());
  for (size_t i = 0; i < places.size(); ++i) places[i] = i;
  return FoldedIndex(words, places);
}

// The index is a function-local static, built on the first call. C++ runs that initialisation once
// even with concurrent callers, and it does not depend on the order in which other static objects
// are set up. The other index functions follow the same pattern.
const FoldedIndex& TagIndex() {
  static const FoldedIndex index(sizeof kTags / sizeof kTags[0], [](size_t i) { return kTags[i].name; });
  return index;
}
const FoldedIndex& AttributeIndex() {
  static const FoldedIndex index(sizeof kAttributes / sizeof kAttributes[0],
                                 [](size_t i) { return kAttributes[i].name; });
  return index;
}
const FoldedIndex& EntityIndex() {
  // Passing kEntityRows rather than the full array size keeps the closing row out of the index.
  static const FoldedIndex index(kEntityRows, [](size_t i) { return kEntities[i].name; });
  return index;
}
const FoldedIndex& ColorIndex() {
  static const FoldedIndex index(static_cast<size_t>(kHtmlColorNameCount),
                                 [](size_t i) { return kHtmlColorNames[i].name; });
  return index;
}
// The implied-end rows by their first word, the tag that ends the others.
const FoldedIndex& ImpliedEndIndex() {
  static const FoldedIndex index(sizeof kImpliedEnds / sizeof kImpliedEnds[0], [](size_t i) {
    const char* row = kImpliedEnds[i];
    // Takes the text before the first space, "FORM" from "FORM ends FORM P ...". A row without a
    // space would make strchr return null and break the subtraction.
    return std::string(row, static_cast<size_t>(std::strchr(row, ' ') - row));
  });
  return index;
}
// The words of each implied-end row's list (after the tag and "ends"), one index per row.
const std::vector<FoldedIndex>& ImpliedEndLists() {
  static const std::vector<FoldedIndex> lists = [] {
    std::vector<FoldedIndex> out;
    out.reserve(sizeof kImpliedEnds / sizeof kImpliedEnds[0]);
    // The inner strchr finds the space after the tag and the outer one the space after "ends", so
    // "HEAD ends P" passes on " P". Each row must therefore name at least one tag after "ends".
    // Lists are appended in table order, which lets TagEndsTag use a row number as the position
    // here.
    for (const char* row : kImpliedEnds) out.emplace_back(WordsOf(std::strchr(std::strchr(row, ' ') + 1, ' ')));
    return out;
  }();
  return lists;
}
// The groups by their words: each word keeps the groups it belongs to, in table order.
const FoldedIndex& GroupIndex() {
  static const FoldedIndex index = [] {
    std::vector<std::string> words;
    std::vector<size_t> groups;
    for (size_t g = 0; g < sizeof kGroups / sizeof kGroups[0]; ++g)
      AnyWord(kGroups[g], [&](const char* w, size_t n) {
        words.emplace_back(w, n);
        // Kept in step with words: entry n is the group of word n, as the two-vector constructor
        // expects.
        groups.push_back(g);
        return false;
      });
    return FoldedIndex(words, groups);
  }();
  return index;
}
// The keyword rows of each attribute, in table order.
const std::unordered_map<int, std::vector<size_t>>& KeywordRows() {
  static const std::unordered_map<int, std::vector<size_t>> rows = [] {
    std::unordered_map<int, std::vector<size_t>> out;
    // Stores row numbers rather than rows, in rising order, so LookupValueKeyword tries an
    // attribute's keywords in table order.
    for (size_t i = 0; i < sizeof kKeywords / sizeof kKeywords[0]; ++i) out[kKeywords[i].attribute].push_back(i);
    return out;
  }();
  return rows;
}

// A character that is not a hex digit counts as 0 and is not reported, so ParseColor reads
// "#12G456" as 0x120456.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

bool IdIn(int id, std::initializer_list<int> ids) {
  for (int x : ids) {
    if (x == id) return true;
  }
  return false;
}

}  // namespace

// Takes the bare name, without '&' or ';', as the table holds it. "eacute" gives 233 and "Eacute"
// gives 201 by exact match; "EACUTE" matches neither exactly and falls back to the earlier row,
// Eacute, for 201. Null and unknown names give 0.
int LookupEntity(const char* name) {
  if (!name) return 0;
  // An exact match first, then one without regard to case, each the first in table order.
  const std::vector<size_t>& rows = EntityIndex().Find(name);
  for (size_t i : rows) {
    if (std::strcmp(kEntities[i].name, name) == 0) return kEntities[i].code;
  }
  return rows.empty() ? 0 : kEntities[rows.front()].code;
}

// On a match, row_name (which may be null) receives the table's own spelling, a constant string
// that needs no freeing. It still tells PRE from XMP when the returned id does not. On failure it
// is left untouched.
int LookupTag(const char* name, const char** row_name) {
  if (!name) return 0;
  const std::vector<size_t>& rows = TagIndex().Find(name);
  if (rows.empty()) return 0;
  const Tag& tag = kTags[rows.front()];
  if (row_name) *row_name = tag.name;
  return tag.id;
}

int LookupAttribute(const char* tag_name, const char* attribute_name) {
  // The original kept names in a 14-byte field: longer ones never match.
  if (!attribute_name || std::strlen(attribute_name) > 13) return 0;
  // An empty tag name equals none of the named tags, so a missing tag can match just the rows
  // meant for any tag.
  if (!tag_name) tag_name = "";
  for (size_t i : AttributeIndex().Find(attribute_name)) {
    const Attribute& row = kAttributes[i];
    // The first fitting row wins, which is why tag-specific rows must precede the general one:
    // NAME gives 43 on META and 45 on A. A name with no general row can fail on some tags, as
    // ALIGN on UL gives 0.
    if (row.tag[0] == '\0' || SameName(row.tag, tag_name)) return row.id;
  }
  return 0;
}

int LookupValueKeyword(int attribute_id, const char* text) {
  if (!text) return 0;
  const auto found = KeywordRows().find(attribute_id);
  if (found == KeywordRows().end()) return 0;
  for (size_t i : found->second) {
    // The exact pass has to come first. For attribute 68 a case-blind search for "A" would stop at
    // the earlier "a" row and give 9 instead of 10.
    if (std::strcmp(kKeywords[i].text, text) == 0) return kKeywords[i].value;
  }
  for (size_t i : found->second) {
    // Reached when no spelling matched exactly, so "left" under attribute 5 still gives 1.
    if (SameName(kKeywords[i].text, text)) return kKeywords[i].value;
  }
  return 0;
}

// The three outputs are written only on a match and must not be null then.
bool LookupColorName(const char* name, uint8_t* r, uint8_t* g, uint8_t* b) {
  if (!name) return false;
  const std::vector<size_t>& rows = ColorIndex().Find(name);
  if (rows.empty()) return false;
  const HTML_COLOR_NAME& row = kHtmlColorNames[rows.front()];
  *r = row.r;
  *g = row.g;
  *b = row.b;
  return true;
}

// Accepts '#' with exactly six digits, or a colour name; digits without the '#' are looked up as a
// name. The result is packed as 0xRRGGBB, and rgb stays untouched when false is returned.
bool ParseColor(const char* text, uint32_t* rgb) {
  if (!text) return false;
  if (text[0] == '#') {
    if (std::strlen(text) != 7) return false;
    uint32_t value = 0;
    // Each digit shifts the earlier ones up by four bits, so the first pair ends in the red byte:
    // "#FF8000" becomes 0xFF8000.
    for (int i = 1; i <= 6; ++i) value = (value << 4) | static_cast<uint32_t>(HexDigit(text[i]));
    *rgb = value;
    return true;
  }
  // Left uninitialised on purpose of use: they are read only after LookupColorName has returned
  // true and filled them.
  uint8_t r, g, b;
  if (!LookupColorName(text, &r, &g, &b)) return false;
  *rgb = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  return true;
}

// The relation has a direction: a new LI ends an open P, but a new P does not end an open LI. Null
// or unlisted names give false.
bool TagEndsTag(const char* new_name, const char* open_name) {
  if (!new_name || !open_name) return false;
  // The first matching row decides; its list follows the tag and the word "ends".
  const std::vector<size_t>& rows = ImpliedEndIndex().Find(new_name);
  if (rows.empty()) return false;
  // The number found by ImpliedEndIndex is a row of kImpliedEnds, and the lists hold one entry for
  // each such row in the same order.
  return ImpliedEndLists()[rows.front()].Contains(open_name);
}

bool IsGroupedTag(const char* name) { return name && GroupIndex().Contains(name); }

// True when both names appear in one row of kGroups, so a grouped tag shares a group with itself.
// H1 and H3 are both in group 1 and match; LI is in group 0 and UL in group 2, so they do not. An
// unknown name has no groups and gives false.
bool TagsShareGroup(const char* name, const char* other) {
  if (!name || !other) return false;
  const std::vector<size_t>& others = GroupIndex().Find(other);
  for (size_t group : GroupIndex().Find(name))
    for (size_t g : others)
      if (g == group) return true;
  return false;
}

// Works on ids, so tags with one id get one answer: MENU is treated just as UL.
bool IsBlockContainerTag(int id) {
  return IdIn(id, {TAG_HTML, TAG_HEAD, TAG_BODY, TAG_DL, TAG_BLOCKQUOTE, TAG_DIR, TAG_FORM, TAG_OL,
                   TAG_UL, TAG_DD, TAG_LI, TAG_MAP, TAG_DIV, TAG_CENTER, TAG_TABLE, TAG_THEAD,
                   TAG_TBODY, TAG_TFOOT, TAG_TR, TAG_TD, TAG_TH});
}

bool IsInlineTag(int id) {
  return IdIn(id, {TAG_C, TAG_IMG, TAG_A, TAG_I, TAG_B, TAG_TT, TAG_U, TAG_STRIKE, TAG_BIG,
                   TAG_SMALL, TAG_FONT, TAG_EM, TAG_STRONG, TAG_DFN, TAG_CODE, TAG_SAMP, TAG_KBD,
                   TAG_VAR, TAG_CITE, TAG_INPUT, TAG_BR, TAG_SUB, TAG_SUP, TAG_BASEFONT, TAG_NOBR,
                   TAG_WBR, TAG_SELECT, TAG_APPLET, TAG_OBJECT, TAG_PARAM, TAG_OPTION,
                   TAG_TEXTAREA});
}

// TAG_DD is in the block container list as well, so the categories overlap and a true answer here
// does not rule out the other.
bool IsTextContainerTag(int id) {
  return IdIn(id, {TAG_P, TAG_H1, TAG_H2, TAG_H3, TAG_H4, TAG_H5, TAG_H6, TAG_TITLE, TAG_DT,
                   TAG_DD, TAG_ADDRESS, TAG_CAPTION});
}

// Apart from TAG_ADDRESS, each listed tag has a bit of its own, so results can be combined with OR
// in one 32-bit mask. Tags not listed give 0, which adds nothing to such a mask.
uint32_t StyleBitOfTag(int id) {
  switch (id) {
    case TAG_IMG: return 0x1;
    case TAG_A: return 0x2;
    case TAG_I: return 0x4;
    case TAG_B: return 0x8;
    case TAG_TT: return 0x10;
    case TAG_U: return 0x20;
    case TAG_STRIKE: return 0x40;
    case TAG_BIG: return 0x80;
    case TAG_SMALL: return 0x100;
    case TAG_FONT: return 0x200;
    case TAG_EM: return 0x400;
    case TAG_STRONG: return 0x800;
    case TAG_DFN: return 0x1000;
    case TAG_CODE: return 0x2000;
    case TAG_SAMP: return 0x4000;
    case TAG_KBD: return 0x8000;
    case TAG_VAR: return 0x10000;
    case TAG_CITE: return 0x20000;
    case TAG_INPUT: return 0x40000;
    case TAG_BR: return 0x80000;
    case TAG_SUB: return 0x100000;
    case TAG_SUP: return 0x200000;
    case TAG_BASEFONT: return 0x400000;
    case TAG_NOBR: return 0x800000;
    case TAG_WBR: return 0x1000000;
    // Shares the bit of TAG_I, so a mask with 0x4 set does not tell which of the two tags set it.
    case TAG_ADDRESS: return 0x4;
    default: return 0;
  }
}

// Reads a leading number and ignores what follows, so "12px" gives 12. Spaces are not skipped: "
// 5" stops at once and gives 0, as do null and empty text.
int32_t ParseSignedInt(const char* text) {
  if (!text) return 0;
  int64_t value = 0;
  bool negative = false;
  for (const char* p = text; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      // Holding the value at the 32-bit maximum on each digit keeps the next multiplication well
      // inside 64 bits. "9999999999" gives 2147483647, and with a minus sign -2147483647, so the
      // result can always be negated.
      if (value > INT32_MAX) value = INT32_MAX;  // held, never overflowing
    } else if (*p == '+' && value == 0) {
      // The sign tests look at the value and not the position, so signs are accepted until a
      // nonzero digit has been read: "+-5" and "0-5" both give -5. A second minus ends the scan,
      // so "--5" gives 0.
      continue;
    } else if (*p == '-' && value == 0 && !negative) {
      negative = true;
    } else {
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}
