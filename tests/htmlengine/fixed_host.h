#pragma once
// A host with fixed-width metrics for exact boxes and lines: every character 6 pixels, ascent 8,
// descent 2; it breaks after spaces the way a host's font does.
#include <deque>
#include <string>
#include <vector>

#include "htmlengine/html_view.h"

namespace html_test {

struct FontCall {
  uint32_t flags;
  int size;
  std::string face;
  uint32_t colour;
};

class FixedHost : public HTML_VIEW {
 public:
  static constexpr int kChar = 6, kAscent = 8, kDescent = 2, kLine = kAscent + kDescent + 1;

  bool CanLayout() override { return true; }
  int TextWidth(const char*, int length) override { return length * kChar; }
  int FitText(const char* text, int length, int room, int* width) override {
    auto trimmed = [&](int n) {
      while (n > 0 && text[n - 1] == ' ') --n;
      return n * kChar;
    };
    if (trimmed(length) <= room) {
      *width = trimmed(length);
      return length;
    }
    for (int n = length - 1; n > 0; --n) {
      if (text[n - 1] == ' ' && trimmed(n) <= room) {
        *width = trimmed(n);
        return n;
      }
    }
    int word = 0;
    while (word < length && text[word] != ' ') ++word;
    *width = -word * kChar;
    return 0;
  }
  void SelectFont(uint32_t flags, int size, const char* face, uint32_t colour) override {
    fonts.push_back({flags, size, face ? face : "", colour});
    RaiseLineFont(kAscent, kDescent);
  }
  void* CreateControl(HTML_CONTROL*) override { return this; }
  bool SizeControl(HTML_CONTROL*, int* width, int* height) override {
    *width = 60;
    *height = 20;
    return size_controls;
  }
  void Log(const char* text) override { logs.push_back(text); }

  bool Lay(int width, int left = 0, int right = 0, int top = 0, int bottom = 0) {
    return Layout(width, &page_width, &page_height, left, right, top, bottom);
  }

  // Every font chosen, in order; a page of the corpus chooses tens of thousands, which a deque
  // keeps without moving them all at each growth.
  std::deque<FontCall> fonts;
  std::vector<std::string> logs;
  bool size_controls = true;
  int page_width = -1, page_height = -1;
};

}  // namespace html_test
