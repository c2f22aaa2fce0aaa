#include "htmlengine/html_view.h"

#include <array>
#include <cctype>
#include <cstring>

#include "htmlengine/html_tables.h"
#include "shared_imagereader/stream.h"

namespace {

// isspace of the C library, on the byte's unsigned value, read once into a table (the parser asks
// for every byte); 0xA0 (no-break space) is never a space.
bool IsSpace(int c) {
  static const std::array<bool, 256> kSpaces = [] {
    std::array<bool, 256> spaces{};
    for (int b = 1; b < 256; ++b) spaces[static_cast<size_t>(b)] = b != 0xA0 && std::isspace(b);
    return spaces;
  }();
  return c > 0 && kSpaces[static_cast<unsigned char>(c)];
}

bool IsNameChar(int c) { return c > 0 && std::isalnum(static_cast<unsigned char>(c)); }

bool SameUrl(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

// Calls visit(node) for every node of the tree, depth first, without recursion.
template <typename Visit>
void ForEachNode(HTML_NODE* root, Visit visit) {
  HTML_NODE* node = root;
  while (node) {
    visit(node);
    if (node->FirstChild()) {
      node = node->FirstChild();
      continue;
    }
    while (node && node != root && !node->NextSibling()) node = node->Parent();
    if (!node || node == root) break;
    node = node->NextSibling();
  }
}

}  // namespace

HTML_VIEW::HTML_VIEW() = default;

HTML_VIEW::~HTML_VIEW() {
  DeletePending();
  // The host's overrides are gone by now: the tree is freed without calling them.
  TREE_NODE::DeleteTree(root_);
  root_ = current_ = nullptr;
  while (resources_) {
    HTML_RESOURCE* next = resources_->next;
    delete resources_;
    resources_ = next;
  }
}

void HTML_VIEW::DeletePending() {
  delete pending_;
  pending_ = nullptr;
}

void HTML_VIEW::ReleaseResources() {
  while (resources_) {
    HTML_RESOURCE* next = resources_->next;
    // A resource that shares an earlier one's handle does not hold a reference of its own.
    if (resources_->handle && !resources_->same) ReleaseResource(resources_->handle);
    delete resources_;
    resources_ = next;
  }
  last_resource_ = nullptr;
}

void HTML_VIEW::DeleteControls() {
  ForEachNode(root_, [this](HTML_NODE* node) {
    for (HTML_CONTROL& control : node->controls) {
      if (control.handle) DeleteControl(&control);
      control.handle = nullptr;
    }
  });
}

void HTML_VIEW::FreeTree() {
  // The runs these point at go with the tree.
  selected_link_ = selected_area_ = previous_link_ = hit_run_ = nullptr;
  title_sent_ = false;
  DeleteControls();
  ReleaseResources();
  TREE_NODE::DeleteTree(root_);
  root_ = current_ = nullptr;
}

void HTML_VIEW::Clear() {
  DeletePending();
  FreeTree();
  parsed_ = 0;
  laid_out_ = rendered_ = false;
  raw_depth_ = 0;
  option_counter_ = nullptr;
  option_select_ = nullptr;
}

int HTML_VIEW::Parse(CStream* stream) {
  DeletePending();
  FreeTree();
  raw_depth_ = raw_tag_ = 0;
  just_closed_ = false;
  parsed_ = stop_ = 0;
  preformatted_ = false;
  option_counter_ = nullptr;
  option_select_ = nullptr;
  previous_char_ = 0;
  after_pre_start_ = false;
  pending_text_.Reset();
  stream_ = stream;
  Advance();
  const char* type = GetContentType();
  if (!type || std::strcmp(type, "text/html") != 0) {
    pending_text_.Reset();
    stream_ = nullptr;
    return 0;
  }
  while (!stop_ && current_char_ != 0) Step();
  DeletePending();
  FlushText();
  EndOfDocument();
  Finish();
  parsed_ = 1;
  pending_text_.Reset();
  stream_ = nullptr;
  return 1;
}

void HTML_VIEW::Advance() {
  uint8_t byte = 0;
  current_char_ = (stream_ && stream_->Read(&byte, 1) == 1) ? byte : 0;
}

void HTML_VIEW::Step() {
  int c = current_char_;
  if (c == '<') {
    Advance();
    if (current_char_ == 0) {
      stop_ = 1;
    } else if (current_char_ == '/') {
      Advance();
      ReadEndTag();
    } else if (current_char_ == '!') {
      Advance();
      SkipDeclaration();
    } else {
      ReadStartTag();
    }
  } else if (c == '&') {
    Advance();
    ReadEntity();
  } else {
    Advance();
    AddChar(c);
  }
}

void HTML_VIEW::AddChar(int c) {
  if (preformatted_) {
    if (c == '\t') {
      pending_text_.Append("        ");
    } else if (c == '\r' || c == '\n') {
      // In a PRE only the line end right after the start tag is dropped: one after any other tag
      // (an empty pending text) separates lines of the block. A text area's value drops every
      // line end that would begin a stretch of its text.
      const bool text_area = raw_depth_ > 0 && raw_tag_ == TAG_TEXTAREA;
      bool drop = (text_area ? pending_text_.Empty() : after_pre_start_) ||
                  (!pending_text_.Empty() && pending_text_.Last() == '\n') || (c == '\n' && previous_char_ == '\r');
      if (!drop) pending_text_.Append('\n');
    } else {
      pending_text_.Append(static_cast<char>(c));
    }
  } else if (IsSpace(c)) {
    if (pending_text_.Last() != ' ') pending_text_.Append(' ');
  } else {
    pending_text_.Append(static_cast<char>(c));
  }
  previous_char_ = c;
  after_pre_start_ = false;  // a carriage return dropped here still takes its line feed (the pair rule)
}

void HTML_VIEW::ReadEntity() {
  char name[kMaxNameLength + 1];
  int length = 0;
  int code = 0;
  auto literal = [&] {
    AddChar('&');
    for (int i = 0; i < length; ++i) AddChar(static_cast<unsigned char>(name[i]));
  };
  for (;;) {
    int c = current_char_;
    if (c == 0) {
      stop_ = 1;
      return;
    }
    if (c == ';') {
      Advance();
      if (code) {
        AddChar(code);
      } else {
        literal();
        AddChar(';');
      }
      return;
    }
    if (!IsNameChar(c) || length == kMaxNameLength) {
      literal();  // the character is left for the main loop
      return;
    }
    name[length++] = static_cast<char>(c);
    name[length] = '\0';
    Advance();
    if (int found = LookupEntity(name)) {
      code = found;
    } else if (code) {
      // The longest known name ended before this character: "&ampx" is "&x".
      AddChar(code);
      AddChar(c);
      return;
    }
  }
}

bool HTML_VIEW::ReadTagName() {
  char name[kMaxNameLength + 1];
  int length = 0;
  while (current_char_ != '>' && !IsSpace(current_char_)) {
    if (current_char_ == 0 || length == kMaxNameLength) {
      stop_ = 1;
      return false;
    }
    const int c = current_char_;
    Advance();
    // A "/" that ends the name ("<br/>") is not part of it.
    if (c == '/' && length > 0 && (current_char_ == '>' || IsSpace(current_char_))) break;
    name[length++] = static_cast<char>(c);
  }
  name[length] = '\0';
  while (IsSpace(current_char_)) Advance();
  const char* row_name = nullptr;
  int id = LookupTag(name, &row_name);
  if (id == 0) {
    // An unknown tag is dropped; its content is not.
    SkipRestOfTag();
    return false;
  }
  DeletePending();
  pending_ = new HTML_NODE(this, id, row_name, 0, nullptr);
  return true;
}

void HTML_VIEW::SkipQuoted() {
  int quote = current_char_;
  Advance();
  while (current_char_ != quote) {
    if (current_char_ == 0) {
      stop_ = 1;
      return;
    }
    if (current_char_ == '\\') Advance();
    if (current_char_ == 0) {
      stop_ = 1;
      return;
    }
    Advance();
  }
  Advance();
}

void HTML_VIEW::SkipRestOfTag() {
  for (;;) {
    if (current_char_ == 0) {
      stop_ = 1;
      return;
    }
    if (current_char_ == '>') {
      Advance();
      return;
    }
    if (current_char_ == '"' || current_char_ == '\'') {
      SkipQuoted();
      if (stop_) return;
    } else {
      Advance();
    }
  }
}

bool HTML_VIEW::ReadAttribute() {
  char name[kMaxNameLength + 1];
  int length = 0;
  while (IsNameChar(current_char_) || current_char_ == '-') {
    if (length == kMaxNameLength) {
      stop_ = 1;
      return false;
    }
    name[length++] = static_cast<char>(current_char_);
    Advance();
  }
  name[length] = '\0';
  if (current_char_ == 0) {
    stop_ = 1;
    return false;
  }
  if (length == 0) {
    // Not a name: skipped up to a space or the end of the tag and ignored.
    while (current_char_ != 0 && !IsSpace(current_char_) && current_char_ != '>') Advance();
    return true;
  }
  auto* attribute = new HTML_ATTRIBUTE;
  attribute->id = LookupAttribute(pending_->tag_name, name);
  while (IsSpace(current_char_)) Advance();
  if (current_char_ != '=') {
    attribute->value = 1;  // a bare attribute
    pending_->AddAttribute(attribute);
    return true;
  }
  Advance();
  while (IsSpace(current_char_)) Advance();
  std::string value;
  // Only the first kMaxAttributeValue characters are kept; the rest is read and dropped.
  auto keep = [&value](int c) {
    if (static_cast<int>(value.size()) < kMaxAttributeValue) value.push_back(static_cast<char>(c));
  };
  if (current_char_ == '"') {
    Advance();
    while (current_char_ != '"') {
      if (current_char_ == '\\') Advance();
      if (current_char_ == 0) {
        delete attribute;
        stop_ = 1;
        return false;
      }
      keep(current_char_);
      Advance();
    }
    Advance();
  } else {
    while (current_char_ != 0 && !IsSpace(current_char_) && current_char_ != '>') {
      keep(current_char_);
      Advance();
    }
  }
  if (int keyword = LookupValueKeyword(attribute->id, value.c_str())) {
    attribute->value = keyword;
  } else {
    attribute->text = std::move(value);
  }
  pending_->AddAttribute(attribute);
  return true;
}

void HTML_VIEW::ReadStartTag() {
  FlushText();
  after_pre_start_ = false;
  if (!ReadTagName()) return;
  const bool opens_pre = pending_->tag_id == TAG_PRE;
  for (;;) {
    while (IsSpace(current_char_)) Advance();
    if (current_char_ == '>') {
      Advance();
      break;
    }
    if (!ReadAttribute()) break;
  }
  if (!stop_) {
    ElementStart();
    after_pre_start_ = opens_pre;
  }
}

void HTML_VIEW::ReadEndTag() {
  FlushText();
  after_pre_start_ = false;
  if (!ReadTagName()) return;
  // Anything but spaces before ">" (an end tag with attributes) ends the parse.
  if (current_char_ != '>') stop_ = 1;
  Advance();
  if (!stop_) {
    pending_->flags |= NODE_END_TAG;
    ElementEnd();
  }
}

// After "<!". A comment ("<!--") runs to the three characters "-->", matched in sequence; the
// dashes that open it count toward the match, and a character that breaks a partial match is not
// tried as its start. Quotes in a comment are text: an apostrophe in "<!-- it's -->" must not hide
// the rest of the page. Any other declaration (a document type, for one) ends at the first ">"
// outside quotes, since its quoted identifiers may hold a ">", so that it does not hide the page
// behind it.
void HTML_VIEW::SkipDeclaration() {
  int matched = 0;
  if (current_char_ == '-') {
    Advance();
    if (current_char_ != '-') {
      SkipRestOfTag();
      return;
    }
    Advance();
    matched = 2;
  } else {
    SkipRestOfTag();
    return;
  }
  static const char kEnd[] = "-->";
  for (;;) {
    int c = current_char_;
    if (c == 0) {
      stop_ = 1;
      return;
    }
    Advance();
    if (c == kEnd[matched]) {
      if (++matched == 3) return;
    } else {
      matched = 0;
    }
  }
}

void HTML_VIEW::FlushText() {
  bool single_space = pending_text_.Length() == 1 && pending_text_.Text()[0] == ' ';
  if (!pending_text_.Empty() && (!single_space || (current_ && current_->IsText()))) {
    DeletePending();
    pending_ = new HTML_NODE(this, TAG_C, "C", NODE_TEXT, nullptr);
    ElementStart();
  }
  pending_text_.Reset();
}

HTML_NODE* HTML_VIEW::FindImpliedEnd(const char* name) const {
  HTML_NODE* found = nullptr;
  bool grouped = IsGroupedTag(name);
  bool is_html = std::strcmp(name, "HTML") == 0;
  bool is_head_or_body = std::strcmp(name, "HEAD") == 0 || std::strcmp(name, "BODY") == 0;
  HTML_NODE* n = current_;
  if (n && just_closed_) n = n->Parent();
  for (; n; n = n->Parent()) {
    if (TagEndsTag(name, n->tag_name) || (grouped && TagsShareGroup(name, n->tag_name))) found = n;
    if (n->tag_id == TAG_HTML) break;
    if ((n->tag_id == TAG_HEAD || n->tag_id == TAG_BODY) && !is_html) break;
    if (n->tag_id == TAG_TABLE && !is_html && !is_head_or_body) break;
  }
  return found;
}

void HTML_VIEW::InsertionPoint(HTML_NODE** parent, HTML_NODE** after) const {
  bool container = current_->flags & (NODE_TEXT_CONTAINER | NODE_BLOCK_CONTAINER);
  if (container && !just_closed_ && current_->depth < kMaxTreeDepth) {
    *parent = current_;
    *after = current_->LastChild();  // normally none yet
  } else if (current_->Parent()) {
    *parent = current_->Parent();
    *after = current_;
  } else {
    // Nothing goes beside the root (content after "</HTML>"): it goes in at the root's end.
    *parent = current_;
    *after = current_->LastChild();
  }
}

void HTML_VIEW::Attach(HTML_NODE* node, HTML_NODE* parent, HTML_NODE* after) {
  node->InsertUnder(parent, after);
  node->flags |= NODE_IN_TREE;
  current_ = node;
  just_closed_ = false;
}

void HTML_VIEW::RecomputePreformatted() {
  preformatted_ = raw_depth_ > 0 && raw_tag_ == TAG_TEXTAREA;
  for (HTML_NODE* n = current_; n && !preformatted_; n = n->Parent()) {
    if (n->tag_id == TAG_PRE) preformatted_ = true;
  }
}

void HTML_VIEW::ElementStart() {
  HTML_NODE* p = pending_;
  if (!p) return;
  const int id = p->tag_id;
  const bool is_text = p->flags & NODE_TEXT;
  const bool is_end = p->flags & NODE_END_TAG;

  // Raw content (an OBJECT shown raw, a SELECT, a TEXTAREA) lets only its own elements through.
  if (raw_depth_ > 0) {
    bool passes = is_text ? raw_depth_ == 1 && (raw_tag_ == TAG_TEXTAREA || raw_tag_ == TAG_SELECT)
                          : (id == TAG_OBJECT || id == TAG_APPLET || id == TAG_PARAM || id == TAG_TEXTAREA ||
                             id == TAG_SELECT || id == TAG_OPTION);
    if (!passes) {
      DeletePending();
      just_closed_ = false;
      return;
    }
  }

  if (IsInlineTag(id)) p->flags |= NODE_TEXT_LEVEL;
  if (IsTextContainerTag(id)) p->flags |= NODE_TEXT_CONTAINER;
  if (IsBlockContainerTag(id)) p->flags |= NODE_BLOCK_CONTAINER;
  if (id == TAG_PRE) p->flags |= NODE_TEXT_CONTAINER | NODE_BLOCK_CONTAINER;

  if (!root_) {
    if (id == TAG_HTML) {
      root_ = p;
      pending_ = nullptr;
      Attach(p, nullptr, nullptr);
      RecomputePreformatted();
      return;
    }
    root_ = new HTML_NODE(this, TAG_HTML, "HTML", NODE_BLOCK_CONTAINER, nullptr);
    Attach(root_, nullptr, nullptr);
  }

  if (!(p->flags & NODE_TEXT_LEVEL)) {
    if (HTML_NODE* ended = FindImpliedEnd(p->tag_name)) {
      if (ended == current_ && ended->tag_id == TAG_P && !ended->FirstChild() && id == TAG_P) {
        // Empty paragraphs do not pile up: the open one stays.
        DeletePending();
        current_->flags |= NODE_IN_TREE;
        RecomputePreformatted();
        just_closed_ = false;
        return;
      }
      current_ = ended;
      just_closed_ = true;
    }
    HTML_NODE* parent;
    HTML_NODE* after;
    InsertionPoint(&parent, &after);
    pending_ = nullptr;
    Attach(p, parent, after);
    RecomputePreformatted();
    return;
  }

  // A text-level node goes into a text block. First the raw-content bookkeeping.
  if (id == TAG_PARAM && !(raw_depth_ == 1 && (raw_tag_ == TAG_OBJECT || raw_tag_ == TAG_APPLET))) {
    DeletePending();
    return;
  }
  if (id == TAG_OPTION && !(raw_depth_ == 1 && raw_tag_ == TAG_SELECT)) {
    DeletePending();
    return;
  }
  if (is_text && raw_depth_ == 1) {
    raw_text_.Append(pending_text_);
    DeletePending();
    return;
  }
  if (id == TAG_OBJECT) {
    if (raw_depth_ > 0) {
      raw_depth_ += is_end ? -1 : 1;
      DeletePending();
      return;
    }
    if (!is_end) {
      int kind = ObjectKind(p->GetStringAttr(ATTR_DATA, nullptr), p->GetStringAttr(ATTR_TYPE_OBJECT, nullptr),
                            p->GetStringAttr(ATTR_CLASSID, nullptr), p->GetStringAttr(ATTR_CODETYPE, nullptr),
                            p->GetStringAttr(ATTR_CODEBASE, nullptr));
      if (kind == 0) {
        p->flags |= NODE_OBJECT_REFUSED;
      } else {
        if (kind != 1) p->flags |= NODE_OBJECT_CONTROL;
        raw_depth_ = 1;
        raw_tag_ = TAG_OBJECT;
      }
    }
  }
  if (id == TAG_SELECT || id == TAG_TEXTAREA) {
    if (!is_end) {
      if (raw_depth_ == 0) {
        raw_depth_ = 1;
        raw_tag_ = id;
        raw_text_.Reset();
        option_counter_ = nullptr;
        option_select_ = nullptr;
      } else {
        ++raw_depth_;
        DeletePending();
        return;
      }
    } else {
      // A stray end outside any SELECT or TEXTAREA is ignored.
      if (raw_depth_ == 0 || --raw_depth_ != 0) {
        DeletePending();
        return;
      }
    }
  }

  HTML_NODE* parent;
  HTML_NODE* after;
  InsertionPoint(&parent, &after);
  if (!parent || (parent->flags & NODE_BLOCK_CONTAINER)) {
    auto* paragraph = new HTML_NODE(this, TAG_P, "P", NODE_TEXT_CONTAINER, nullptr);
    if (HTML_NODE* ended = FindImpliedEnd("P")) {
      Attach(paragraph, ended->Parent(), ended);
    } else {
      Attach(paragraph, parent, after);
    }
  }
  if (!current_->IsText()) {
    InsertionPoint(&parent, &after);
    Attach(new HTML_NODE(this, TAG_C, "C", NODE_TEXT_LEVEL, nullptr), parent, after);
  }
  HTML_NODE* block = current_;
  RecomputePreformatted();
  if (is_text) {
    AppendToBlock(block, pending_text_.Text(), pending_text_.Length());
  } else {
    AddStyleRun(block, p);
  }
  RecomputePreformatted();
  DeletePending();
}

void HTML_VIEW::AppendToBlock(HTML_NODE* block, const char* text, int length) {
  HTML_TEXT_BUFFER& buffer = block->Text();
  if (!preformatted_ && length > 0 && text[0] == ' ' && (buffer.Empty() || buffer.Last() == ' ')) {
    ++text;
    --length;
  }
  buffer.Append(text, length);
}

void HTML_VIEW::ElementEnd() {
  HTML_NODE* p = pending_;
  if (!p) return;
  if (IsInlineTag(p->tag_id)) {
    p->flags |= NODE_END_TAG;
    if (root_) {
      ElementStart();
    } else {
      DeletePending();
    }
    return;
  }
  for (HTML_NODE* n = current_; n; n = n->Parent()) {
    if (n->tag_id == p->tag_id) {
      current_ = n;
      just_closed_ = true;
      // Whether the text from here on is preformatted follows the blocks still open: a PRE left
      // open inside an enclosing block that closes ends with it.
      RecomputePreformatted();
      break;
    }
  }
  DeletePending();
}

void HTML_VIEW::AddStyleRun(HTML_NODE* block, HTML_NODE* element) {
  const int id = element->tag_id;
  const bool is_end = element->flags & NODE_END_TAG;
  const uint32_t end_bit = is_end ? static_cast<uint32_t>(RUN_END) : 0u;
  auto add = [&](uint32_t flags, bool take_attributes) {
    auto* run = new HTML_ELEMENT;
    run->flags = flags;
    run->offset = block->Text().Length();
    if (take_attributes) run->attributes = element->TakeAttributes();
    block->AddRun(run);
    return run;
  };
  switch (id) {
    case TAG_A:
      add(RUN_A | end_bit, true);
      return;
    case TAG_BASEFONT:
      add(RUN_BASEFONT | end_bit, true);
      return;
    case TAG_FONT:
      add(RUN_FONT | end_bit, true);
      return;
    case TAG_BR:
      if (!is_end) add(RUN_BR, true);
      return;
    case TAG_INPUT:
      if (!is_end) add(RUN_FORM_CONTROL, true);
      return;
    case TAG_IMG:
      // An end tag carries no attributes: it makes an image run without any.
      add(RUN_IMG, true);
      return;
    case TAG_OBJECT: {
      uint32_t flags = RUN_OBJECT | end_bit;
      if (element->flags & NODE_OBJECT_CONTROL) flags |= RUN_FORM_CONTROL;
      add(flags, !(element->flags & NODE_OBJECT_REFUSED));
      return;
    }
    case TAG_C:
      return;  // a SPAN: its own text is empty
    case TAG_SELECT: {
      if (!is_end) {
        add(RUN_FORM_CONTROL, true);
        return;
      }
      HTML_ELEMENT* select = block->LastRun();
      HTML_ATTRIBUTE* counter = option_select_ == select ? option_counter_ : nullptr;
      option_counter_ = nullptr;
      option_select_ = nullptr;
      if (!select || select->flags != RUN_FORM_CONTROL) return;
      if (counter) StoreOptionText(counter);
      select->attributes = new HTML_ATTRIBUTE{select->attributes, ATTR_INPUT_TYPE, -54, std::nullopt};
      return;
    }
    case TAG_TEXTAREA: {
      if (!is_end) {
        add(RUN_FORM_CONTROL, true);
        return;
      }
      HTML_ELEMENT* area = block->LastRun();
      if (!area || area->flags != RUN_FORM_CONTROL) return;
      area->attributes =
          new HTML_ATTRIBUTE{area->attributes, ATTR_VALUE, 0, std::string(raw_text_.Text(), raw_text_.Length())};
      area->attributes = new HTML_ATTRIBUTE{area->attributes, ATTR_INPUT_TYPE, -64, std::nullopt};
      return;
    }
    case TAG_OPTION:
      if (!is_end) OptionStart(block, element);
      return;
    default:
      if (uint32_t bit = StyleBitOfTag(id)) add(bit | end_bit, false);
      return;
  }
}

// The text gathered since the previous OPTION becomes that option's text (600 + index).
void HTML_VIEW::StoreOptionText(HTML_ATTRIBUTE* counter) {
  int n = counter->value;
  if (n < kMaxSelectOptions) {
    raw_text_.Trim();
    counter->next = new HTML_ATTRIBUTE{counter->next, ATTR_OPTION_TEXT + n, 0,
                                       std::string(raw_text_.Text(), raw_text_.Length())};
    counter->value = n + 1;
  }
}

void HTML_VIEW::OptionStart(HTML_NODE* block, HTML_NODE* option) {
  HTML_ELEMENT* select = block->LastRun();
  if (!select || select->flags != RUN_FORM_CONTROL) return;
  if (!option_counter_) {
    option_counter_ = new HTML_ATTRIBUTE{select->attributes, ATTR_OPTION_COUNT, 0, std::nullopt};
    option_select_ = select;
    select->attributes = option_counter_;
  } else if (option_select_ != select) {
    return;  // an OPTION that landed outside its SELECT's text block
  } else {
    StoreOptionText(option_counter_);
    raw_text_.Reset();
  }
  int n = option_counter_->value;
  if (n >= kMaxSelectOptions) return;
  auto append = [select](HTML_ATTRIBUTE* attribute) {
    HTML_ATTRIBUTE** tail = &select->attributes;
    while (*tail) tail = &(*tail)->next;
    *tail = attribute;
  };
  if (option->HasAttr(ATTR_SELECTED, 0)) append(new HTML_ATTRIBUTE{nullptr, ATTR_OPTION_SELECTED + n, 1, std::nullopt});
  if (const char* value = option->GetStringAttr(ATTR_VALUE, nullptr)) {
    append(new HTML_ATTRIBUTE{nullptr, ATTR_OPTION_VALUE + n, 0, std::string(value)});
  }
}

void HTML_VIEW::AddResource(HTML_RESOURCE* resource) {
  for (HTML_RESOURCE* r = resources_; r; r = r->next) {
    if (SameUrl(r->url, resource->url)) {
      resource->same = r;
      resource->handle = r->handle;
      break;
    }
  }
  if (last_resource_) {
    last_resource_->next = resource;
  } else {
    resources_ = resource;
  }
  last_resource_ = resource;
}

void HTML_VIEW::Finish() {
  ForEachNode(root_, [this](HTML_NODE* node) {
    if (node->flags & NODE_RESOURCES_DONE) return;
    node->flags |= NODE_RESOURCES_DONE;
    FinishNode(node);
  });
}

void HTML_VIEW::FinishNode(HTML_NODE* node) {
  if (node->tag_id == TAG_BODY) {
    const char* background = node->GetStringAttr(ATTR_BACKGROUND, nullptr);
    if (load_images_ && background) {
      auto* r = new HTML_RESOURCE;
      r->source = 2;
      r->kind = ATTR_BACKGROUND;
      r->node = node;
      r->url = background;
      AddResource(r);
    }
    return;
  }
  if (node->tag_id == TAG_META) {
    if (node->HasAttr(ATTR_HTTP_EQUIV, 0)) {
      MetaData(node->GetStringAttr(ATTR_HTTP_EQUIV, nullptr), node->GetStringAttr(ATTR_CONTENT, nullptr), 1);
    } else {
      MetaData(node->GetStringAttr(ATTR_NAME_META, nullptr), node->GetStringAttr(ATTR_CONTENT, nullptr), 0);
    }
    return;
  }
  if (!node->IsText() || !(node->flags & NODE_IN_TREE)) return;

  int index = 0;
  int control_count = 0;
  for (HTML_ELEMENT* run = node->Runs(); run; run = run->next, ++index) {
    const int type = run->GetInputType();
    if (type != 0 || run->flags == (RUN_OBJECT | RUN_FORM_CONTROL)) ++control_count;
    int kind = 0;
    const char* url = nullptr;
    if (run->flags == RUN_FORM_CONTROL) {
      if (type == 6 && (url = run->GetStringAttr(ATTR_SRC, nullptr))) kind = ATTR_SRC;
    } else if (run->flags == RUN_OBJECT) {
      if ((url = run->GetStringAttr(ATTR_DATA, nullptr))) kind = ATTR_SRC;
    } else if (run->flags == (RUN_OBJECT | RUN_FORM_CONTROL)) {
      if ((url = run->GetStringAttr(ATTR_DATA, nullptr))) kind = ATTR_DATA;
    } else if ((url = run->GetStringAttr(ATTR_SRC, nullptr))) {
      kind = ATTR_SRC;
    }
    if (!kind) continue;
    auto* r = new HTML_RESOURCE;
    r->source = 1;
    r->kind = static_cast<int16_t>(kind);
    r->run_index = static_cast<int16_t>(index);
    r->node = node;
    r->run = run;
    r->url = url;
    if (run->flags & RUN_OBJECT) {
      r->codebase = run->GetStringAttr(ATTR_CODEBASE, nullptr);
      r->type = run->GetStringAttr(ATTR_TYPE_OBJECT, nullptr);
    }
    AddResource(r);
  }

  // The control records first, so that the host is handed records that stay where they are.
  node->controls.assign(static_cast<size_t>(control_count), HTML_CONTROL{});
  index = 0;
  size_t slot = 0;
  for (HTML_ELEMENT* run = node->Runs(); run; run = run->next, ++index) {
    int type = run->GetInputType();
    if (type == 0 && run->flags == (RUN_OBJECT | RUN_FORM_CONTROL)) type = 13;
    if (type == 0) continue;
    HTML_CONTROL& control = node->controls[slot++];
    control.type = type;
    control.block = node;
    control.run = run;
    control.run_index = static_cast<uint16_t>(index);
    if (type == 2 || type == 6) control.width = 0;  // hidden fields and image inputs get no widget
  }
  for (HTML_CONTROL& control : node->controls) {
    if (control.type != 2 && control.type != 6) control.handle = CreateControl(&control);
  }
}

void HTML_VIEW::MetaData(const char*, const char*, int) {}

int HTML_VIEW::ObjectKind(const char*, const char*, const char*, const char*, const char*) { return 0; }

void* HTML_VIEW::CreateControl(HTML_CONTROL*) { return nullptr; }

void HTML_VIEW::DeleteControl(HTML_CONTROL*) {}

void HTML_VIEW::ReleaseResource(void*) {}
