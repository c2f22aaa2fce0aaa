/*
 * Interns texts in one set; lookups use a view of the caller's text, so a std::string is built
 * only for a new one.
 */
#include "shared_kernel/string_set.h"

const char* STRING_SET::Add(const char* text) {
  if (!text) return nullptr;
  auto found = texts_.find(std::string_view(text));
  if (found != texts_.end()) return found->c_str();
  return texts_.emplace(text).first->c_str();
}

const char* STRING_SET::Find(const char* text) const {
  if (!text) return nullptr;
  auto found = texts_.find(std::string_view(text));
  return found == texts_.end() ? nullptr : found->c_str();
}

bool STRING_SET::Remove(const char* text) {
  if (!text) return false;
  auto found = texts_.find(std::string_view(text));
  if (found == texts_.end()) return false;
  // Frees the stored copy: pointers handed out for this text are invalid afterwards.
  texts_.erase(found);
  return true;
}
