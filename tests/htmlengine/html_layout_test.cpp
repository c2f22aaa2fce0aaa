// Page layout through whole parsed pages: a host with fixed-width metrics (every character 6
// pixels, ascent 8, descent 2) for exact boxes and lines, and a host measuring with the real
// Liberation fonts for line breaking.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixed_host.h"
#include "html_tree_dump.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"
#include "platform/font.h"
#include "support/html_corpus.h"

namespace {

using html_test::FixedHost;
using html_test::FontCall;
using html_test::Parse;

void Collect(HTML_NODE* node, int tag, std::vector<HTML_NODE*>& out) {
  for (; node; node = node->NextSibling()) {
    if (node->tag_id == tag) out.push_back(node);
    Collect(node->FirstChild(), tag, out);
  }
}

std::vector<HTML_NODE*> All(const HTML_VIEW& view, int tag) {
  std::vector<HTML_NODE*> out;
  Collect(view.Root(), tag, out);
  return out;
}

// The lines of a text block as "offset:width" with "+" for a line after a space and "_" for a
// skipped space.
std::string Lines(const HTML_NODE* block) {
  std::string out;
  for (const HTML_LINE& line : block->lines) {
    if (!out.empty()) out += " ";
    out += std::to_string(line.offset & 0xFFFFFF) + ":" + std::to_string(line.width);
    if (line.offset & HTML_LINE::kAfterSpace) out += "+";
    if (line.offset & HTML_LINE::kSkipSpace) out += "_";
  }
  return out;
}

TEST(HtmlLayout, NeedsAHostThatCanLayOut) {
  HTML_VIEW plain;
  Parse(plain, "<P>text");
  int w = -1, h = -1;
  EXPECT_FALSE(plain.Layout(400, &w, &h, 0, 0, 0, 0));
  EXPECT_FALSE(plain.LaidOut());

  FixedHost host;
  Parse(host, "<P>text");
  ASSERT_TRUE(host.Lay(400));
  EXPECT_TRUE(host.LaidOut());
  EXPECT_EQ(host.logs, std::vector<std::string>{"-- STARTING LAYOUT --\n"});
}

TEST(HtmlLayout, ParagraphGapsAndPageSize) {
  FixedHost host;
  Parse(host, "<BODY><P>one<P>two<H1>head</H1><UL><LI>item</UL></BODY>");
  ASSERT_TRUE(host.Lay(400, 10, 10, 5, 7));
  const auto blocks = All(host, TAG_C);
  ASSERT_EQ(blocks.size(), 4u);
  const int line = FixedHost::kLine;
  // The first paragraph gets no gap; every later block does.
  EXPECT_EQ(blocks[0]->y, 5);
  EXPECT_EQ(blocks[1]->y, 5 + line + 8);
  EXPECT_EQ(blocks[2]->y, 5 + 2 * line + 16);
  // The list item's paragraph is a later block too.
  EXPECT_EQ(blocks[3]->y, 5 + 3 * line + 32);
  // The text runs from the left margin to the width less the right margin.
  EXPECT_EQ(blocks[0]->x, 10);
  EXPECT_EQ(blocks[0]->left_margin, 10);
  EXPECT_EQ(blocks[0]->right_margin, 390);
  EXPECT_EQ(blocks[3]->left_margin, 10 + 32);
  EXPECT_EQ(host.page_height, 5 + 4 * line + 32 + 7);
  EXPECT_EQ(host.page_width, 390);

  // A page whose first paragraph is empty keeps the first-block flag for the next one.
  FixedHost empty;
  Parse(empty, "<P></P><P>two");
  ASSERT_TRUE(empty.Lay(400));
  EXPECT_EQ(All(empty, TAG_C).front()->y, 0);
}

// A comment in the page's head with an apostrophe in it ("it's") hides nothing: the body lays out
// as it would without the comment.
TEST(HtmlLayout, AnApostropheInACommentOfTheHeadLeavesThePageWhole) {
  FixedHost plain, commented;
  Parse(plain, "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY><P>shown here</BODY>");
  Parse(commented, "<HTML><HEAD><!-- it's the index --><TITLE>t</TITLE></HEAD><BODY><P>shown here</BODY>");
  ASSERT_TRUE(plain.Lay(400));
  ASSERT_TRUE(commented.Lay(400));
  EXPECT_GT(commented.page_width, 0);
  EXPECT_EQ(commented.page_width, plain.page_width);
  EXPECT_EQ(commented.page_height, plain.page_height);
  EXPECT_EQ(html_test::Dump(commented), html_test::Dump(plain));
}

TEST(HtmlLayout, WrappingBreaksAfterSpacesAndClipsWordsWiderThanTheLine) {
  struct Case {
    const char* what;
    const char* page;
    int width;
    bool ok;
    const char* lines;
  } cases[] = {
      {"three words in ten characters", "<P>aaaa bbbb cccc", 50, true, "0:24 5:24+ 10:24+"},
      {"all on one line", "<P>aaaa bbbb cccc", 400, true, "0:84"},
      {"a run inside a word keeps the word whole", "<P>aaaa bb<B>bb</B> cccc", 50, true, "0:24 5:24+ 10:24+"},
      {"a line break, and the space after it skipped", "<P>ab<BR> cd", 400, true, "0:12 2:12_"},
      {"a word wider than the line stands alone, as wide as the line", "<P>aaaaaaaaaaaa", 60, true, "0:60"},
      {"and breaks the lines around it", "<P>ab aaaaaaaaaaaa cd", 60, true, "0:12 3:60+ 16:12+"},
      {"in a narrow cell", "<TABLE><TR><TD WIDTH=30>aaaaaaaaaaaa b</TABLE>", 400, true, "0:30 13:6+"},
      {"preformatted text breaks only at line feeds", "<PRE>aaaa bbbb cccc\ndd</PRE>", 60, true, "0:84 15:12"},
      {"a line feed between two runs of preformatted text is a line break",
       "<PRE><CODE>aaaa</CODE>\n<CODE>bb</CODE></PRE>", 400, true, "0:24 5:12"},
      {"NOBR keeps its text on one line", "<P><NOBR>aaaa bbbb cccc</NOBR>", 60, true, "0:84"},
      {"a NOWRAP cell does not wrap", "<TABLE><TR><TD NOWRAP>aaaa bbbb cccc</TD></TR></TABLE>", 60, true, "0:84"},
      {"a cell without NOWRAP wraps", "<TABLE><TR><TD>aaaa bbbb cccc</TD></TR></TABLE>", 50, true,
       "0:24 5:24+ 10:24+"},
  };
  for (const Case& c : cases) {
    FixedHost host;
    Parse(host, c.page);
    EXPECT_EQ(host.Lay(c.width), c.ok) << c.what;
    EXPECT_EQ(host.LaidOut(), c.ok) << c.what;
    if (!c.ok) continue;
    const auto blocks = All(host, TAG_C);
    ASSERT_FALSE(blocks.empty()) << c.what;
    EXPECT_EQ(Lines(blocks.front()), c.lines) << c.what;
    EXPECT_EQ(blocks.front()->height, static_cast<int>(blocks.front()->lines.size()) * FixedHost::kLine) << c.what;
  }
}

// A preformatted block left open inside a block whose end tag comes first ends with it: the line
// feed and the text after the end tag are ordinary text, laid out wrapped from their first letter
// (the tests run under AddressSanitizer, which sees any read before a block's text).
TEST(HtmlLayout, APreLeftOpenEndsWithTheBlockThatHoldsIt) {
  struct Case {
    const char* page;
    const char* last_text;
  } cases[] = {
      {"<DIV><PRE>code</DIV>\ntext", "text"},
      {"<BLOCKQUOTE><XMP>code</BLOCKQUOTE>\ntext", "text"},
      {"<CENTER><LISTING>code</CENTER>\ntext", "text"},
      {"<FORM><PRE>code</FORM>\ntext", "text"},
      {"<PRE></HTML>\n>", ">"},
      {"<DIV><PRE>a\nb</DIV>\n\n  more  text", "more text"},
  };
  for (const Case& c : cases) {
    FixedHost host;
    Parse(host, c.page);
    ASSERT_TRUE(host.Lay(400)) << c.page;
    const auto blocks = All(host, TAG_C);
    ASSERT_FALSE(blocks.empty()) << c.page;
    EXPECT_STREQ(blocks.back()->TextOrEmpty(), c.last_text) << c.page;
    EXPECT_EQ(blocks.back()->lines.size(), 1u) << c.page;
  }
  // The preformatted text itself keeps its line feed.
  FixedHost host;
  Parse(host, "<DIV><PRE>a\nb</DIV>\ntext");
  ASSERT_TRUE(host.Lay(400));
  const auto blocks = All(host, TAG_C);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_STREQ(blocks.front()->TextOrEmpty(), "a\nb");
  EXPECT_EQ(Lines(blocks.front()), "0:6 2:6");
}

TEST(HtmlLayout, ABlockHoldsAtMostAHundredLinesAndTheBlocksAfterItFollow) {
  for (int words : {100, 101}) {
    std::string page = "<P>";
    for (int i = 0; i < words; ++i) page += "word ";
    FixedHost host;
    Parse(host, page + "<B>bold</B><P>after");
    ASSERT_TRUE(host.Lay(40)) << words;
    const auto blocks = All(host, TAG_C);
    ASSERT_EQ(blocks.size(), 2u);
    // The words fill the 100 lines; what follows them (a 101st word, "bold") is kept out.
    EXPECT_EQ(blocks[0]->lines.size(), 100u) << words;
    EXPECT_EQ(blocks[0]->laid_length, 500) << words;
    EXPECT_EQ(blocks[0]->height, 100 * FixedHost::kLine) << words;
    EXPECT_EQ(blocks[1]->y, blocks[0]->y + blocks[0]->height + HTML_VIEW::kParagraphGap) << words;
    // The bold run left out still closes: the next block is not bold.
    EXPECT_EQ(host.fonts.back().flags, 0u) << words;
  }
}

TEST(HtmlLayout, HorizontalRules) {
  struct Case {
    const char* attributes;
    int x, width, height;
  } cases[] = {
      {"", 20, 360, 3},
      {" WIDTH=50%", 100, 200, 3},
      {" WIDTH=100 ALIGN=left", 0, 100, 3},
      {" WIDTH=100 ALIGN=right", 300, 100, 3},
      {" SIZE=5", 20, 360, 7},
      {" SIZE=99999999999 WIDTH=99999999999 ALIGN=left", 0, 16384, 16384},
  };
  for (const Case& c : cases) {
    FixedHost host;
    Parse(host, std::string("<HR") + c.attributes + ">");
    ASSERT_TRUE(host.Lay(400)) << c.attributes;
    const HTML_NODE* hr = All(host, TAG_HR).at(0);
    EXPECT_EQ(hr->x, c.x) << c.attributes;
    EXPECT_EQ(hr->width, c.width) << c.attributes;
    EXPECT_EQ(hr->height, c.height) << c.attributes;
  }
}

TEST(HtmlLayout, ListMarkerTexts) {
  struct Case {
    int number, type;
    std::string text;
  } cases[] = {
      {3, 8, "3. "},      {-4, 8, "-4. "},   {1, 9, "a. "},      {27, 9, "a. "},   {26, 9, "`. "},
      {2, 10, "B. "},     {26, 10, "@. "},   {14, 11, "xiv. "},  {9, 11, "ix. "},  {30, 11, "xxx. "},
      {14, 12, "XIV. "},  {5, 13, ""},       {5, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ListMarkerText(c.number, c.type), c.text) << c.number << " " << c.type;
  // A page's huge number makes a bounded marker.
  EXPECT_LE(ListMarkerText(INT32_MAX, 11).size(), 1010u);
}

TEST(HtmlLayout, ListItemsNumbersAndTypes) {
  FixedHost host;
  Parse(host,
        "<OL START=3><LI>a<LI>b<LI VALUE=10>c<LI TYPE=i>d<LI>e</OL>"
        "<UL TYPE=square><LI>f<LI TYPE=disc>g<LI>h</UL>"
        "<DIR><LI>i<LI>j</DIR>");
  ASSERT_TRUE(host.Lay(400));
  const auto items = All(host, TAG_LI);
  ASSERT_EQ(items.size(), 10u);
  const int numbers[] = {3, 4, 10, 11, 12};
  const int types[] = {8, 8, 8, 11, 11, 14, 13, 13, 15, 15};
  for (size_t i = 0; i < items.size(); ++i) {
    if (i < 5) {
      EXPECT_EQ(items[i]->item_number, numbers[i]) << i;
    }
    EXPECT_EQ(items[i]->list_type, types[i]) << i;
  }
  EXPECT_EQ(items[0]->list_kind, 48);
  EXPECT_EQ(items[5]->list_kind, 72);
  EXPECT_EQ(items[8]->list_kind, 19);
  EXPECT_EQ(items[9]->height >= 4, true);

  // Markers: a bullet is 12 wide; a number is measured, and the block reaches left over it.
  const auto blocks = All(host, TAG_C);
  EXPECT_EQ(blocks[0]->marker_width, 3 * FixedHost::kChar);  // "3. "
  EXPECT_EQ(blocks[0]->x, blocks[0]->left_margin - blocks[0]->marker_width);
  EXPECT_EQ(blocks[5]->marker_width, 12);
}

TEST(HtmlLayout, FontSelectionOverTheStyleStack) {
  struct Case {
    const char* page;
    uint32_t flags;
    int size;
    const char* face;
    uint32_t colour;
  } cases[] = {
      {"<P>x", 0, 3, "", 0},
      {"<P><FONT SIZE=+2><BIG>x", 0x280, 6, "", 0},
      {"<P><BASEFONT SIZE=5><FONT SIZE=-1>x", 0x400200, 4, "", 0},
      {"<P><SMALL><FONT SIZE=1>x", 0x300, 1, "", 0},
      {"<P><FONT SIZE=+99 FACE=Courier COLOR=red>x", 0x200, 7, "Courier", 0xFF0000},
      {"<P><B><I>x", 0xC, 3, "", 0},
      {"<P><A HREF=u>x", 0x2, 3, "", 0},
      {"<P><A NAME=n>x", 0, 3, "", 0},
      {"<P><B>y</B> x", 0, 3, "", 0},
      {"<P><B>y</B>x", 0x8, 3, "", 0},  // a word takes the style of its start
  };
  for (const auto& c : cases) {
    FixedHost host;
    Parse(host, c.page);
    ASSERT_TRUE(host.Lay(400)) << c.page;
    ASSERT_FALSE(host.fonts.empty());
    const FontCall& f = host.fonts.back();  // the font of the last text, "x"
    EXPECT_EQ(f.flags, c.flags) << c.page;
    EXPECT_EQ(f.size, c.size) << c.page;
    EXPECT_EQ(f.face, c.face) << c.page;
    EXPECT_EQ(f.colour, c.colour) << c.page;
  }
}

TEST(HtmlLayout, StyleStackIsBoundedAndEndRunsCloseTheirOwnStyle) {
  HTML_VIEW view;
  std::vector<std::unique_ptr<HTML_ELEMENT>> runs;
  for (int i = 0; i < 25; ++i) {
    runs.push_back(std::make_unique<HTML_ELEMENT>());
    runs.back()->flags = i % 2 ? 0x8 : 0x4;
    EXPECT_EQ(view.PushStyle(runs.back().get()), i < HTML_VIEW::kMaxStyles) << i;
  }
  HTML_ELEMENT end_bold;
  end_bold.flags = 0x8 | RUN_END;
  HTML_ELEMENT end_underline;
  end_underline.flags = 0x20 | RUN_END;
  EXPECT_FALSE(view.PushStyle(&end_underline));
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(view.PushStyle(&end_bold));
  EXPECT_FALSE(view.PushStyle(&end_bold));
  EXPECT_FALSE(view.HasStyle(0x8));
  EXPECT_TRUE(view.HasStyle(0x4));

  // A page of thousands of unclosed styles and form fields lays out.
  std::string page = "<FORM><P>";
  for (int i = 0; i < 3000; ++i) page += "<B><INPUT TYPE=hidden NAME=h>";
  page += "x";
  FixedHost host;
  Parse(host, page);
  EXPECT_TRUE(host.Lay(400));
  EXPECT_EQ(host.fonts.back().flags, 0x8u);
}

TEST(HtmlLayout, InlineAndFloatingImages) {
  FixedHost host;
  Parse(host, "<BODY><P>ab <IMG SRC=i WIDTH=50 HEIGHT=40> cd<P><A HREF=x><IMG SRC=j WIDTH=10 HEIGHT=10></A></BODY>");
  ASSERT_TRUE(host.Lay(400));
  const auto blocks = All(host, TAG_C);
  // A bottom-aligned image raises the line's ascent; x passes border + hspace + width.
  EXPECT_EQ(blocks[0]->lines.at(0).max_ascent, 40);
  const int text_width = 6 * static_cast<int>(std::string(blocks[0]->TextOrEmpty()).size());
  EXPECT_EQ(blocks[0]->lines.at(0).width, text_width + 2 + 2 + 50);
  EXPECT_EQ(blocks[0]->height, 40 + 2 + 1);
  // Inside a link the border counts twice into the size.
  EXPECT_EQ(blocks[1]->lines.at(0).max_ascent, 10 + 4);

  // A left image in the middle of a line floats from the start of the next one.
  FixedHost floats;
  Parse(floats, "<BODY><P>aaaa bbbb <IMG SRC=i ALIGN=left WIDTH=30 HEIGHT=50> cccc dddd</BODY>");
  ASSERT_TRUE(floats.Lay(60));
  const HTML_NODE* body = All(floats, TAG_BODY).at(0);
  ASSERT_EQ(body->floats.size(), 1u);
  const HTML_FLOAT& f = body->floats[0];
  EXPECT_EQ(f.side, 33);
  EXPECT_EQ(f.x, 0);
  EXPECT_EQ(f.y, FixedHost::kLine);  // below the first line
  const HTML_NODE* text = All(floats, TAG_C).at(0);
  // The lines beside it are narrowed by width + hspace: one word each in the 28 pixels left.
  EXPECT_EQ(Lines(text), "0:60 10:24 15:24+");
}

TEST(HtmlLayout, FloatsNarrowLaterBlocksAndBreakClearsThem) {
  FixedHost host;
  Parse(host, "<BODY><P><IMG SRC=i ALIGN=right WIDTH=100 HEIGHT=30>a<BR CLEAR=right>b<P>c</BODY>");
  ASSERT_TRUE(host.Lay(400));
  const HTML_NODE* body = All(host, TAG_BODY).at(0);
  ASSERT_EQ(body->floats.size(), 1u);
  EXPECT_EQ(body->floats[0].x, 300);
  const HTML_NODE* first = All(host, TAG_C).at(0);
  // The break moves the next line below the float (30 + vspace 2).
  EXPECT_EQ(first->height, 32 + FixedHost::kLine);
  ASSERT_EQ(first->lines.size(), 2u);

  FixedHost narrow;
  Parse(narrow, "<BODY><P><IMG SRC=i ALIGN=left WIDTH=100 HEIGHT=80>a<P>b</BODY>");
  ASSERT_TRUE(narrow.Lay(400));
  const HTML_NODE* second = All(narrow, TAG_C).at(1);
  EXPECT_EQ(second->left_margin, 102);
}

TEST(HtmlLayout, HugeAndNegativeImageSizesStayBounded) {
  FixedHost host;
  Parse(host, "<P>a<IMG SRC=i WIDTH=2147483647 HEIGHT=-5 HSPACE=99999999999 BORDER=4000000000>"
              "<IMG SRC=i WIDTH=2147483647 HEIGHT=2147483647><IMG SRC=i ALIGN=left WIDTH=2147483647>b");
  EXPECT_TRUE(host.Lay(400));
  EXPECT_LE(host.page_height, 1 << 24);
}

TEST(HtmlLayout, FormControlsTakeTheHostsSize) {
  FixedHost host;
  Parse(host, "<FORM><P>a<INPUT NAME=t><INPUT TYPE=hidden NAME=h>b</FORM>");
  ASSERT_TRUE(host.Lay(400));
  const HTML_NODE* block = All(host, TAG_C).at(0);
  EXPECT_EQ(block->lines.at(0).width, 6 + 60 + 2 + 6);  // the hidden field takes no room
  // Top-aligned: the control's height beyond the font's ascent goes below the baseline.
  EXPECT_EQ(block->lines.at(0).max_descent, 20 - FixedHost::kAscent);
  EXPECT_EQ(block->controls.at(0).width, 60);

  // A control the host cannot size takes no room; the page still lays out.
  FixedHost refusing;
  refusing.size_controls = false;
  Parse(refusing, "<FORM><P>a<INPUT NAME=t>b</FORM>");
  ASSERT_TRUE(refusing.Lay(400));
  EXPECT_EQ(All(refusing, TAG_C).at(0)->lines.at(0).width, 12);
}

TEST(HtmlLayout, NamedAnchorsRecordTheirYAndFollowTheWidth) {
  FixedHost host;
  Parse(host, "<P>aaaa bbbb <A NAME=here>cc</A>");
  auto anchor_y = [&] {
    for (const HTML_ELEMENT* run = All(host, TAG_C).at(0)->Runs(); run; run = run->next) {
      if (run->flags == RUN_A) return std::string(run->GetStringAttr(32, "none"));
    }
    return std::string("no run");
  };
  ASSERT_TRUE(host.Lay(400));
  EXPECT_EQ(anchor_y(), "0");
  ASSERT_TRUE(host.Lay(40));
  EXPECT_EQ(anchor_y(), std::to_string(FixedHost::kLine));
}

TEST(HtmlLayout, ContextQueries) {
  struct Case {
    const char* page;
    int align, valign;
    bool wrap;
  } cases[] = {
      {"<P>x", 0, 1, true},
      {"<CENTER><P>x</CENTER>", 1, 1, true},
      {"<CENTER><P ALIGN=right>x</CENTER>", 2, 1, true},
      {"<DIV ALIGN=center><P>x</DIV>", 1, 1, true},
      {"<CENTER><PRE>x</PRE></CENTER>", 0, 1, true},
      {"<TABLE><TR ALIGN=right VALIGN=bottom><TD>x</TABLE>", 2, 4, true},
      {"<TABLE><TR><TD ALIGN=center VALIGN=top NOWRAP>x</TABLE>", 1, 3, false},
      {"<TABLE><TR><TH>x</TABLE>", 1, 1, true},
  };
  for (const auto& c : cases) {
    FixedHost host;
    Parse(host, c.page);
    const HTML_NODE* block = All(host, TAG_C).at(0);
    EXPECT_EQ(host.GetBlockAlign(block), c.align) << c.page;
    EXPECT_EQ(host.GetCellVAlign(block), c.valign) << c.page;
    EXPECT_EQ(host.WrapAllowed(block), c.wrap) << c.page;
  }
}

TEST(HtmlLayout, DeepPagesLayOutWithoutRecursingDeeply) {
  for (const char* open : {"<BLOCKQUOTE>", "<UL><LI>", "<B>", "<TABLE><TR><TD>"}) {
    std::string page;
    for (int i = 0; i < 20000; ++i) page += open;
    page += "x";
    FixedHost host;
    Parse(host, page);
    host.Lay(100000);  // may not fit; must not crash
  }
}

TEST(HtmlLayout, LaysOutTheSameTwiceAndFollowsTheWidth) {
  FixedHost host;
  Parse(host, "<P>aaaa bbbb cccc dddd<UL><LI>one two three</UL><HR>");
  ASSERT_TRUE(host.Lay(100));
  const int narrow = host.page_height;
  ASSERT_TRUE(host.Lay(400));
  const int wide = host.page_height;
  ASSERT_TRUE(host.Lay(100));
  EXPECT_EQ(host.page_height, narrow);
  EXPECT_GT(narrow, wide);
}

struct CellBox {
  int x, y, width, height;
};

std::vector<CellBox> Cells(const HTML_VIEW& view) {
  std::vector<CellBox> out;
  for (HTML_NODE* n : All(view, TAG_TD)) out.push_back({n->x, n->y, n->width, n->height});
  return out;
}

TEST(HtmlLayout, TableWidthsAndCellGaps) {
  // Defaults: spacing 2, padding 1, so the inset is 1 and the gap between cells 2 + 2 x 1.
  FixedHost host;
  Parse(host, "<TABLE><TR><TD WIDTH=50>a<TD WIDTH=50>b</TABLE>");
  ASSERT_TRUE(host.Lay(400));
  auto cells = Cells(host);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].x, 2);
  EXPECT_EQ(cells[1].x, 2 + 50 + 4);
  EXPECT_EQ(cells[0].width, 52);
  const HTML_NODE* table = All(host, TAG_TABLE).at(0);
  EXPECT_EQ(table->width, 2 + 2 * 4 + 100);
  EXPECT_TRUE(table->flags & HTML_NODE::kLaysOutChildren);

  // A border adds to the inset on both sides of every cell.
  FixedHost bordered;
  Parse(bordered, "<TABLE BORDER><TR><TD WIDTH=50>a<TD WIDTH=50>b</TABLE>");
  ASSERT_TRUE(bordered.Lay(400));
  cells = Cells(bordered);
  EXPECT_EQ(cells[0].x, 1 + 2);
  EXPECT_EQ(cells[1].x, 3 + 50 + 6);

  // A table of 50% in a 400-pixel column whose cell wants it all is 200 wide.
  FixedHost half;
  Parse(half, "<TABLE WIDTH=50%><TR><TD WIDTH=100%>a</TABLE>");
  ASSERT_TRUE(half.Lay(400));
  EXPECT_EQ(All(half, TAG_TABLE).at(0)->width, 200);

  // The table's own WIDTH holds with short content too: the one column of 12 pixels of text in
  // a 50% table is widened to 200 - 2 (spacing) - 4 (gap) = 194, its cell 194 + 2 x 1 (inset);
  // two columns share the extra of 201 - 46 = 155 as 77 and 78.
  struct Case {
    const char* page;
    int table_width;
    std::vector<int> cell_widths;
  };
  const Case cases[] = {
      {"<TABLE WIDTH=50%><TR><TD>ab</TABLE>", 200, {196}},
      {"<TABLE WIDTH=201><TR><TD>ab<TD>abcd</TABLE>", 201, {12 + 77 + 2, 24 + 78 + 2}},
      {"<TABLE WIDTH=60><TR><TD>abcdef</TABLE>", 60, {36 + 18 + 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    FixedHost h;
    Parse(h, c.page);
    ASSERT_TRUE(h.Lay(400));
    EXPECT_EQ(All(h, TAG_TABLE).at(0)->width, c.table_width);
    std::vector<int> widths;
    for (const HTML_NODE* td : All(h, TAG_TD)) widths.push_back(td->width);
    EXPECT_EQ(widths, c.cell_widths);
  }
}

TEST(HtmlLayout, TableColumnsFollowTheirWidestCells) {
  FixedHost host;
  Parse(host, "<TABLE><TR><TD>aa<TD>bbbb<TR><TD>aaaaaa<TD>b</TABLE><P>after");
  ASSERT_TRUE(host.Lay(400));
  const auto cells = Cells(host);
  ASSERT_EQ(cells.size(), 4u);
  // Columns of 36 and 24 pixels: the second column starts after the first and a gap.
  EXPECT_EQ(cells[1].x, 2 + 36 + 4);
  EXPECT_EQ(cells[3].x, cells[1].x);
  EXPECT_EQ(cells[0].width, 36 + 2);
  EXPECT_EQ(cells[1].width, 24 + 2);
  // Rows: each a line high plus the insets, spaced by the cell spacing.
  EXPECT_EQ(cells[0].y, 2);
  EXPECT_EQ(cells[2].y, cells[0].y + cells[0].height + 2);
  const HTML_NODE* table = All(host, TAG_TABLE).at(0);
  EXPECT_EQ(table->width, 2 + 2 * 4 + 60);
  // The next block follows the table.
  EXPECT_EQ(All(host, TAG_C).back()->y, table->y + table->height + 8);
  // The text in a cell lies inside it.
  for (HTML_NODE* td : All(host, TAG_TD)) {
    for (HTML_NODE* c = td->FirstChild(); c; c = c->NextSibling()) {
      EXPECT_GE(c->y, td->y);
      EXPECT_LE(c->y + c->height, td->y + td->height);
    }
  }
}

TEST(HtmlLayout, TableSpansAndVerticalAlignment) {
  FixedHost host;
  Parse(host,
        "<TABLE><TR><TD ROWSPAN=2>a<TD>b<TR><TD>c<TR><TD COLSPAN=2>dddddddddddddddd</TABLE>"
        "<TABLE><TR><TD HEIGHT=60 VALIGN=bottom>x<TD>y</TABLE>");
  ASSERT_TRUE(host.Lay(400));
  const auto tds = All(host, TAG_TD);
  ASSERT_EQ(tds.size(), 6u);
  EXPECT_EQ(tds[2]->cell_column, 1);  // beside the row-spanning cell
  EXPECT_EQ(tds[2]->cell_row, 1);
  EXPECT_EQ(tds[0]->height, tds[2]->y + tds[2]->height - tds[0]->y);  // covers both rows
  EXPECT_EQ(tds[3]->width, tds[1]->x + tds[1]->width - tds[3]->x);     // covers both columns
  EXPECT_GE(tds[3]->width, 16 * 6 + 2);
  // A short cell's content moves to the bottom (VALIGN) or the middle (the default).
  const HTML_NODE* x = tds[4]->FirstChild();
  const HTML_NODE* y = tds[5]->FirstChild();  // the paragraph, its gap and its line
  while (x && !x->IsText()) x = x->FirstChild();
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->y + x->height, tds[4]->y + tds[4]->height - 1);
  EXPECT_NEAR(y->y - tds[5]->y, (tds[5]->y + tds[5]->height) - (y->y + y->height), 2);
}

TEST(HtmlLayout, TableLimitsAndPlacement) {
  std::string rows;
  for (int i = 0; i < 1100; ++i) rows += "<TR>";
  struct Case {
    const char* what;
    std::string page;
    int rows, columns;  // the grid kept
  } cases[] = {
      {"a column span of 0 spans 1", "<TABLE><TR><TD COLSPAN=0>a<TD>b</TABLE>", 1, 2},
      {"a row span below 1 spans 1", "<TABLE><TR><TD ROWSPAN=-1>a<TR><TD>b<TD>c</TABLE>", 2, 2},
      {"65 columns keep 64", "<TABLE><TR><TD COLSPAN=65>a</TABLE>", 1, 64},
      {"64 columns", "<TABLE><TR><TD COLSPAN=64>a</TABLE>", 1, 64},
      {"a huge span", "<TABLE><TR><TD COLSPAN=4000000000>a<TD COLSPAN=4000000000>b</TABLE>", 1, 64},
      {"more slots than a table holds keep the rows that fit",
       "<TABLE><TR><TD COLSPAN=64>a" + rows + "<TD>b</TABLE>", 65536 / 64, 64},
      {"cells beyond the grid", "<TABLE><TR><TD>a<TR><TD ROWSPAN=3>b<TD>c<TD>d</TABLE>", 2, 3},
      {"a table of captions only", "<TABLE><CAPTION>c</CAPTION></TABLE>", 0, 0},
      {"cells without rows", "<TABLE><TD>a<TD>b</TABLE>", 1, 2},
  };
  for (const Case& c : cases) {
    FixedHost host;
    Parse(host, c.page);
    ASSERT_TRUE(host.Lay(400)) << c.what;
    const HTML_NODE* table = All(host, TAG_TABLE).at(0);
    EXPECT_EQ(table->table_rows, c.rows) << c.what;
    EXPECT_EQ(table->table_columns, c.columns) << c.what;
    if (c.rows) {
      EXPECT_GT(table->height, 0) << c.what;
    }
  }

  FixedHost right;
  Parse(right, "<BODY><TABLE ALIGN=right><TR><TD WIDTH=50>a</TABLE><P>beside</BODY>");
  ASSERT_TRUE(right.Lay(400));
  const HTML_NODE* table = All(right, TAG_TABLE).at(0);
  EXPECT_TRUE(table->flags & HTML_NODE::kFloating);
  EXPECT_EQ(table->x, 400 - table->width);
  EXPECT_EQ(All(right, TAG_TD).at(0)->x, table->x + 2);
  const HTML_NODE* beside = All(right, TAG_C).back();
  EXPECT_LT(beside->y, table->y + table->height);  // the text flows beside the floating table
  EXPECT_EQ(beside->right_margin, table->x);

  FixedHost centred;
  Parse(centred, "<CENTER><TABLE><TR><TD WIDTH=50>a</TABLE></CENTER>");
  ASSERT_TRUE(centred.Lay(400));
  table = All(centred, TAG_TABLE).at(0);
  EXPECT_EQ(table->x, (400 - table->width) / 2);
  EXPECT_EQ(All(centred, TAG_TD).at(0)->x, table->x + 2);

  // A header cell's text is bold.
  FixedHost header;
  Parse(header, "<TABLE><TR><TH>h</TABLE>");
  ASSERT_TRUE(header.Lay(400));
  EXPECT_EQ(header.fonts.back().flags, 0x8u);
}

TEST(HtmlLayout, DebianPagesLayOut) {
  const auto pages = html_corpus::Pages();
  ASSERT_GE(pages.size(), 100u) << "scripts/setup installs the documentation packages";
  size_t laid_out = 0;
  for (const auto& path : pages) {
    FixedHost host;
    Parse(host, html_corpus::Read(path));
    ASSERT_TRUE(host.Lay(800, 8, 8, 8, 8)) << path;
    ++laid_out;
    // Every text block lies on the page.
    for (const HTML_NODE* block : All(host, TAG_C)) {
      EXPECT_GE(block->y, 0) << path;
      EXPECT_LE(block->y + block->height, host.page_height) << path;
      EXPECT_LE(block->lines.size(), static_cast<size_t>(HTML_VIEW::kMaxLines)) << path;
    }
  }
  EXPECT_EQ(laid_out, pages.size());
}

// Measures with a real Liberation face through the font layer.
class FontHost : public FixedHost {
 public:
  FontHost() : font(platform::create_font({"Arial", 13, false, false, false})) {}
  int TextWidth(const char* text, int length) override { return static_cast<int>(font->text_width(text, length)); }
  int FitText(const char* text, int length, int room, int* width) override {
    const int fits = font->placement(text, length, room, 0, nullptr, nullptr);
    int n = fits;
    if (fits < length) {
      while (n > 0 && text[n - 1] != ' ') --n;  // break after a space
    }
    int end = n;
    while (end > 0 && text[end - 1] == ' ') --end;
    *width = static_cast<int>(font->text_width(text, end));
    if (n == 0) {
      int word = 0;
      while (word < length && text[word] != ' ') ++word;
      *width = -static_cast<int>(font->text_width(text, word));
    }
    return n;
  }
  void SelectFont(uint32_t, int, const char*, uint32_t) override {
    RaiseLineFont(font->metrics().ascent, font->metrics().descent);
  }
  std::unique_ptr<platform::Font> font;
};

TEST(HtmlLayout, LinesBreakWhereTheRealFontSaysTheyFit) {
  FontHost host;
  ASSERT_NE(host.font, nullptr);
  const std::string text = "The quick brown fox jumps over the lazy dog while many wide Ms and thin ils wait";
  Parse(host, "<P>" + text);
  const int width = 150;
  ASSERT_TRUE(host.Lay(width));
  const HTML_NODE* block = All(host, TAG_C).at(0);
  ASSERT_GT(block->lines.size(), 2u);
  for (size_t i = 0; i < block->lines.size(); ++i) {
    const HTML_LINE& line = block->lines[i];
    const size_t start = line.offset & 0xFFFFFF;
    const size_t end = i + 1 < block->lines.size() ? (block->lines[i + 1].offset & 0xFFFFFF) : text.size();
    std::string on_line = text.substr(start, end - start);
    while (!on_line.empty() && on_line.back() == ' ') on_line.pop_back();
    EXPECT_EQ(line.width, host.font->text_width(on_line.data(), static_cast<int>(on_line.size()))) << i;
    EXPECT_LE(line.width, width) << i;
    EXPECT_EQ(line.max_ascent, host.font->metrics().ascent);
    if (i + 1 < block->lines.size()) {
      // The next word would not have fitted.
      size_t next = end;
      while (next < text.size() && text[next] != ' ') ++next;
      const std::string longer = text.substr(start, next - start);
      EXPECT_GT(host.font->text_width(longer.data(), static_cast<int>(longer.size())), width) << i;
    }
  }
}

}  // namespace
