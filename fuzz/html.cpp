// Pages come from servers and files: any bytes must parse into a sound tree, inside its buffers,
// with the limits on values, options and depth holding. The first byte picks the host's answer
// to an embedded object (refuse, show raw, embedded control).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "htmlengine/html_tables.h"
#include "htmlengine/html_view.h"
#include "shared_imagereader/stream.h"

namespace {

class FuzzHost : public HTML_VIEW {
 public:
  explicit FuzzHost(int kind) : kind_(kind) {}
  ~FuzzHost() override { FreeTree(); }
  int ObjectKind(const char*, const char*, const char*, const char*, const char*) override { return kind_; }
  void* CreateControl(HTML_CONTROL* control) override {
    if (control->type < 1 || control->type > 13 || !control->run || !control->block->IsText()) std::abort();
    return control;
  }
  void DeleteControl(HTML_CONTROL* control) override {
    if (control->handle != control) std::abort();
  }

 private:
  int kind_;
};

void Check(HTML_NODE* node, HTML_NODE* parent) {
  for (; node; node = node->NextSibling()) {
    if (node->Parent() != parent || node->depth > HTML_VIEW::kMaxTreeDepth) std::abort();
    if (parent && node->depth != parent->depth + 1) std::abort();
    for (HTML_ATTRIBUTE* a = node->attributes; a; a = a->next) {
      if (a->text && a->text->size() > HTML_VIEW::kMaxAttributeValue) std::abort();
    }
    int runs = 0;
    for (HTML_ELEMENT* run = node->Runs(); run; run = run->next, ++runs) {
      if (run->offset < 0 || static_cast<size_t>(run->offset) > std::strlen(node->TextOrEmpty())) std::abort();
      if (run->GetIntAttr(ATTR_OPTION_COUNT, 0) > HTML_VIEW::kMaxSelectOptions) std::abort();
      uint32_t rgb;
      (void)ParseColor(run->GetStringAttr(23, nullptr), &rgb);
    }
    Check(node->FirstChild(), node);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzHost view(data[0] % 3);
  CStreamMemory stream(data + 1, static_cast<int32_t>(size - 1));
  if (view.Parse(&stream) != 1) std::abort();
  Check(view.Root(), nullptr);
  // A second parse replaces the first tree.
  CStreamMemory again(data + 1, static_cast<int32_t>(size - 1));
  view.Parse(&again);
  return 0;
}
