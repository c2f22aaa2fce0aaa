#pragma once
// A set of owned text copies, compared exactly (case-sensitive). A stored copy keeps its address
// for the life of the set, so callers may compare stored texts by pointer.
#include <string>
#include <string_view>
#include <unordered_set>

class STRING_SET {
 public:
  // The stored copy of the text; the copy is made only when the text is not present yet.
  const char* Add(const char* text);
  // The stored copy, or null.
  const char* Find(const char* text) const;
  bool Remove(const char* text);
  size_t Count() const { return texts_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  // Node-based: rehashing never moves a stored string.
  std::unordered_set<std::string, Hash, std::equal_to<>> texts_;
};
