// Real pages that Debian ships parse to a sound tree: every node where its parent says, text in
// the tree, nothing read outside a buffer (the tests run under AddressSanitizer).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "html_tree_dump.h"
#include "htmlengine/html_view.h"
#include "support/html_corpus.h"

namespace {

TEST(HtmlCorpus, DebianPagesParse) {
  std::vector<std::filesystem::path> pages = html_corpus::Pages();
  ASSERT_GE(pages.size(), 100u) << "scripts/setup installs the documentation packages";
  size_t with_text = 0;
  for (const auto& path : pages) {
    std::string page = html_corpus::Read(path);
    HTML_VIEW view;
    ASSERT_EQ(html_test::Parse(view, page), 1) << path;
    ASSERT_NE(view.Root(), nullptr) << path;
    EXPECT_EQ(html_test::Misplaced(view), 0) << path;
    if (html_test::Dump(view).find("C \"") != std::string::npos) ++with_text;
  }
  // Every page has text; a declaration or comment rule that hid whole pages would show here.
  EXPECT_EQ(with_text, pages.size());
}

}  // namespace
