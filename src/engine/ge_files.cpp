/*
 * Routes file access through one replaceable set of three callbacks, and supplies a default set
 * over C streams. A handle comes from the open callback and is then passed to the control and
 * transfer callbacks, so all three must agree on what it is. The same file keeps the global
 * search-path list: each entry is a directory ending in a backslash, and the look-up joins entry
 * and name, then asks the installed open callback whether that path exists. The list must be
 * created before a look-up can find anything.
 */
#include "engine/ge_files.h"

#include <cstdio>
#include <cstring>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "platform/files.h"

namespace {

// The defaults are member initialisers, so the set is usable before geSetFileCallbacks is called.
struct FileCallbacks {
  geFileOpenCallback open = geDefaultOpenFile;
  geFileControlCallback control = geDefaultFileControl;
  geFileTransferCallback transfer = geDefaultFileTransfer;
};
FileCallbacks g_callbacks;

utList* g_search_paths = nullptr;

// Adapts geFreeSearchPath to the callback shape utForEachInList takes; the second argument is
// unused.
int32_t FreeEntry(void* item, intptr_t) { return geFreeSearchPath(static_cast<geSearchPath*>(item)); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

int32_t geSetFileCallbacks(geFileOpenCallback open, geFileControlCallback control,
                           geFileTransferCallback transfer) {
  // A partial set is refused, and the one in use stays whole: handles made by one set's open mean
  // nothing to another set's control or transfer.
  if (!open || !control || !transfer) return kGeNullPtrParam;
  g_callbacks = {open, control, transfer};
  return kGeNoError;
}

int32_t geGetFileCallbacks(geFileOpenCallback* open, geFileControlCallback* control,
                           geFileTransferCallback* transfer) {
  if (!open || !control || !transfer) return kGeNullPtrParam;
  *open = g_callbacks.open;
  *control = g_callbacks.control;
  *transfer = g_callbacks.transfer;
  return kGeNoError;
}

int32_t geDefaultOpenFile(const char* name, int32_t mode, void** handle) {
  if (!name || !handle) return kGeNullPtrParam;
  const char* how;
  switch (mode) {
    case kGeFileRead:
    case kGeFileExists:
      // Binary mode keeps Windows from translating line ends, so byte counts and seek positions
      // match the file.
      how = "rb";
      break;
    case kGeFileWrite:
      how = "wb";
      break;
    case kGeFileAppend:
      how = "ab";
      break;
    default:
      return kGeIndexOutOfRange;
  }
  std::FILE* file = platform::open_file(name, how);
  if (!file) return kGeCantOpenFile;
  // The test is a real open for reading, so a file that exists but cannot be opened counts as
  // absent.
  if (mode == kGeFileExists) {
    std::fclose(file);
    *handle = nullptr;
    return kGeNoError;
  }
  *handle = file;
  return kGeNoError;
}

int32_t geDefaultFileControl(void* handle, int32_t operation, int32_t* value) {
  if (!handle) return kGeNullPtrParam;
  auto* file = static_cast<std::FILE*>(handle);
  // Closing is handled before the null check on value, because it needs none.
  if (operation == kGeFileClose) {
    std::fclose(file);
    return kGeNoError;
  }
  // Relies on the operation codes running without gaps from close (0) to tell (5); the default
  // branch below then receives just the three seeks.
  if (operation < kGeFileClose || operation > kGeFileTell) return kGeIndexOutOfRange;
  if (!value) return kGeNullPtrParam;
  switch (operation) {
    case kGeFileSize: {
      long saved = std::ftell(file);
      if (saved < 0 || std::fseek(file, 0, SEEK_END) != 0) return kGeCantReadFromFile;
      long size = std::ftell(file);
      // The old position is restored before the size is judged, so a size that is refused still
      // leaves the stream where it was.
      if (std::fseek(file, saved, SEEK_SET) != 0 || size < 0 || size > INT32_MAX) return kGeCantReadFromFile;
      *value = static_cast<int32_t>(size);
      return kGeNoError;
    }
    case kGeFileTell: {
      long position = std::ftell(file);
      if (position < 0 || position > INT32_MAX) return kGeCantReadFromFile;
      *value = static_cast<int32_t>(position);
      return kGeNoError;
    }
    default: {
      int whence = operation == kGeFileSeekSet ? SEEK_SET : operation == kGeFileSeekCurrent ? SEEK_CUR : SEEK_END;
      return std::fseek(file, *value, whence) == 0 ? kGeNoError : kGeCantReadFromFile;
    }
  }
}

int32_t geDefaultFileTransfer(void* handle, int32_t mode, int32_t count, void* buffer) {
  if (!handle || !buffer) return kGeNullPtrParam;
  auto* file = static_cast<std::FILE*>(handle);
  switch (mode) {
    case kGeFileReadBytes:
      if (count < 0) return kGeCantReadFromFile;
      // A short read is a failure, though the bytes that did arrive are already in the buffer. A
      // count of 0 succeeds.
      return std::fread(buffer, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count)
                 ? kGeNoError
                 : kGeCantReadFromFile;
    case kGeFileWriteBytes:
      if (count < 0) return kGeCantWriteToFile;
      return std::fwrite(buffer, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count)
                 ? kGeNoError
                 : kGeCantWriteToFile;
    case kGeFileTransferOther:
      return kGeUnimplemented;
    default:
      return kGeIndexOutOfRange;
  }
}

int32_t geCreateSearchPaths() {
  // Drops an earlier list first, so calling this again starts afresh and does not leak the old
  // entries.
  geFreeSearchPaths();
  int32_t result = utCreateList(&g_search_paths);
  if (result != kGeNoError) return result;
  // Stored as ".\" once the backslash is added. If this fails, the new empty list stays in place.
  return geAddSearchPath(g_search_paths, ".");
}

int32_t geFreeSearchPaths() {
  if (!g_search_paths) return kGeNoError;
  // Entries go first, while the list still links them; after utDestroyList they could no longer be
  // reached.
  utForEachInList(g_search_paths, FreeEntry, 0);
  utDestroyList(g_search_paths);
  g_search_paths = nullptr;
  return kGeNoError;
}

int32_t geGetSearchPaths(utList** list) {
  if (!list) return kGeNullPtrParam;
  *list = g_search_paths;
  return kGeNoError;
}

int32_t geAddSearchPath(utList* list, const char* directory) {
  if (!list) return kGeNullPtrParam;
  geSearchPath* entry = nullptr;
  int32_t result = geMakeSearchPath(directory, &entry);
  if (result != kGeNoError) return result;
  result = utAppendToList(list, entry);
  // The list did not take the entry, so it is still owned here and must be freed.
  if (result != kGeNoError) geFreeSearchPath(entry);
  return result;
}

int32_t geMakeSearchPath(const char* directory, geSearchPath** entry) {
  if (!directory || !entry) return kGeNullPtrParam;
  size_t length = std::strlen(directory);
  if (length > static_cast<size_t>(kGeMaxPath)) return kGePathNameTooLong;
  // Must come before the look at directory[length - 1], which would read ahead of the text for an
  // empty string.
  if (length == 0) return kGeSizeOutOfRange;
  bool add_backslash = directory[length - 1] != '\\';
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geSearchPath), &block);
  if (result != kGeNoError) return result;
  auto* made = static_cast<geSearchPath*>(block);
  // For "art" the length becomes 4 and the text block 5 bytes; "art\" gives the same sizes. A
  // trailing '/' does not count, so "art/" becomes "art/\".
  made->length = static_cast<int32_t>(length + (add_backslash ? 1 : 0));
  result = utAlloc(static_cast<uint32_t>(made->length + 1), &block);
  if (result != kGeNoError) {
    utFree(made);
    return result;
  }
  made->text = static_cast<char*>(block);
  std::memcpy(made->text, directory, length);
  if (add_backslash) made->text[length] = '\\';
  *entry = made;
  return kGeNoError;
}

int32_t geFreeSearchPath(geSearchPath* entry) {
  if (!entry) return kGeNullPtrParam;
  if (entry->text) utFree(entry->text);
  return utFree(entry);
}

int32_t geFindFileOnSearchPaths(const char* name, char* path) {
  if (!name || !path) return kGeNullPtrParam;
  if (!g_search_paths || g_search_paths->count == 0) return kGeCantFindFile;
  size_t name_length = std::strlen(name);
  for (utListNode* node = g_search_paths->first; node; node = node->next) {
    auto* entry = static_cast<geSearchPath*>(node->item);
    // One entry that makes the path too long ends the whole look-up, even if a later, shorter one
    // would fit. With ".\" a name of 258 characters just fits and 259 fails.
    if (static_cast<size_t>(entry->length) + name_length > static_cast<size_t>(kGeMaxPath)) return kGePathNameTooLong;
    std::memcpy(path, entry->text, entry->length);
    // The extra byte copies the name's terminator, which ends the joined path.
    std::memcpy(path + entry->length, name, name_length + 1);
    void* handle = nullptr;
    int32_t result = g_callbacks.open(path, kGeFileExists, &handle);
    if (result == kGeNoError) return kGeNoError;
    // Only kGeCantOpenFile means "try the next entry". On failure the buffer may still hold the
    // last path tried.
    if (result != kGeCantOpenFile) return result;
  }
  return kGeCantFindFile;
}

int32_t geGetFileExtension(const char* name, char* text, int32_t limit) {
  if (!name || !text) return kGeNullPtrParam;
  // Dots in directory names must not count: "a.b\readme" leaves "readme", which has no extension.
  const char* component = name;
  for (const char* c = name; *c; ++c)
    if (IsSeparator(*c)) component = c + 1;
  const char* dot = std::strrchr(component, '.');
  if (!dot) return kGeStringTooLong;
  size_t length = std::strlen(dot + 1);
  // The sign is tested before the cast, which would turn a negative limit into a huge one. "x.tga"
  // needs a limit of at least 3; "x." gives an empty text and succeeds.
  if (limit < 0 || length > static_cast<size_t>(limit)) return kGeStringTooLong;
  std::memcpy(text, dot + 1, length + 1);
  return kGeNoError;
}
