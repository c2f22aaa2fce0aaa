// Forms: the name and value pairs of a FORM, encoded as a query (GET) or a multipart body (POST),
// and the reset of a form's controls through the host.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "htmlengine/html_node.h"
#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"

namespace {

// Percent-encoding of a query: a space as "+", letters and digits as they are, a line feed as
// CR LF, everything else as "%XX".
// Names keep also the marks that cannot split a pair (".", "-", "_"), as in "pos.x".
void EncodeInto(std::string& out, const std::string& text, const char* keep = "") {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    // The unsigned copy keeps bytes above 127 from indexing kHex with a negative number; byte 0xE9
    // comes out as "%E9", high four bits first.
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') {
      out += '+';
    } else if (c < 0x80 && (std::isalnum(c) || (c && std::strchr(keep, c)))) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "%0D%0A";
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// Whether the form's ACTION is a URL the browser loads: relative, or http or file.
bool LoadableAction(const char* action) {
  const std::string a = action;
  const size_t colon = a.find(':');
  const size_t slash = a.find_first_of("/\\?#");
  // A colon after the first slash, "?" or "#" belongs to the path, so "a/b:c" counts as relative
  // while "x:a/b" is judged by its scheme.
  if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) return true;
  std::string scheme = a.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "file";
}

constexpr const char* kNameMarks = ".-_";

// Collects the pairs of one submission. GET joins them as "a=1;b=2"; otherwise each pair is one
// multipart part whose value goes in unencoded.
struct FieldWriter {
  int method;
  std::string boundary;
  std::string out;
  int count = 0;

  void Write(const std::string& name, const std::string& value) {
    ++count;
    if (method == HTML_VIEW::kMethodGet) {
      if (!out.empty()) out += ';';
      EncodeInto(out, name, kNameMarks);
      out += '=';
      EncodeInto(out, value);
    } else {
      // These dashes are the two that open a multipart delimiter plus those PostContentType puts
      // before the boundary; the two places must stay in step.
      out += "------------------------------";
      out += boundary;
      out += "\nContent-Disposition: form-data; name=";
      EncodeInto(out, name, kNameMarks);
      out += "\n\n";
      out += value;
      out += '\n';
    }
  }
};

// Visits a node's controls before those of its children, by reference, so that Submit can
// recognise the pressed control by its address.
template <typename Visit>
void ForEachControl(HTML_NODE* node, Visit visit) {
  for (HTML_NODE* n = node; n; n = n->NextSibling()) {
    for (HTML_CONTROL& c : n->controls) visit(c);
    ForEachControl(n->FirstChild(), visit);  // the tree is at most kMaxTreeDepth deep
  }
}

}  // namespace

// Returns the URL to load, or null when there is nothing to load, as after a reset (type 7). For a
// POST the body stays in raw_text_, where GetPostData finds it.
const char* HTML_VIEW::Submit(HTML_CONTROL* control, int flag) {
  if (flag || !control || !control->block) return nullptr;
  HTML_NODE* form = control->block->Parent();
  if (control->type == 7) {
    while (form && form->tag_id != TAG_FORM) form = form->Parent();
    if (!form) return nullptr;
    ForEachControl(form->FirstChild(), [this](HTML_CONTROL& c) {
      if (c.type != 7 && c.type != 8) ResetControl(&c);
    });
    return nullptr;
  }
  if (control->type != 6 && control->type != 8) return nullptr;
  int method = 0;
  // The nearest FORM with a usable method wins: one with an unknown METHOD is passed over for an
  // outer one, but one without ACTION ends the search.
  for (; form; form = form->Parent()) {
    if (form->tag_id != TAG_FORM) continue;
    if (!form->GetStringAttr(ATTR_ACTION, nullptr)) return nullptr;
    method = form->HasAttr(ATTR_METHOD, 0) ? form->GetIntAttr(ATTR_METHOD, 0) : kMethodGet;
    if (method == kMethodGet || method == kMethodPost) break;
  }
  if (!form) return nullptr;
  const char* action = form->GetStringAttr(ATTR_ACTION, nullptr);
  if (!LoadableAction(action)) return nullptr;

  // The boundary is the current time in seconds; post_boundary_ keeps it so that the content type
  // matches the body.
  FieldWriter writer{method, std::to_string(static_cast<long long>(std::time(nullptr))), {}};
  std::vector<char> buffer;
  // The host's text of a control at index: false when it has none.
  auto value_of = [&](HTML_CONTROL& c, int index, std::string* value) {
    // The host is asked twice: without a buffer it gives the bytes needed, with one it fills it
    // and answers 0.
    const int needed = GetControlValue(&c, nullptr, 0, index);
    if (needed < 1) return false;
    buffer.assign(static_cast<size_t>(needed), '\0');
    if (GetControlValue(&c, buffer.data(), needed, index) != 0) return false;
    // Ends the text inside the buffer whatever the host wrote there.
    buffer.back() = '\0';
    *value = buffer.data();
    return true;
  };
  ForEachControl(form->FirstChild(), [&](HTML_CONTROL& c) {
    const char* name = c.run ? c.run->GetStringAttr(ATTR_NAME, nullptr) : nullptr;
    if (!name) return;
    const std::string value = c.run->GetStringAttr(ATTR_VALUE, "");
    std::string text;
    switch (c.type) {
      case 1:
      case 5:
        // For these types an answer of 0 to the bufferless call means the pair is sent, with the
        // VALUE attribute as its value.
        if (GetControlValue(&c, nullptr, 0, 0) == 0) writer.Write(name, value);
        break;
      case 2:
        writer.Write(name, value);
        break;
      case 4:
      case 9:
      case 11:
      case 13:
        if (value_of(c, 0, &text)) writer.Write(name, text);
        break;
      case 6:
        // Only the pressed control sends its click position: name "go" clicked at 12, 5 gives
        // "go.x" 12 and "go.y" 5.
        if (&c == control) {
          writer.Write(std::string(name) + ".x", std::to_string(c.click_x));
          writer.Write(std::string(name) + ".y", std::to_string(c.click_y));
        }
        break;
      case 8:
        if (&c == control) writer.Write(name, value);
        break;
      case 12:
        if (!c.run->HasAttr(ATTR_MULTIPLE, 0)) {
          if (value_of(c, 0, &text)) writer.Write(name, text);
        } else {
          // Each index that has a text gives one pair under the same name; the first index without
          // one ends the list.
          for (int i = 0; i < kMaxSelectOptions && value_of(c, i, &text); ++i) writer.Write(name, text);
        }
        break;
      default:
        break;
    }
  });
  // Set only once the submission goes through; the early returns above leave the previous method
  // and boundary in place.
  form_method_ = method;
  post_boundary_ = writer.boundary;
  if (method == kMethodGet) {
    // "find" with the pair a=1 becomes "find?a=1"; the "?" is added even when no control gave a
    // pair.
    raw_text_.Assign(action);
    raw_text_.Append('?');
    raw_text_.Append(writer.out.c_str(), static_cast<int>(writer.out.size()));
    return raw_text_.Text();
  }
  // The closing delimiter ends the last part, so a form that sent no parts has an empty body.
  if (writer.count > 0) {
    writer.out += "------------------------------";
    writer.out += writer.boundary;
    writer.out += "--\n";
  }
  raw_text_.Reset();
  raw_text_.Append(writer.out.c_str(), static_cast<int>(writer.out.size()));
  return action;
}

const char* HTML_VIEW::GetPostData() const { return form_method_ == kMethodPost ? raw_text_.Text() : nullptr; }

std::string HTML_VIEW::PostContentType() const {
  return "multipart/form-data; boundary=" + std::string(28, '-') + post_boundary_;
}

// ---- resources ----

namespace {

// Gives the address of the list's head, so that the caller can put a new attribute in front; null
// for a resource without a run of its own.
HTML_ATTRIBUTE** AttributesOf(HTML_RESOURCE* r) {
  if (r->source == 1 && r->run) return &r->run->attributes;
  return nullptr;
}

}  // namespace

void HTML_VIEW::LoadResources() {
  for (HTML_RESOURCE* r = resources_; r; r = r->next) {
    if (r->kind != ATTR_SRC && r->kind != ATTR_BACKGROUND) continue;
    int width = 0, height = 0;
    if (r->source == 1 && r->run) {
      width = std::max(0, r->run->GetLengthAttr(ATTR_WIDTH_IMG, 0));
      height = std::max(0, r->run->GetLengthAttr(ATTR_HEIGHT_IMG, 0));
    }
    // The handle is copied at this moment, so the resource shared with must already have been
    // loaded by this loop.
    if (r->same) {
      r->handle = r->same->handle;
    } else if (r->url) {
      char resolved[512];
      if (const char* url = ResolveURL(r->url, resolved, sizeof resolved)) {
        r->handle = LoadResource(url, width, height, &r->host_word);
      }
    }
    if (!r->handle) continue;
    // A recorded 0 means the page gave no size, which is what makes UpdateResourceSizes ask the
    // host for it.
    r->width = static_cast<uint16_t>(std::min(width, 65535));
    r->height = static_cast<uint16_t>(std::min(height, 65535));
  }
  UpdateResourceSizes();
}

// Runs after loading and again at the start of each Layout, so a picture's size is taken up once
// the host knows it. A size found is recorded and not asked for again.
void HTML_VIEW::UpdateResourceSizes() {
  for (HTML_RESOURCE* r = resources_; r; r = r->next) {
    HTML_ATTRIBUTE** list = AttributesOf(r);
    if (!r->handle || !list) continue;
    struct {
      int attr;
      uint16_t* recorded;
      int (HTML_VIEW::*ask)(void*);
    } const sizes[] = {{ATTR_WIDTH_IMG, &r->width, &HTML_VIEW::ResourceWidth},
                       {ATTR_HEIGHT_IMG, &r->height, &HTML_VIEW::ResourceHeight}};
    for (const auto& s : sizes) {
      if (*s.recorded != 0) continue;
      bool present = false;
      for (HTML_ATTRIBUTE* a = *list; a; a = a->next) present = present || a->id == s.attr;
      // An attribute the page wrote stands, even one that came out as 0.
      if (present) continue;
      const int answer = (this->*s.ask)(r->handle);
      if (answer <= 0) continue;
      const int size = std::min(answer, 16384);
      *list = new HTML_ATTRIBUTE{*list, s.attr, 0, std::to_string(size)};
      *s.recorded = static_cast<uint16_t>(size);
    }
  }
}
