/*
 * Implements the nodes of the element tree together with their attribute lists and style runs.
 * Nodes and runs keep attributes in the same kind of linked list, and their getters share one set
 * of lookup helpers, so both answer alike. AddAttribute and AddRun append through tail pointers,
 * which keeps the order of the calls, and the node's destructor deletes what was added.
 * Constructing a node only records its parent; InsertUnder is what links it among the parent's
 * children.
 */
#include "htmlengine/html_node.h"

#include <cstring>

#include "htmlengine/html_tables.h"

namespace {

constexpr uint32_t kNodeFloating = 0x2000;  // set by the layout
constexpr size_t kMaxNumberText = 31;        // longer number texts give the fallback

// When an id occurs twice, the first attribute in the list answers.
const HTML_ATTRIBUTE* Find(const HTML_ATTRIBUTE* list, int id) {
  for (; list; list = list->next) {
    if (list->id == id) return list;
  }
  return nullptr;
}

int32_t IntOf(const HTML_ATTRIBUTE* list, int id, int32_t fallback) {
  const HTML_ATTRIBUTE* a = Find(list, id);
  return a ? a->value : fallback;
}

// A present attribute without text also gives the fallback. The pointer refers to the attribute's
// own string, so it must not be used after the attribute is deleted or its text changed.
const char* StringOf(const HTML_ATTRIBUTE* list, int id, const char* fallback) {
  const HTML_ATTRIBUTE* a = Find(list, id);
  return a && a->text ? a->text->c_str() : fallback;
}

// The attribute's text as a number; fallback when absent, without text or too long. if_bare,
// when given, answers a present attribute without text.
int32_t NumberOf(const HTML_ATTRIBUTE* list, int id, int32_t fallback, const int32_t* if_bare,
                 bool* percent) {
  // Cleared before the first return, so a caller never reads an unset flag when the fallback is
  // given.
  if (percent) *percent = false;
  const HTML_ATTRIBUTE* a = Find(list, id);
  if (!a) return fallback;
  if (!a->text) return if_bare ? *if_bare : fallback;
  if (a->text->size() > kMaxNumberText) return fallback;
  if (percent) *percent = !a->text->empty() && a->text->back() == '%';
  return ParseSignedInt(a->text->c_str());
}

}  // namespace

void HTML_ATTRIBUTE::DeleteList(HTML_ATTRIBUTE* list) {
  while (list) {
    // The link is read before the delete, as the attribute is gone afterwards.
    HTML_ATTRIBUTE* next = list->next;
    delete list;
    list = next;
  }
}

int32_t HTML_ELEMENT::GetIntAttr(int id, int32_t fallback) const { return IntOf(attributes, id, fallback); }

const char* HTML_ELEMENT::GetStringAttr(int id, const char* fallback) const {
  return StringOf(attributes, id, fallback);
}

int HTML_ELEMENT::HasAttr(int id, int fallback) const { return Find(attributes, id) ? 1 : fallback; }

int32_t HTML_ELEMENT::GetLengthAttr(int id, int32_t fallback) const {
  return NumberOf(attributes, id, fallback, nullptr, nullptr);
}

int HTML_ELEMENT::GetInputType() const {
  // The flags must match exactly, so a run that also carries RUN_END gives 0.
  if (flags != RUN_FORM_CONTROL) return 0;
  switch (GetIntAttr(ATTR_INPUT_TYPE, 0)) {
    case KW_CHECKBOX: return 1;
    case KW_HIDDEN: return 2;
    case KW_FILE: return 3;
    case KW_PASSWORD: return 4;
    case KW_RADIO: return 5;
    case KW_IMAGE: return 6;
    case KW_RESET: return 7;
    case KW_SUBMIT: return 8;
    case KW_TEXT: return 9;
    case KW_BUTTON: return 10;
    case -64: return 11;  // a TEXTAREA
    case -54: return 12;  // a SELECT
    default: return 9;
  }
}

HTML_NODE::HTML_NODE(HTML_VIEW* document_, int tag_id_, const char* tag_name_, uint32_t flags_,
                     HTML_NODE* parent)
    : document(document_), tag_id(tag_id_), tag_name(tag_name_), flags(flags_), parent_(parent) {
  // Without a parent the depth stays 0.
  if (parent_) depth = static_cast<uint16_t>(parent_->depth + 1);
}

HTML_NODE::~HTML_NODE() {
  HTML_ATTRIBUTE::DeleteList(attributes);
  // Deleting a run also deletes its attributes, through the run's own destructor.
  while (runs_) {
    HTML_ELEMENT* next = runs_->next;
    delete runs_;
    runs_ = next;
  }
}

// Siblings are linked forwards only, so the search walks from the parent's first child up to this
// node. A first child or a node without a parent gives null.
HTML_NODE* HTML_NODE::PreviousSibling(bool skip_floating) const {
  HTML_NODE* found = nullptr;
  HTML_NODE* n = parent_ ? parent_->FirstChild() : nullptr;
  for (; n && n != this; n = n->NextSibling()) {
    if (!skip_floating || !(n->flags & kNodeFloating)) found = n;
  }
  return found;
}

void HTML_NODE::InsertUnder(HTML_NODE* parent, HTML_NODE* after) {
  parent_ = parent;
  // Only this node's depth is set; nodes already below it keep theirs.
  depth = parent ? static_cast<uint16_t>(parent->depth + 1) : 0;
  if (!parent) return;
  if (after) {
    next_sibling = after->next_sibling;
    after->next_sibling = this;
  } else {
    next_sibling = parent->first_child;
    parent->first_child = this;
  }
  // Without a following sibling this node is the last child, and LastChild would otherwise still
  // name the old one.
  if (!next_sibling) parent->last_child_ = this;
  parent->has_children = true;
}

int32_t HTML_NODE::GetIntAttr(int id, int32_t fallback) const { return IntOf(attributes, id, fallback); }

const char* HTML_NODE::GetStringAttr(int id, const char* fallback) const {
  return StringOf(attributes, id, fallback);
}

int HTML_NODE::HasAttr(int id, int fallback) const { return Find(attributes, id) ? 1 : fallback; }

int32_t HTML_NODE::GetNumberAttr(int id, int32_t fallback) const {
  return NumberOf(attributes, id, fallback, nullptr, nullptr);
}

int32_t HTML_NODE::GetLengthAttr(int id, int32_t fallback, bool* percent) const {
  return NumberOf(attributes, id, fallback, nullptr, percent);
}

int32_t HTML_NODE::GetLengthAttrOrBare(int id, int32_t if_absent, int32_t if_bare, bool* percent) const {
  return NumberOf(attributes, id, if_absent, &if_bare, percent);
}

// The node owns the attribute from here on. Its next link is cleared because the new tail must end
// the list.
void HTML_NODE::AddAttribute(HTML_ATTRIBUTE* attribute) {
  attribute->next = nullptr;
  if (last_attribute_) {
    last_attribute_->next = attribute;
  } else {
    attributes = attribute;
  }
  last_attribute_ = attribute;
  ++attribute_count;
}

HTML_ATTRIBUTE* HTML_NODE::TakeAttributes() {
  HTML_ATTRIBUTE* list = attributes;
  // The tail is cleared with the head; otherwise the next AddAttribute would append to the list
  // just handed over.
  attributes = last_attribute_ = nullptr;
  attribute_count = 0;
  return list;
}

HTML_TEXT_BUFFER& HTML_NODE::Text() {
  // The buffer is made at the first call; until then TextOrEmpty answers with "".
  if (!text_) text_ = std::make_unique<HTML_TEXT_BUFFER>(16);
  return *text_;
}

void HTML_NODE::AddRun(HTML_ELEMENT* run) {
  run->next = nullptr;
  if (last_run_) {
    last_run_->next = run;
  } else {
    runs_ = run;
  }
  last_run_ = run;
}
