// Real pages that Debian ships parse to a sound tree: every node where its parent says, text in
// the tree, nothing read outside a buffer (the tests run under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html_tree_dump.h"
#include "htmlengine/html_view.h"

namespace {

std::vector<std::filesystem::path> CorpusPages() {
  std::vector<std::filesystem::path> pages;
  std::stringstream folders(KORVAN_HTML_CORPUS);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".html" || ext == ".htm")) pages.push_back(entry.path());
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(HtmlCorpus, DebianPagesParse) {
  std::vector<std::filesystem::path> pages = CorpusPages();
  ASSERT_GE(pages.size(), 100u) << "scripts/setup installs freetype2-doc and exim4-doc-html";
  size_t with_text = 0;
  for (const auto& path : pages) {
    std::ifstream file(path, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    HTML_VIEW view;
    ASSERT_EQ(html_test::Parse(view, page), 1) << path;
    ASSERT_NE(view.Root(), nullptr) << path;
    std::string dump = html_test::Dump(view);
    EXPECT_EQ(dump.find("\n!"), std::string::npos) << path << ": a node out of place";
    if (dump.find("C \"") != std::string::npos) ++with_text;
  }
  // Every page has text; a declaration or comment rule that hid whole pages would show here.
  EXPECT_EQ(with_text, pages.size());
}

}  // namespace
