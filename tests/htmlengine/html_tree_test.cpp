// The page parser and tree builder, through whole pages: golden tree dumps (html_tree_dump.h
// explains the format) and the host calls a page causes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html_tree_dump.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"

namespace {

using html_test::Dump;
using html_test::Parse;
using html_test::ParseAndDump;

// Feeds whole pages to HTML_VIEW and checks the tree, the style runs, the resources and the calls
// made to the host. Most tests list Golden rows, which ExpectGolden parses and compares with an
// exact text dump. Where a dump would be too long or would hide the point, a test walks from the
// root through children to a text block and its runs. RecordingView stands in for a host: its
// overrides write each call to a list, so both the arguments and the order can be compared.
// Attribute ids and run flags appear as plain numbers and must agree with the engine's tables.
struct Golden {
  const char* what;
  std::string page;
  // Compared as a whole, including the line end after the last node, so attribute and run order
  // matter too.
  const char* tree;
};

void ExpectGolden(const std::vector<Golden>& cases) {
  for (const Golden& c : cases) {
    // A fresh view for each row keeps one page from influencing the next.
    HTML_VIEW view;
    // The result must be 1 even for broken pages, because a page that stops early still counts as
    // parsed. EXPECT lets the remaining rows run after a failure.
    EXPECT_EQ(Parse(view, c.page), 1) << c.what;
    EXPECT_EQ(Dump(view), c.tree) << c.what << "\n" << c.page;
  }
}

// Text directly in BODY, LI or PRE gets a P of its own, which is why the dumps show P nodes the
// pages never open. A space is dropped at the start of a paragraph but kept at the end, as in "a "
// before </UL>. In PRE a tab becomes a run of spaces, and the three line ends after "b" become
// one.
TEST(HtmlTree, WhitespaceCollapsesOutsidePreformattedText) {
  ExpectGolden({
      {"two spaces and a line end are one space", "<BODY>a  \n b</BODY>",
       "HTML\n  BODY\n    P\n      C \"a b\"\n"},
      {"no leading space in a paragraph", "<P> x</P>", "HTML\n  P\n    C \"x\"\n"},
      {"a lone space between blocks makes nothing", "<UL>\n <LI>a\n</UL>\n<P> </P>",
       "HTML\n  UL\n    LI\n      P\n        C \"a \"\n  P\n"},
      {"0xA0 is never a space", "<P>a\xA0\xA0 \tb", "HTML\n  P\n    C \"a\xA0\xA0 b\"\n"},
      {"tab, CR LF and doubled line feeds in PRE", "<PRE>\r\na\tb\r\n\r\n\nc</PRE> d",
       "HTML\n  PRE\n    P\n      C \"a        b\nc\"\n  P\n    C \"d\"\n"},
      {"in PRE only the line end right after the start tag goes, not one after another tag",
       "<PRE>\n<CODE>a</CODE>\n<CODE>b</CODE>\n</PRE>",
       "HTML\n  PRE\n    P\n      C \"a\nb\n\"\n        run 0x2000 @0\n        run 0x80002000 @1\n"
       "        run 0x2000 @2\n        run 0x80002000 @3\n"},
      {"a second line end after the start tag is a blank line; XMP is PRE", "<XMP>\r\n\r\nx</XMP>",
       "HTML\n  XMP\n    P\n      C \"\nx\"\n"},
  });
}

// A known name is replaced when ";" follows or when more letters run on, so "&ampx" becomes "&x".
// A space after the name leaves it as written, as does the numeric form "&#38;". Results are
// single Latin-1 bytes: &copy; becomes 0xA9.
TEST(HtmlTree, Entities) {
  ExpectGolden({
      {"known, unterminated, run-on, numeric and Latin-1 entities",
       "<P>&amp; &amp x &ampx &#38; &copy; &lt;b&GT; &bogus; &AElig;&aelig;",
       "HTML\n  P\n    C \"& &amp x &x &#38; \xA9 <b> &bogus; \xC6\xE6\"\n"},
      {"a name of 21 characters stays literal", "<P>&abcdefghijklmnopqrstu;",
       "HTML\n  P\n    C \"&abcdefghijklmnopqrst\x75;\"\n"},
      {"&nbsp; is text, not a space", "<P>a &nbsp; b", "HTML\n  P\n    C \"a \xA0 b\"\n"},
  });
}

// An open element may be ended by the tag that follows it, and the search for it does not go past
// the enclosing TABLE. So a new TD closes its neighbour, while a P in a cell leaves the outside
// alone. A paragraph that another P ends while still empty vanishes. When an inner UL has ended
// the outer list, the second </UL> finds nothing open and has no effect.
TEST(HtmlTree, ImpliedEnds) {
  ExpectGolden({
      {"a new P ends the open one", "<BODY><P>one<P>two",
       "HTML\n  BODY\n    P\n      C \"one\"\n    P\n      C \"two\"\n"},
      {"empty paragraphs do not pile up", "<BODY><P><P>two", "HTML\n  BODY\n    P\n      C \"two\"\n"},
      {"LI ends LI through its group", "<UL><LI>a<LI>b</UL>",
       "HTML\n  UL\n    LI\n      P\n        C \"a\"\n    LI\n      P\n        C \"b\"\n"},
      {"a UL in an LI ends the outer list", "<UL><LI>a<UL><LI>b</UL></UL>c",
       "HTML\n  UL\n    LI\n      P\n        C \"a\"\n  UL\n    LI\n      P\n        C \"b\"\n  P\n"
       "    C \"c\"\n"},
      {"table rules stop at their TABLE",
       "<TABLE><TR><TD>a<TD>b<TR><TD>c</TABLE>",
       "HTML\n  TABLE\n    TR\n      TD\n        P\n          C \"a\"\n      TD\n        P\n          C \"b\"\n"
       "    TR\n      TD\n        P\n          C \"c\"\n"},
      {"a P in a cell does not end one outside the table", "<P>x<TABLE><TR><TD><P>y</TABLE>",
       "HTML\n  P\n    C \"x\"\n  TABLE\n    TR\n      TD\n        P\n          C \"y\"\n"},
      {"BODY ends HEAD; TITLE holds its own text",
       "<HTML><HEAD><TITLE>T</TITLE><BODY>x",
       "HTML\n  HEAD\n    TITLE\n      C \"T\"\n  BODY\n    P\n      C \"x\"\n"},
      {"an end tag without an open element is ignored", "<P>a</UL>b", "HTML\n  P\n    C \"ab\"\n"},
      {"content after </HTML> goes in at the root's end", "<HTML><BODY>a</BODY></HTML><P>b",
       "HTML\n  BODY\n    P\n      C \"a\"\n  P\n    C \"b\"\n"},
  });
}

// Text-level tags make no nodes. They become runs on the text block, each with a flag and a
// character offset, and the end of a style repeats the flag with 0x80000000 added: B around "bold"
// gives 0x8 at 0 and 0x80000008 at 4. Attributes go with the run. A bare attribute has the integer
// 1, and a name without a table row gets id 0 but is kept.
TEST(HtmlTree, AttributesAndStyleRuns) {
  ExpectGolden({
      {"B in a paragraph makes a start and an end run", "<P><B>bold</B>",
       "HTML\n  P\n    C \"bold\"\n      run 0x8 @0\n      run 0x80000008 @4\n"},
      {"keywords, a backslash in quotes, bare and unknown attributes; single quotes mean nothing",
       "<P ALIGN=center CLASS=\"a \\\"b\\\"\" NOSHADE onclick='x y'>t",
       "HTML\n  P 5=2 18=\"a \"b\"\" 47=1 0=\"'x\" 0=1\n    C \"t\"\n"},
      {"text-level attributes move into the run; A, FONT, BR, IMG, INPUT",
       "<P>a<A HREF=x.html>b</A><FONT COLOR=red SIZE=+1>c</FONT><BR CLEAR=all></BR>"
       "<IMG SRC=i.gif ALIGN=middle></IMG><INPUT TYPE=checkbox></INPUT><SPAN>d</SPAN>",
       "HTML\n  P\n    C \"abcd\"\n      run 0x2 @1 34=\"x.html\"\n      run 0x80000002 @2\n"
       "      run 0x200 @2 23=\"red\" 57=\"+1\"\n      run 0x80000200 @3\n      run 0x80000 @3 2=6\n"
       "      run 0x1 @3 61=\"i.gif\" 3=31\n      run 0x1 @3\n      run 0x40000 @3 500=54\n"},
      {"ALIGN on INPUT has no row: id 0 with its text", "<INPUT ALIGN=center>",
       "HTML\n  P\n    C \"\"\n      run 0x40000 @0 0=\"center\"\n"},
      {"a non-name character skips to the next space", "<P =x ALIGN=right>t",
       "HTML\n  P 5=3\n    C \"t\"\n"},
      {"unknown tags are dropped, their content is not", "<P>a<BLINK foo='>'>b</BLINK>c",
       "HTML\n  P\n    C \"abc\"\n"},
      {"a slash that ends a tag name is not part of it; one inside a name is", "<P>a<BR/>b<BR/ >c<B/R>d",
       "HTML\n  P\n    C \"abcd\"\n      run 0x80000 @1\n      run 0x80000 @2\n"},
  });
}

// Option i stores its text under 600+i, its value under 1000+i and its selected mark under 1400+i,
// so 1401=1 marks the second option. The option count uses id 52, the same id as ROWS; the counter
// is the integer near the front, while the page's ROWS is a later text entry. Texts are listed
// newest first.
TEST(HtmlTree, SelectCollectsItsOptions) {
  ExpectGolden({
      {"counter, texts, value and selected mark",
       "<SELECT><OPTION VALUE=x>One<OPTION SELECTED>Two</SELECT>",
       "HTML\n  P\n    C \"\"\n      run 0x40000 @0 500=-54 52=2 601=\"Two\" 600=\"One\" 1000=\"x\" 1401=1\n"},
      {"option text is trimmed; block tags inside are dropped; text after continues",
       "<P>a<SELECT NAME=s><OPTION> one </OPTION><P><OPTION>two\n</SELECT>b",
       "HTML\n  P\n    C \"ab\"\n      run 0x40000 @1 500=-54 52=2 601=\"two\" 600=\"one\" 45=\"s\"\n"},
      {"ROWS shares the counter's id without being taken for it",
       "<SELECT ROWS=3><OPTION>a<OPTION>b</SELECT>",
       "HTML\n  P\n    C \"\"\n      run 0x40000 @0 500=-54 52=2 601=\"b\" 600=\"a\" 52=\"3\"\n"},
      {"a paragraph end inside a SELECT moves the rest of it elsewhere",
       "<P>a<SELECT><OPTION>x</P><OPTION>y</SELECT>b",
       "HTML\n  P\n    C \"a\"\n      run 0x40000 @1 52=0\n  P\n    C \"b\"\n"},
      {"an OPTION outside a SELECT is deleted", "<P>a<OPTION>b", "HTML\n  P\n    C \"ab\"\n"},
      {"a SELECT end without a SELECT is ignored", "<P>a</SELECT>b", "HTML\n  P\n    C \"ab\"\n"},
  });
}

// The content becomes attribute 76, placed ahead of the attributes from the page. The line ends
// next to the two tags go, inner line ends and indentation stay, and the B tags are dropped
// without making runs. The space before "after" disappears because the paragraph has no text yet.
TEST(HtmlTree, TextAreaKeepsItsTextAsValue) {
  ExpectGolden({
      {"preformatted value at the head of the control run",
       "<P><TEXTAREA ROWS=2>\nline1\n  <B>line2</B>\n</TEXTAREA> after",
       "HTML\n  P\n    C \"after\"\n      run 0x40000 @0 500=-64 76=\"line1\n  line2\" 52=\"2\"\n"},
  });
}

// The unfinished piece is thrown away and nothing after it is read, but the tree built so far
// remains. In the first row B's start run therefore has no end run, and "after" is missing. Tag
// and attribute names of 21 characters stop the parser, whereas an entity name of that length is
// just text.
TEST(HtmlTree, StopFlagKeepsWhatWasBuilt) {
  ExpectGolden({
      {"an end tag with an attribute", "<P><B>before</B junk>after",
       "HTML\n  P\n    C \"before\"\n      run 0x8 @0\n"},
      {"end of input inside a tag", "<P>a<B", "HTML\n  P\n    C \"a\"\n"},
      {"end of input inside a quoted value", "<P>a<A HREF=\"x>b", "HTML\n  P\n    C \"a\"\n"},
      {"end of input inside an entity", "<P>a &am", "HTML\n  P\n    C \"a \"\n"},
      {"a tag name of 21 characters", "<P>a<ABCDEFGHIJKLMNOPQRSTU>b", "HTML\n  P\n    C \"a\"\n"},
      {"an attribute name of 21 characters", "<P>a<B ABCDEFGHIJKLMNOPQRSTU=1>b",
       "HTML\n  P\n    C \"a\"\n"},
      {"a comment that is never closed", "<P>a<!-- open <P>b", "HTML\n  P\n    C \"a\"\n"},
      {"'--->' does not end a comment", "<P>a<!-- x ---><P>b", "HTML\n  P\n    C \"a\"\n"},
      {"a lone '<' at the end", "<P>a<", "HTML\n  P\n    C \"a\"\n"},
  });
}

// A declaration that is not a comment ends at its first ">" outside quotes, so a document type
// does not hide the page; in a comment a quote is text.
TEST(HtmlTree, DeclarationsAndComments) {
  ExpectGolden({
      {"a document type", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<P>shown",
       "HTML\n  P\n    C \"shown\"\n"},
      {"a document type without a comment end anywhere", "<!DOCTYPE HTML><P>shown",
       "HTML\n  P\n    C \"shown\"\n"},
      {"a comment with '>' inside", "<P>a<!-- x > y -->b", "HTML\n  P\n    C \"ab\"\n"},
      {"the opening dashes count toward the end", "<P>a<!-->b", "HTML\n  P\n    C \"ab\"\n"},
      {"a quoted '>' does not end a document type", "<!DOCTYPE x SYSTEM \"a>b\"><P>shown",
       "HTML\n  P\n    C \"shown\"\n"},
      {"an apostrophe in a comment of the head", "<HTML><HEAD><!-- it's --><TITLE>t</TITLE></HEAD><P>shown",
       "HTML\n  HEAD\n    TITLE\n      C \"t\"\n  P\n    C \"shown\"\n"},
      {"a quote in a comment does not hide its end", "<P>a<!-- say \"hi -->b\"", "HTML\n  P\n    C \"ab\"\"\n"},
      {"a quoted '-->' ends a comment", "<P>a<!-- \"-->\" -->b", "HTML\n  P\n    C \"a\" -->b\"\n"},
  });
}

TEST(HtmlTree, BytesAboveAsciiAreText) {
  // Every byte from 0x80 up, in text, names and values: kept as text, never a space or a name.
  std::string high;
  // The counter is an int because an unsigned char could never exceed 0xFF and the loop would not
  // end.
  for (int c = 0x80; c <= 0xFF; ++c) high.push_back(static_cast<char>(c));
  // Where char is signed these bytes are negative, and some locales count 0x85 or 0xA0 as space.
  // Using them in an unquoted value would reveal either problem, since the value would be cut
  // short.
  std::string page = "<P>" + high + "<B\xE9>x<IMG SRC=" + high + ">&\xE9;</P\x85>";
  HTML_VIEW view;
  ASSERT_EQ(Parse(view, page), 1);
  // Root, then P, then the text block.
  HTML_NODE* block = view.Root()->FirstChild()->FirstChild();
  ASSERT_TRUE(block && block->IsText());
  // "<B\xE9>" is an unknown tag; "</P\x85>" too.
  EXPECT_EQ(std::string(block->TextOrEmpty()), high + "x&\xE9;");
  ASSERT_NE(block->Runs(), nullptr);
  // IMG is the first run because the unknown tag "<B\xE9>" makes none.
  EXPECT_STREQ(block->Runs()->GetStringAttr(ATTR_SRC, nullptr), high.c_str());
}

TEST(HtmlTree, AttributeValuesKeepAtMost255Characters) {
  std::string long_value(300, 'v');
  HTML_VIEW view;
  // The long value appears once in quotes and once without, since both forms must be cut at 255
  // and then read on to their real end. The attributes after them prove that the reader did so.
  Parse(view, "<P CLASS=\"" + long_value + "\" ALIGN=right ID=" + long_value + " TITLE=t>x");
  HTML_NODE* p = view.Root()->FirstChild();
  ASSERT_EQ(p->tag_id, TAG_P);
  EXPECT_EQ(std::string(p->GetStringAttr(18, "")), std::string(255, 'v'));
  EXPECT_EQ(p->GetIntAttr(5, 0), 3);  // the reader stayed in step after the long value
  // ID has no row for P, so its value is found under id 0.
  EXPECT_EQ(std::string(p->GetStringAttr(0, "")), std::string(255, 'v'));
  EXPECT_STREQ(p->GetStringAttr(65, ""), "t");
}

TEST(HtmlTree, SelectKeepsAtMost400Options) {
  // Option 0 is the only one with no SELECTED mark, and its value differs from the pattern of the
  // others, so anything written over its ids would show.
  std::string page = "<SELECT><OPTION VALUE=first>o0";
  for (int i = 1; i < 450; ++i) page += "<OPTION VALUE=v" + std::to_string(i) + " SELECTED>o" + std::to_string(i);
  page += "</SELECT>";
  HTML_VIEW view;
  Parse(view, page);
  HTML_ELEMENT* run = view.Root()->FirstChild()->FirstChild()->Runs();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetIntAttr(ATTR_INPUT_TYPE, 0), -54);
  EXPECT_EQ(run->GetIntAttr(ATTR_OPTION_COUNT, 0), 400);
  EXPECT_STREQ(run->GetStringAttr(ATTR_OPTION_TEXT + 399, ""), "o399");
  // No option text or mark spills into the ids of the values and marks.
  EXPECT_STREQ(run->GetStringAttr(ATTR_OPTION_VALUE, ""), "first");
  // Ids run in blocks of 400: texts 600 to 999, values 1000 to 1399, marks 1400 to 1799. The text
  // of a 401st option would land on 1000, the value of option 0.
  EXPECT_STREQ(run->GetStringAttr(ATTR_OPTION_VALUE + 399, ""), "v399");
  EXPECT_EQ(run->GetIntAttr(ATTR_OPTION_SELECTED, 0), 0);
  EXPECT_FALSE(run->HasAttr(ATTR_OPTION_SELECTED + 400, 0));
  // This is id 1400, the mark of option 0, which must be absent because that option is not
  // selected.
  EXPECT_FALSE(run->HasAttr(ATTR_OPTION_VALUE + 400, 0));
  int count = 0;
  for (HTML_ATTRIBUTE* a = run->attributes; a; a = a->next) ++count;
  // That makes 1201 entries; only 399 marks, because option 0 has none.
  EXPECT_EQ(count, 2 + 400 + 400 + 399);  // type, counter, texts, values, marks
}

// Walks the tree with its own stack, so the walk needs no recursion however deep the tree is. It
// reads the stored depth of each node and does not measure it. The count is added to *nodes, so
// the caller must set that to zero first; root must not be null.
int MaxDepth(HTML_NODE* root, int* nodes) {
  int deepest = 0;
  std::vector<HTML_NODE*> stack{root};
  while (!stack.empty()) {
    HTML_NODE* n = stack.back();
    stack.pop_back();
    ++*nodes;
    deepest = std::max(deepest, static_cast<int>(n->depth));
    for (HTML_NODE* c = n->FirstChild(); c; c = c->NextSibling()) stack.push_back(c);
  }
  return deepest;
}

// Each page opens 20000 levels or more. The end tags are the same for all four patterns, so in
// some pages most of them match nothing. The parser has to keep the depth within kMaxTreeDepth
// without losing content.
TEST(HtmlTree, DeepNestingIsFlattened) {
  for (const char* open : {"<BLOCKQUOTE>", "<TABLE><TR><TD>", "<UL><LI><DL><DD>", "<CENTER><FORM>"}) {
    std::string page;
    for (int i = 0; i < 20000; ++i) page += open;
    page += "deep";
    for (int i = 0; i < 20000; ++i) page += "</BLOCKQUOTE></TD></TR></TABLE>";
    page += "tail";
    HTML_VIEW view;
    ASSERT_EQ(Parse(view, page), 1) << open;
    int nodes = 0;
    EXPECT_LE(MaxDepth(view.Root(), &nodes), HTML_VIEW::kMaxTreeDepth) << open;
    EXPECT_GT(nodes, 20000) << open;  // flattened, not dropped
    // Dump recurses once per level, so it relies on the depth limit checked above.
    EXPECT_NE(Dump(view).find("C \"deep"), std::string::npos) << open;
    // MaxDepth trusts the stored depth, so this confirms that each node's depth and parent link
    // agree with its real place after flattening.
    EXPECT_EQ(html_test::Misplaced(view), 0) << open;
  }
}

// A host that records what the parser asks of it.
class RecordingView : public HTML_VIEW {
 public:
  // Once the base destructor runs, virtual calls no longer reach this class and the call list is
  // gone. Freeing the tree here lets DeleteControl still be recorded.
  ~RecordingView() override { FreeTree(); }

  const char* GetContentType() override { return content_type; }
  void EndOfDocument() override { calls.push_back("end"); }
  void MetaData(const char* name, const char* content, int is_http_equiv) override {
    calls.push_back("meta " + Text(name) + " " + Text(content) + " " + std::to_string(is_http_equiv));
  }
  int ObjectKind(const char* data, const char* type, const char* class_id, const char* code_type,
                 const char* code_base) override {
    calls.push_back("object " + Text(data) + " " + Text(type) + " " + Text(class_id) + " " + Text(code_type) + " " +
                    Text(code_base));
    // The test sets this answer before parsing; it decides how the parser treats the OBJECT's
    // content.
    return object_kind;
  }
  void* CreateControl(HTML_CONTROL* control) override {
    calls.push_back("create " + std::to_string(control->type) + " run " + std::to_string(control->run_index));
    // Handles are just the numbers 1, 2, 3 made into pointers and must not be dereferenced.
    // "delete 2" thus names the widget from the second create call, and no handle is null.
    return reinterpret_cast<void*>(static_cast<intptr_t>(++handles));
  }
  void DeleteControl(HTML_CONTROL* control) override {
    calls.push_back("delete " + std::to_string(reinterpret_cast<intptr_t>(control->handle)));
  }

  // Building a std::string from a null pointer is undefined, so a missing argument is written as
  // "-".
  static std::string Text(const char* s) { return s ? s : "-"; }

  const char* content_type = "text/html";
  int object_kind = 0;
  int handles = 0;
  std::vector<std::string> calls;
};

TEST(HtmlTree, OnlyTextHtmlIsParsed) {
  // The type must match exactly, including case: "TEXT/HTML" is refused. A refused page causes no
  // recorded host call, not even the end of document.
  for (const char* type : {"text/plain", "TEXT/HTML", ""}) {
    RecordingView view;
    view.content_type = type;
    EXPECT_EQ(Parse(view, "<P>x"), 0) << type;
    EXPECT_EQ(view.Root(), nullptr);
    EXPECT_EQ(view.Parsed(), 0);
    EXPECT_TRUE(view.calls.empty());
  }
}

// With answer 0 the content inside OBJECT is parsed as normal page text and the run loses its
// attributes. With 1 or 2 that content is skipped and the attributes stay; 2 also adds the control
// flag 0x40000. In the first dump B starts at 6 because "afall " has six characters, and the
// object's end run falls in the next paragraph, which the inner P opened.
TEST(HtmlTree, ObjectsByTheHostsAnswer) {
  const std::string page =
      "<P>a<OBJECT DATA=m.gif TYPE=image/gif CLASSID=korvan:x>fall <B>back</B><P>x</OBJECT>z";
  struct Case {
    int kind;
    const char* tree;
  } cases[] = {
      {0, "HTML\n  P\n    C \"afall back\"\n      run 0x4000000 @1\n      run 0x8 @6\n      run 0x80000008 @10\n"
          "  P\n    C \"xz\"\n      run 0x84000000 @1\n"},
      {1, "HTML\n  P\n    C \"az\"\n      run 0x4000000 @1 29=\"m.gif\" 67=\"image/gif\" 19=\"korvan:x\"\n"},
      {2, "HTML\n  P\n    C \"az\"\n      run 0x4040000 @1 29=\"m.gif\" 67=\"image/gif\" 19=\"korvan:x\"\n"},
  };
  for (const Case& c : cases) {
    RecordingView view;
    view.object_kind = c.kind;
    Parse(view, page);
    EXPECT_EQ(Dump(view), c.tree) << c.kind;
    ASSERT_FALSE(view.calls.empty());
    // The host is asked while the page is being read, so this call comes before the end of
    // document.
    EXPECT_EQ(view.calls[0], "object m.gif image/gif korvan:x - -");
    HTML_RESOURCE* r = view.Resources();
    if (c.kind == 0) {
      EXPECT_EQ(r, nullptr);  // a refused object keeps no attributes
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->url, "m.gif");
      // The kinds equal attribute ids: 61 is the id of SRC and 29 that of DATA. An object the host
      // treats as kind 1 is registered like an image, even though its address came from DATA.
      EXPECT_EQ(r->kind, c.kind == 1 ? 61 : 29);
      EXPECT_STREQ(r->type, "image/gif");
    }
    bool control = false;
    // Other calls are recorded as well, so the list is searched for the create call and not
    // compared as a whole.
    for (const std::string& call : view.calls) control |= call == "create 13 run 0";
    EXPECT_EQ(control, c.kind == 2);
  }
}

// The inner OBJECT raises a count, so the first </OBJECT> closes only that one and "still in" is
// skipped too. Without the count that text would end up on the page.
TEST(HtmlTree, NestedObjectsInRawContentAreCounted) {
  RecordingView view;
  view.object_kind = 1;
  Parse(view, "<P>a<OBJECT DATA=o1><OBJECT DATA=o2>in</OBJECT>still in</OBJECT>b");
  EXPECT_EQ(Dump(view), "HTML\n  P\n    C \"ab\"\n      run 0x4000000 @1 29=\"o1\"\n");
  EXPECT_EQ(view.calls.front(), "object o1 - - - -");
}

TEST(HtmlTree, FinishRegistersResourcesMetaDataAndControls) {
  RecordingView view;
  Parse(view,
        "<HEAD><META HTTP-EQUIV=refresh CONTENT=5><META NAME=author CONTENT=me></HEAD>"
        "<BODY BACKGROUND=bg.gif><P><IMG SRC=a.gif><IMG SRC=A.GIF><IMG SRC=b.gif>"
        "<FORM ACTION=x><INPUT TYPE=hidden NAME=h><INPUT NAME=q><INPUT TYPE=image SRC=go.gif>"
        "<TEXTAREA>t</TEXTAREA><SELECT><OPTION>o</SELECT></FORM>");
  // The end of document is reported first, then the meta data, then the controls. The hidden input
  // at run 0 and the image input at run 2 get no create call, which explains the gaps in the run
  // numbers.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"end", "meta refresh 5 1", "meta author me 0",
                                                   "create 9 run 1", "create 11 run 3", "create 12 run 4"}));

  std::vector<std::string> urls;
  for (HTML_RESOURCE* r = view.Resources(); r; r = r->next) {
    urls.push_back(std::string(r->url) + " " + std::to_string(r->kind) + " " + std::to_string(r->source) + " " +
                   (r->same ? r->same->url : "-"));
  }
  // Addresses are compared without regard to case: A.GIF keeps its own entry but points to a.gif
  // through "same". The BODY background has source 2, the images from runs have source 1.
  EXPECT_EQ(urls, (std::vector<std::string>{"bg.gif 11 2 -", "a.gif 61 1 -", "A.GIF 61 1 a.gif",
                                            "b.gif 61 1 -", "go.gif 61 1 -"}));

  // The form's text block holds one record per control, in run order.
  HTML_NODE* form_block = nullptr;
  // A resource found in a run points to the text block that holds the run, so go.gif leads to the
  // form's block.
  for (HTML_RESOURCE* r = view.Resources(); r; r = r->next) {
    if (std::string(r->url) == "go.gif") form_block = r->node;
  }
  ASSERT_NE(form_block, nullptr);
  ASSERT_EQ(form_block->controls.size(), 5u);
  std::vector<int> types, widths;
  for (const HTML_CONTROL& c : form_block->controls) {
    types.push_back(c.type);
    widths.push_back(c.width);
    EXPECT_EQ(c.block, form_block);
  }
  EXPECT_EQ(types, (std::vector<int>{2, 9, 6, 11, 12}));
  // Width is 0 for the two controls without a host widget and -1 for the three that have one.
  EXPECT_EQ(widths, (std::vector<int>{0, -1, 0, -1, -1}));
  EXPECT_EQ(form_block->controls[1].handle, reinterpret_cast<void*>(1));

  // A new parse deletes the host's widgets of the old page.
  view.calls.clear();
  Parse(view, "<P>x");
  // The old widgets are deleted before the new page reports its end, and in the order they were
  // created.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"delete 1", "delete 2", "delete 3", "end"}));
  EXPECT_EQ(view.Resources(), nullptr);
}

TEST(HtmlTree, BackgroundsOnlyWhenImagesLoad) {
  HTML_VIEW view;
  view.SetLoadImages(false);
  Parse(view, "<BODY BACKGROUND=bg.gif>x");
  EXPECT_EQ(view.Resources(), nullptr);
}

// Clear deletes the host's widgets along with the tree, but the base address survives and the same
// view can parse again.
TEST(HtmlTree, ClearEmptiesAndKeepsTheBaseUrl) {
  RecordingView view;
  view.BaseUrl().Assign("http://host/dir/");
  Parse(view, "<P><INPUT NAME=q>");
  view.calls.clear();
  view.Clear();
  EXPECT_EQ(view.Root(), nullptr);
  EXPECT_EQ(view.Parsed(), 0);
  EXPECT_EQ(view.calls, (std::vector<std::string>{"delete 1"}));
  EXPECT_STREQ(view.BaseUrl().Text(), "http://host/dir/");
  EXPECT_EQ(Parse(view, "<P>again"), 1);
  EXPECT_EQ(Dump(view), "HTML\n  P\n    C \"again\"\n");
}

TEST(HtmlTree, NodeAttributeReaders) {
  HTML_VIEW view;
  Parse(view, "<TABLE BORDER WIDTH=\"50%\" CELLPADDING=-4x HEIGHT=" + std::string(32, '1') +
                  " ALIGN=center><TR><TD>x");
  HTML_NODE* table = view.Root()->FirstChild();
  ASSERT_EQ(table->tag_id, TAG_TABLE);
  bool percent = false;
  EXPECT_EQ(table->GetLengthAttr(81, 0, &percent), 50);
  EXPECT_TRUE(percent);
  EXPECT_EQ(table->GetLengthAttrOrBare(14, 0, 1, &percent), 1);  // a bare BORDER counts as 1
  // The flag was true from the WIDTH read, so this proves that a plain number sets it back to
  // false.
  EXPECT_FALSE(percent);
  // The second argument is the answer for an absent attribute, the third the one for a bare
  // attribute. BORDER is present without a value, so the 7 is not used.
  EXPECT_EQ(table->GetLengthAttrOrBare(14, 7, 1, &percent), 1);
  EXPECT_EQ(table->GetLengthAttrOrBare(15, 7, 1, &percent), 7);  // absent
  // Reading stops at the first character that is no digit, so "-4x" gives -4.
  EXPECT_EQ(table->GetNumberAttr(16, 9), -4);
  EXPECT_EQ(table->GetNumberAttr(0, 9), 9);  // HEIGHT has no TABLE row; its 32 digits are too long
  EXPECT_EQ(table->GetIntAttr(6, 0), 43);
  EXPECT_EQ(table->GetIntAttr(16, 5), 0);  // a text value reads as integer 0
  EXPECT_STREQ(table->GetStringAttr(6, "none"), "none");  // a keyword has no text
  EXPECT_EQ(table->HasAttr(14, 0), 1);
  // For an absent attribute HasAttr returns its second argument, here -1.
  EXPECT_EQ(table->HasAttr(15, -1), -1);

  HTML_NODE* cell = table->FirstChild()->FirstChild();
  EXPECT_EQ(cell->PreviousSibling(false), nullptr);
  EXPECT_EQ(table->FirstChild()->Parent(), table);
}

TEST(HtmlTree, InputTypesOfControlRuns) {
  HTML_VIEW view;
  Parse(view,
        "<P><INPUT TYPE=checkbox><INPUT TYPE=Hidden><INPUT TYPE=file><INPUT TYPE=password>"
        "<INPUT TYPE=radio><INPUT TYPE=image><INPUT TYPE=reset><INPUT TYPE=submit><INPUT TYPE=text>"
        "<INPUT TYPE=button><TEXTAREA></TEXTAREA><SELECT></SELECT><INPUT><INPUT TYPE=range><B>");
  std::vector<int> types;
  for (HTML_ELEMENT* run = view.Root()->FirstChild()->FirstChild()->Runs(); run; run = run->next) {
    types.push_back(run->GetInputType());
  }
  // The keyword values 54 to 63 become types 1 to 10, so checkbox is 1 and button 10. TEXTAREA and
  // SELECT carry the negative values -64 and -54, which become 11 and 12; the sign keeps SELECT
  // apart from checkbox. An INPUT with no TYPE or an unknown one counts as 9, the same as text,
  // and the run of B gives 0 because it is no control.
  EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 9, 9, 0}));
}

}  // namespace
