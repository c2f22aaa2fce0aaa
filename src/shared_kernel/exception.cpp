/*
 * Builds the texts in which the runtime's exceptions describe themselves. The constructors copy
 * the strings they are given, so an exception can outlive its caller's buffers. Formatting waits
 * until GetDescription is called: an override picks a wording by which optional parts are present
 * and hands it to one shared formatter, which guards the buffer.
 */
#include "shared_kernel/exception.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Keeps null apart from an empty string: an empty kind still counts as given and picks the wording
// with a kind.
std::optional<std::string> copy_or_none(const char* text) {
  if (!text) return std::nullopt;
  return std::string(text);
}

// Formats into the caller's buffer, cut to its length and always closed with a zero.
const char* describe(char* buffer, int length, const char* format, ...) {
  // Tested before the cast below, since a length of -1 would become a huge size_t and lift the
  // limit on the write.
  if (!buffer || length <= 0) return buffer;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, static_cast<size_t>(length), format, args);
  va_end(args);
  return buffer;
}

}  // namespace

const char* CAbstractException::GetDescription(char* buffer, int length) const {
  return describe(buffer, length, "%s", "<No description available>");
}

const char* CMemoryAllocException::GetDescription(char* buffer, int length) const {
  if (size_ <= 0) return describe(buffer, length, "%s", "Memory allocation failed.");
  return describe(buffer, length, "Attempt to allocate object size %d failed.", static_cast<int>(size_));
}

CGenericFileException::CGenericFileException(const char* file, const char* kind, const char* action,
                                             const char* reason)
    : file_(file ? file : ""), kind_(copy_or_none(kind)), action_(action ? action : ""),
      reason_(copy_or_none(reason)) {}

const char* CGenericFileException::GetDescription(char* buffer, int length) const {
  const char* action = action_.c_str();
  const char* file = file_.c_str();
  // Both parts are tested first, because either single test below would also pass and drop the
  // other part. With only the reason "denied" for a.txt, an open failure reads: Error attempting
  // to open file "a.txt": denied.
  if (reason_ && kind_)
    return describe(buffer, length, "Error %s %s file \"%s\": %s", action, kind_->c_str(), file, reason_->c_str());
  if (reason_) return describe(buffer, length, "Error %s file \"%s\": %s", action, file, reason_->c_str());
  if (kind_) return describe(buffer, length, "Error %s %s file \"%s\"", action, kind_->c_str(), file);
  return describe(buffer, length, "Error %s file \"%s\"", action, file);
}

CFileOpenException::CFileOpenException(const char* file, const char* kind, const char* reason)
    : CGenericFileException(file, kind, "attempting to open", reason) {}

CResourceNotFoundException::CResourceNotFoundException(const char* name, const char* kind)
    : name_(name ? name : ""), kind_(copy_or_none(kind)) {}

const char* CResourceNotFoundException::GetDescription(char* buffer, int length) const {
  if (kind_) return describe(buffer, length, "Cannot find %s resource \"%s\"", kind_->c_str(), name_.c_str());
  return describe(buffer, length, "Cannot find resource \"%s\"", name_.c_str());
}
