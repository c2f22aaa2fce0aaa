#pragma once
// Text dumps of a parsed page for golden comparisons, and a parse from a string.
//
// One line per node, indented two spaces per level: the tag name, then the attributes as
// id=integer or id="text". A text block shows its text in quotes and one line per style run:
// "run FLAGS @OFFSET" and the run's attributes. A node whose parent link or depth disagrees with
// its place in the tree is marked "!".
#include <cstdio>
#include <string>

#include "htmlengine/html_view.h"
#include "shared_imagereader/stream.h"

namespace html_test {

inline std::string DumpAttributes(const HTML_ATTRIBUTE* a) {
  std::string out;
  for (; a; a = a->next) {
    out += " " + std::to_string(a->id) + "=";
    out += a->text ? "\"" + *a->text + "\"" : std::to_string(a->value);
  }
  return out;
}

inline void DumpNode(const HTML_NODE* node, const HTML_NODE* parent, int level, std::string& out) {
  for (; node; node = node->NextSibling()) {
    out.append(static_cast<size_t>(level) * 2, ' ');
    bool consistent = node->Parent() == parent && node->depth == level && (node->flags & 0x20);
    if (!consistent) out += "!";
    out += node->tag_name;
    out += DumpAttributes(node->attributes);
    if (node->IsText()) out += " \"" + std::string(node->TextOrEmpty()) + "\"";
    out += "\n";
    for (const HTML_ELEMENT* run = node->Runs(); run; run = run->next) {
      char head[48];
      std::snprintf(head, sizeof head, "run 0x%x @%d", run->flags, run->offset);
      out.append(static_cast<size_t>(level + 1) * 2, ' ');
      out += head + DumpAttributes(run->attributes) + "\n";
    }
    DumpNode(node->FirstChild(), node, level + 1, out);
  }
}

// The number of nodes whose parent link or depth disagrees with their place, or that lack 0x20.
inline int Misplaced(const HTML_NODE* node, const HTML_NODE* parent, int level) {
  int count = 0;
  for (; node; node = node->NextSibling()) {
    if (node->Parent() != parent || node->depth != level || !(node->flags & 0x20)) ++count;
    count += Misplaced(node->FirstChild(), node, level + 1);
  }
  return count;
}

inline int Misplaced(const HTML_VIEW& view) { return Misplaced(view.Root(), nullptr, 0); }

inline std::string Dump(const HTML_VIEW& view) {
  std::string out;
  DumpNode(view.Root(), nullptr, 0, out);
  return out;
}

inline int Parse(HTML_VIEW& view, const std::string& page) {
  CStreamMemory stream(page.data(), static_cast<int32_t>(page.size()));
  return view.Parse(&stream);
}

inline std::string ParseAndDump(const std::string& page) {
  HTML_VIEW view;
  Parse(view, page);
  return Dump(view);
}

}  // namespace html_test
