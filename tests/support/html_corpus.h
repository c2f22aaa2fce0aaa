#pragma once
// The real HTML pages of the corpus (KORVAN_HTML_CORPUS: folders separated by ":"), in name order.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace html_corpus {

inline std::vector<std::filesystem::path> Pages() {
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

inline std::string Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace html_corpus
