#pragma once
// The engine's connection to files. Every engine file is read through three installable
// callbacks, so the client can serve engine files from its archives while the engine keeps a
// plain-file default; texture files are found along search-path lists.
#include <cstdint>

#include "engine/ut_list.h"

// Longest path the search-path look-up forms (a caller's path buffer holds one more byte).
constexpr int32_t kGeMaxPath = 260;

// Open modes.
constexpr int32_t kGeFileRead = 1;
constexpr int32_t kGeFileWrite = 2;   // create for writing
constexpr int32_t kGeFileAppend = 3;
constexpr int32_t kGeFileExists = 4;  // existence test: nothing stays open, the handle is null
// Control operations.
constexpr int32_t kGeFileClose = 0;
constexpr int32_t kGeFileSize = 1;       // value ← size in bytes, position unchanged
constexpr int32_t kGeFileSeekSet = 2;    // to value from the start
constexpr int32_t kGeFileSeekCurrent = 3;
constexpr int32_t kGeFileSeekEnd = 4;    // relative to the end
constexpr int32_t kGeFileTell = 5;       // value ← position
// Transfer modes.
constexpr int32_t kGeFileReadBytes = 1;   // exactly count bytes
constexpr int32_t kGeFileWriteBytes = 2;
constexpr int32_t kGeFileTransferOther = 3;  // not implemented

using geFileOpenCallback = int32_t (*)(const char* name, int32_t mode, void** handle);
using geFileControlCallback = int32_t (*)(void* handle, int32_t operation, int32_t* value);
using geFileTransferCallback = int32_t (*)(void* handle, int32_t mode, int32_t count, void* buffer);

// Installs a set for all later file operations; files already open keep their handles.
int32_t geSetFileCallbacks(geFileOpenCallback open, geFileControlCallback control,
                           geFileTransferCallback transfer);
int32_t geGetFileCallbacks(geFileOpenCallback* open, geFileControlCallback* control,
                           geFileTransferCallback* transfer);

// The default set, over the C library's buffered files (Windows-style names are accepted).
int32_t geDefaultOpenFile(const char* name, int32_t mode, void** handle);
int32_t geDefaultFileControl(void* handle, int32_t operation, int32_t* value);
int32_t geDefaultFileTransfer(void* handle, int32_t mode, int32_t count, void* buffer);

// A search-path entry: a directory whose text ends with a backslash; length counts it.
struct geSearchPath {
  int32_t length;
  char* text;
};

// The engine's search-path list (".\" after geInitialize, to which the client adds its folders).
int32_t geCreateSearchPaths();
int32_t geFreeSearchPaths();
int32_t geGetSearchPaths(utList** list);
int32_t geAddSearchPath(utList* list, const char* directory);
// kGePathNameTooLong for a directory over kGeMaxPath characters, kGeSizeOutOfRange for an empty
// one; a backslash is added when the text does not end with one.
int32_t geMakeSearchPath(const char* directory, geSearchPath** entry);
int32_t geFreeSearchPath(geSearchPath* entry);
// The first entry + name that the open callback's existence test accepts, into `path` (at least
// kGeMaxPath + 1 bytes). kGeCantFindFile when none does; an answer other than kGeCantOpenFile
// from the callback ends the look-up with that answer.
int32_t geFindFileOnSearchPaths(const char* name, char* path);
// The text after the last '.' of the last path component, at most `limit` characters, into
// `text` (at least limit + 1 bytes); kGeStringTooLong when it is longer or there is no '.'.
int32_t geGetFileExtension(const char* name, char* text, int32_t limit);
