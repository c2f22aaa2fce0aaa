// The display's services to the engine: the error callback, file callbacks that serve engine files
// from the resource archives out of memory, and the per-frame engine heap.
#include <cstdlib>
#include <cstring>

#include "engine/ge_assets.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_files.h"
#include "engine/ut_alloc.h"
#include "engine/ut_heap.h"
#include "korvan_scene/display.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/varnel.h"

namespace {

constexpr uint32_t kEngineHeapSize = 131072;
// The asset list category of the interface bitmaps.
constexpr int32_t kGuiBitmapsCategory = 3;

// One open engine file: the whole file from the archive reader (malloc'd), its size and the read
// position.
struct MemoryFile {
  char* data;
  int32_t size;
  int32_t position;
};

utHeap* engine_heap = nullptr;

}  // namespace

void DISPLAY::InstallFileCallbacks() {
  geSetFileCallbacks(&FileOpenCallback, &FileControlCallback, &FileReadCallback);
}

void DISPLAY::RemoveFileCallbacks() {
  geSetFileCallbacks(&geDefaultOpenFile, &geDefaultFileControl, &geDefaultFileTransfer);
}

bool DISPLAY::CreateEngineHeap() {
  if (engine_heap) return true;
  int32_t result = utCreateHeap(kEngineHeapSize, &engine_heap);
  if (result != kGeNoError) {
    engine_heap = nullptr;
    KERNEL_LOG("DISPLAY::Acquire- utCreateHeap failed: " << result);
    return false;
  }
  return true;
}

void DISPLAY::DestroyEngineHeap() {
  if (engine_heap) utDestroyHeap(engine_heap);
  engine_heap = nullptr;
}

void DISPLAY::EnsureEngineCallback() {
  // The engine takes its callback as it starts; one started already keeps the callback it has.
  if (!GetCamera()) geInitialize(&EngineErrorCallback);
}

int32_t DISPLAY::EngineErrorCallback(const char* text) {
  if (text && *text) KERNEL_LOG("Graphics Engine: " << text);
  return 0;
}

int32_t DISPLAY::FileOpenCallback(const char* name, int32_t mode, void** out) {
  if (mode == kGeFileExists) {
    if (out) *out = nullptr;
    return name && varnel && varnel->FileExist(name) ? kGeNoError : kGeCantOpenFile;
  }
  if (mode != kGeFileRead) {
    // Engine files are only read from here: writing modes open nothing.
    if (out) *out = nullptr;
    return kGeNoError;
  }
  if (!name || !out) return kGeNullPtrParam;
  *out = nullptr;
  int size = 0;
  char* data = varnel ? varnel->ReadFile(name, &size) : nullptr;
  // A file that neither an archive nor the disk has cannot be opened (not an empty file).
  if (!data) return kGeCantOpenFile;
  void* record = nullptr;
  int32_t result = utAlloc(sizeof(MemoryFile), &record);
  if (result != kGeNoError) {
    std::free(data);
    return result;
  }
  *static_cast<MemoryFile*>(record) = MemoryFile{data, size, 0};
  *out = record;
  return kGeNoError;
}

int32_t DISPLAY::FileControlCallback(void* handle, int32_t operation, int32_t* value) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file) return kGeNullPtrParam;
  if (operation == kGeFileClose) {
    std::free(file->data);
    utFree(file);
    return kGeNoError;
  }
  if (operation < 0 || operation > kGeFileTell) return kGeIndexOutOfRange;
  if (!value) return kGeNullPtrParam;
  int64_t position = 0;
  switch (operation) {
    case kGeFileSize:
      *value = file->size;
      return kGeNoError;
    case kGeFileTell:
      *value = file->position;
      return kGeNoError;
    case kGeFileSeekSet:
      position = *value;
      break;
    case kGeFileSeekCurrent:
      position = int64_t{file->position} + *value;
      break;
    default:  // kGeFileSeekEnd
      position = int64_t{file->size} - *value;
      break;
  }
  if (position < 0 || position > file->size) return kGeIndexOutOfRange;
  file->position = static_cast<int32_t>(position);
  return kGeNoError;
}

int32_t DISPLAY::FileReadCallback(void* handle, int32_t operation, int32_t count, void* destination) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file) return kGeNullPtrParam;
  if (operation == kGeFileWriteBytes || operation == kGeFileTransferOther) return kGeUnimplemented;
  if (operation != kGeFileReadBytes) return kGeIndexOutOfRange;
  if (count < 0 || int64_t{file->position} + count > file->size) return kGeIndexOutOfRange;
  if (count == 0) return kGeNoError;
  if (!destination) return kGeNullPtrParam;
  std::memcpy(destination, file->data + file->position, static_cast<size_t>(count));
  file->position += count;
  return kGeNoError;
}

void* DISPLAY::AllocFromEngineHeap(uint32_t size) {
  if (!engine_heap) return nullptr;
  void* block = nullptr;
  if (utAllocFromHeap(size, engine_heap, &block) != kGeNoError) return nullptr;
  return block;
}

void DISPLAY::FreeToEngineHeap(void* block) {
  if (engine_heap && block) utFreeToHeap(engine_heap, block);
}

void DISPLAY::FreeEngineHeap() {
  if (engine_heap) utResetHeap(engine_heap);
}

utHeap* DISPLAY::GetEngineHeap() { return engine_heap; }

bool DISPLAY::LogGuiBitmapAsset(const char* file_name) {
  return file_name && geLogAsset(kGuiBitmapsCategory, file_name) == kGeNoError;
}
