// Pages come from servers and files: any bytes must parse into a sound tree, inside its buffers,
// with the limits on values, options and depth holding, and lay out, render, hit-test and submit
// their forms without failing. The first byte picks the host's answer
// to an embedded object (refuse, show raw, embedded control).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  // Fixed-width metrics, so that pages lay out, render and hit-test.
  bool CanLayout() override { return true; }
  int TextWidth(const char*, int length) override { return length * 6; }
  int FitText(const char* text, int length, int room, int* width) override {
    int fit = 0;
    for (int i = 0; i < length && (i + 1) * 6 <= room; ++i) {
      if (text[i] == ' ') fit = i + 1;
    }
    if (length * 6 <= room) fit = length;
    *width = fit > 0 ? fit * 6 : -6;
    return fit;
  }
  void SelectFont(uint32_t, int, const char*, uint32_t) override { RaiseLineFont(8, 2); }
  bool SizeControl(HTML_CONTROL*, int* width, int* height) override {
    *width = 40;
    *height = 12;
    return true;
  }
  int GetControlValue(HTML_CONTROL*, char* buffer, int size, int) override {
    if (size < 3) return 3;
    std::memcpy(buffer, "a\n", 3);
    return 0;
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

void Collect(HTML_NODE* node, std::vector<HTML_CONTROL*>& out) {
  for (; node; node = node->NextSibling()) {
    for (HTML_CONTROL& c : node->controls) out.push_back(&c);
    Collect(node->FirstChild(), out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzHost view(data[0] % 3);
  CStreamMemory stream(data + 1, static_cast<int32_t>(size - 1));
  if (view.Parse(&stream) != 1) std::abort();
  Check(view.Root(), nullptr);
  // Lay out, draw, hit-test a grid of points and submit every control.
  int width = 0, height = 0;
  if (view.Layout(320, &width, &height, 4, 4, 4, 4)) {
    view.Render(0, 0, HTML_RECT{0, 0, 320, height}, HTML_VIEW::kRenderAll);
    for (int y = 0; y < height && y < 2000; y += 7) {
      for (int x = 0; x < 320; x += 23) {
        const char* url = nullptr;
        HTML_CONTROL* control = nullptr;
        if (view.HitTest(x, y, &url, &control) == 1 && !url) std::abort();
      }
    }
    view.Render(0, 0, HTML_RECT{0, 0, 320, height}, HTML_VIEW::kRenderLinks | HTML_VIEW::kRenderKeepSelection);
  }
  std::vector<HTML_CONTROL*> controls;
  Collect(view.Root(), controls);
  for (HTML_CONTROL* c : controls) view.Submit(c, 0);
  // A second parse replaces the first tree.
  CStreamMemory again(data + 1, static_cast<int32_t>(size - 1));
  view.Parse(&again);
  return 0;
}
