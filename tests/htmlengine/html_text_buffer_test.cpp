// The engine's growable text: whole grow steps, Reset gives the growth back, Trim only spaces.
#include "htmlengine/html_text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlTextBuffer, GrowsInWholeStepsAndShrinksOnReset) {
  HTML_TEXT_BUFFER text(16);
  text.Append(std::string(15, 'a').c_str());
  EXPECT_EQ(text.Capacity(), 16);  // 15 characters and the closing zero fit
  text.Append('b');
  EXPECT_EQ(text.Capacity(), 32);
  text.Append(std::string(40, 'c').c_str());
  EXPECT_EQ(text.Length(), 56);
  EXPECT_EQ(text.Capacity(), 64);
  EXPECT_EQ(std::string(text.Text()), std::string(15, 'a') + "b" + std::string(40, 'c'));
  text.Append(text);  // its own text, while it grows
  EXPECT_EQ(text.Length(), 112);
  EXPECT_EQ(std::string(text.Text()).substr(56), std::string(15, 'a') + "b" + std::string(40, 'c'));
  text.Reset();
  EXPECT_EQ(text.Capacity(), 16);
  EXPECT_EQ(text.Length(), 0);
  EXPECT_STREQ(text.Text(), "");
}

TEST(HtmlTextBuffer, TrimRemovesOnlySpaces) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"  a b  ", "a b"}, {"\ta\n", "\ta\n"}, {"   ", ""}, {"", ""}, {"x", "x"}};
  for (const Case& c : cases) {
    HTML_TEXT_BUFFER text(4);
    text.Assign(c.in);
    text.Trim();
    EXPECT_STREQ(text.Text(), c.out) << '"' << c.in << '"';
    EXPECT_EQ(text.Length(), static_cast<int>(std::string(c.out).size()));
  }
}

}  // namespace
