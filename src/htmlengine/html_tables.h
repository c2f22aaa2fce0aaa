#pragma once
// The HTML engine's vocabulary: constant tables of character entities, tag names and their ids,
// attribute names (some per tag) and their ids, attribute value keywords, colour names, the
// implied-end rules, the exclusive tag groups, the tag classes and the style bit of each
// text-level element. Every look-up is a linear search that answers the first matching row; names
// are compared without regard to the case of ASCII letters unless a function says otherwise. The
// rest of the engine works only with the numeric ids these tables give.
#include <cstdint>

// Tag ids (LookupTag). PRE, LISTING and XMP share 42; SPAN and C share 12, which is also the id of
// the engine's text blocks; UL and MENU share 72. Id 44 is unused; 0 is an unknown tag.
enum HTML_TAG_ID : int {
  TAG_UNKNOWN = 0,
  TAG_A = 1, TAG_ADDRESS, TAG_APPLET, TAG_AREA, TAG_B, TAG_BASE, TAG_BASEFONT, TAG_BIG,
  TAG_BLOCKQUOTE, TAG_BODY, TAG_BR, TAG_C, TAG_CAPTION, TAG_CENTER, TAG_CITE, TAG_CODE, TAG_DD,
  TAG_DFN, TAG_DIR, TAG_DIV, TAG_DL, TAG_DT, TAG_EM, TAG_FONT, TAG_FORM, TAG_H1, TAG_H2, TAG_H3,
  TAG_H4, TAG_H5, TAG_H6, TAG_HEAD, TAG_HR, TAG_HTML, TAG_I, TAG_IMG, TAG_INPUT, TAG_ISINDEX,
  TAG_KBD, TAG_LI, TAG_LINK, TAG_PRE, TAG_MAP,
  TAG_META = 45, TAG_NOBR, TAG_OBJECT, TAG_OL, TAG_OPTION, TAG_P, TAG_PARAM, TAG_SAMP, TAG_SCRIPT,
  TAG_SELECT, TAG_SMALL, TAG_STRIKE, TAG_STRONG, TAG_STYLE, TAG_SUB, TAG_SUP, TAG_TABLE, TAG_TBODY,
  TAG_TD, TAG_TEXTAREA, TAG_TFOOT, TAG_TH, TAG_THEAD, TAG_TITLE, TAG_TR, TAG_TT, TAG_U, TAG_UL,
  TAG_VAR, TAG_WBR
};

// Attribute ids (LookupAttribute) that the engine reads by number. A name that means different
// things on different tags has an id per meaning, named after the tag (ALIGN on an IMG, APPLET or
// OBJECT is ATTR_ALIGN_IMG; on DIV, Hn, HR or P it is ATTR_ALIGN_BLOCK). Ids 600 and up are made by
// the tree builder for the options of a SELECT.
enum HTML_ATTRIBUTE_ID : int {
  ATTR_UNKNOWN = 0,
  ATTR_ACTION = 1,
  ATTR_CLEAR = 2,
  ATTR_ALIGN_IMG = 3,
  ATTR_ALIGN_BLOCK = 5,
  ATTR_ALIGN_TABLE = 6,
  ATTR_ALIGN_CELL = 7,  // TD and TH
  ATTR_ALIGN_TR = 8,
  ATTR_ALINK = 9,
  ATTR_ALT = 10,
  ATTR_BACKGROUND = 11,
  ATTR_BGCOLOR = 12,
  ATTR_BORDER_IMG = 13,
  ATTR_BORDER_TABLE = 14,
  ATTR_CELLSPACING = 15,
  ATTR_CELLPADDING = 16,
  ATTR_CLASSID = 19,
  ATTR_CODEBASE = 21,
  ATTR_CODETYPE = 22,
  ATTR_COLOR = 23,
  ATTR_COLSPAN = 25,
  ATTR_CONTENT = 27,
  ATTR_COORDS = 28,
  ATTR_DATA = 29,
  ATTR_FACE = 31,
  ATTR_HEIGHT_IMG = 32,
  ATTR_HEIGHT_CELL = 33,
  ATTR_HREF = 34,
  ATTR_HSPACE = 35,
  ATTR_HTTP_EQUIV = 36,
  ATTR_ISMAP = 37,
  ATTR_LINK = 38,
  ATTR_METHOD = 40,
  ATTR_MULTIPLE = 41,
  ATTR_NAME_META = 43,
  ATTR_NAME = 45,
  ATTR_NOHREF = 46,
  ATTR_NOSHADE = 47,
  ATTR_NOWRAP = 48,
  ATTR_ROWS = 52,
  ATTR_OPTION_COUNT = 52,  // the option counter at the head of a SELECT's control run
  ATTR_ROWSPAN = 53,
  ATTR_SELECTED = 54,
  ATTR_SHAPE = 55,
  ATTR_SIZE_BASEFONT = 56,
  ATTR_SIZE_FONT = 57,
  ATTR_SIZE_HR = 58,
  ATTR_SRC = 61,
  ATTR_START = 62,
  ATTR_TEXT = 64,
  ATTR_TITLE = 65,
  ATTR_TYPE_LI = 66,
  ATTR_TYPE_OBJECT = 67,
  ATTR_TYPE_OL = 68,
  ATTR_TYPE_UL = 70,
  ATTR_USEMAP = 71,
  ATTR_VALIGN_CELL = 72,  // TD and TH
  ATTR_VALIGN_TR = 73,
  ATTR_VALUE_LI = 74,
  ATTR_VALUE = 76,
  ATTR_VLINK = 78,
  ATTR_VSPACE = 79,
  ATTR_WIDTH_IMG = 80,
  ATTR_WIDTH_BLOCK = 81,  // HR and TABLE
  ATTR_WIDTH_CELL = 83,   // TD and TH
  ATTR_INPUT_TYPE = 500,
  ATTR_OPTION_TEXT = 600,      // + option index: the option's text
  ATTR_OPTION_VALUE = 1000,    // + option index: the option's VALUE
  ATTR_OPTION_SELECTED = 1400  // + option index: the option is marked SELECTED
};

// Value ids of the ALIGN of an IMG, APPLET or OBJECT (attribute 3), in the order of the line's
// height slots: TOP is slot 0 and ABSBOTTOM slot 7.
enum HTML_IMAGE_ALIGN : int {
  KW_ALIGN_TOP = 30, KW_ALIGN_MIDDLE, KW_ALIGN_BOTTOM, KW_ALIGN_LEFT, KW_ALIGN_RIGHT, KW_ALIGN_TEXTTOP,
  KW_ALIGN_ABSMIDDLE, KW_ALIGN_ABSBOTTOM
};
// Value id of LEFT as the ALIGN of a TABLE (attribute 6).
constexpr int KW_TABLE_ALIGN_LEFT = 42;
// Value ids of the SHAPE of an AREA (attribute 55).
enum HTML_AREA_SHAPE : int { KW_SHAPE_RECT = 51, KW_SHAPE_CIRCLE, KW_SHAPE_POLY };

// Value ids of the TYPE of an INPUT (LookupValueKeyword with attribute 500).
enum HTML_INPUT_KEYWORD : int {
  KW_CHECKBOX = 54, KW_HIDDEN, KW_FILE, KW_IMAGE, KW_PASSWORD, KW_RADIO, KW_RESET, KW_SUBMIT,
  KW_TEXT, KW_BUTTON
};

// Node and run flags of the element tree.
enum HTML_NODE_FLAG : uint32_t {
  NODE_TEXT_CONTAINER = 0x1,
  NODE_TEXT_LEVEL = 0x2,
  NODE_BLOCK_CONTAINER = 0x4,
  NODE_END_TAG = 0x8,        // only on pending nodes
  NODE_TEXT = 0x10,          // only on pending nodes
  NODE_IN_TREE = 0x20,
  NODE_RESOURCES_DONE = 0x40,
  NODE_OBJECT_REFUSED = 0x400,
  NODE_OBJECT_CONTROL = 0x800
};

enum HTML_RUN_FLAG : uint32_t {
  RUN_IMG = 0x1,
  RUN_A = 0x2,
  RUN_FONT = 0x200,
  RUN_FORM_CONTROL = 0x40000,
  RUN_BR = 0x80000,
  RUN_BASEFONT = 0x400000,
  RUN_OBJECT = 0x4000000,
  RUN_END = 0x80000000u
};

// Entity name to Latin-1 code; 0 when unknown. Exact case over the whole table first, then
// without regard to case (AElig 198, aelig 230, AMP 38).
int LookupEntity(const char* name);
// Tag name to tag id, 0 when unknown; on a hit *row_name (when given) is the table's upper-case
// form of the name, which element nodes keep.
int LookupTag(const char* name, const char** row_name = nullptr);
// Attribute id of a name on a tag (the table's form of the tag name); 0 when no row matches.
int LookupAttribute(const char* tag_name, const char* attribute_name);
// Value id of a keyword of an attribute id; 0 when none. Exact case first, then any case, so the
// TYPE of OL tells "a" (9) from "A" (10) while "left" finds LEFT.
int LookupValueKeyword(int attribute_id, const char* text);
bool LookupColorName(const char* name, uint8_t* r, uint8_t* g, uint8_t* b);
// "#" and exactly six hexadecimal digits (another character counts as 0), or a colour name.
// rgb is 0xRRGGBB.
bool ParseColor(const char* text, uint32_t* rgb);

// Whether a new element of new_name implicitly ends an open element of open_name.
bool TagEndsTag(const char* new_name, const char* open_name);
bool IsGroupedTag(const char* name);
bool TagsShareGroup(const char* name, const char* other);

bool IsBlockContainerTag(int tag_id);
bool IsInlineTag(int tag_id);
bool IsTextContainerTag(int tag_id);
uint32_t StyleBitOfTag(int tag_id);
constexpr int InputTypeAttributeId() { return ATTR_INPUT_TYPE; }

// Decimal digits from the start; a "+" is skipped and one "-" negates while nothing but zeros
// came before; anything else ends the number. The value is held at the int32 range.
int32_t ParseSignedInt(const char* text);

// The colour table: 25 names of the page colours, then the X11 colour list.
struct HTML_COLOR_NAME {
  const char* name;
  uint8_t r, g, b;
};
extern const HTML_COLOR_NAME kHtmlColorNames[];
extern const int kHtmlColorNameCount;
