#pragma once
// The real HTML pages of the corpus (KORVAN_HTML_CORPUS: folders separated by ":"), in name order.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace html_corpus {

// The corpus's folders, in the order KORVAN_HTML_CORPUS names them.
inline std::vector<std::string> Folders() {
  std::vector<std::string> out;
  std::stringstream folders(KORVAN_HTML_CORPUS);
  std::string folder;
  while (std::getline(folders, folder, ':')) out.push_back(folder);
  return out;
}

// The pages of one folder (all the corpus's when none is named), in name order.
inline std::vector<std::filesystem::path> Pages(const std::string& only = {}) {
  std::vector<std::filesystem::path> pages;
  for (const std::string& folder : Folders()) {
    if ((!only.empty() && folder != only) || !std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".html" || ext == ".htm")) pages.push_back(entry.path());
    }
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The page's bytes, read whole (a byte at a time through a stream iterator, unoptimised, took a
// sixth of the corpus tests' time).
inline std::string Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace html_corpus
