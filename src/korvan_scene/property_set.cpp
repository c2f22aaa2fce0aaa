#include "korvan_scene/property_set.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ge_random.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "shared_kernel/string_set.h"
#include "shared_kernel/tcl_interp.h"

namespace {

#define PROPERTY_ASSERT(expression, message) \
  KERNEL_LOG("ASSERT FAILED: " << expression << " - " << message)

// Splits the key's value and converts up to n elements with `convert` into `out`, zeroing the
// rest; answers the number converted.
template <typename T, typename Convert>
int ReadList(PROPERTY_SET* set, const char* key, T* out, int n, Convert convert) {
  int count = 0;
  if (n > 0) {
    // Split without an interpreter: a malformed list leaves no message.
    const char* text = set->Get(key);
    tcl::ListWords list(nullptr, text);
    if (text && list.Ok()) count = std::min(n, list.Count());
    for (int i = 0; i < count; ++i) out[i] = convert(list[i]);
  }
  for (int i = count; i < n; ++i) out[i] = T{};
  return count;
}

// The part of a path up to and including its last separator, without a drive letter.
std::string FolderPart(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') last = p;
  if (!last) return {};
  const char* start = path;
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') start = path + 2;
  return std::string(start, last + 1);
}

// The folder part and a found name joined, kept for the life of the process.
const char* JoinFolderAndName(const std::string& folder, const char* name) {
  if (!name) {
    PROPERTY_ASSERT("name", "NULL name param");
    return nullptr;
  }
  return PropertyStrings().Add((folder + name).c_str());
}

}  // namespace

int PROPERTY_ACCESS::GetInt(const char* key) {
  const char* value = set_->Get(key);
  return value ? std::atoi(value) : 0;
}

float PROPERTY_ACCESS::GetFloat(const char* key, float default_value) {
  float param[2];
  int count = GetFloatList(key, param, 2);
  if (count == 0) return default_value;
  if (count == 1) return param[0];
  if (!(param[1] > param[0])) PROPERTY_ASSERT("param[1] > param[0]", "Incorrect range specified");
  float value = param[0];
  geRandomFloat((param[0] + param[1]) * 0.5f, (param[1] - param[0]) * 0.5f, &value);
  return value;
}

int PROPERTY_ACCESS::GetFloatList(const char* key, float* floats, int n) {
  if (!key) {
    PROPERTY_ASSERT("key", "NULL key param");
    return 0;
  }
  if (!floats) {
    PROPERTY_ASSERT("floats", "NULL float list param");
    return 0;
  }
  return ReadList(set_, key, floats, n, [](const char* text) { return static_cast<float>(std::atof(text)); });
}

int32_t PROPERTY_ACCESS::GetTruncated(const char* key, float default_value) {
  return platform::truncate_held<int32_t>(GetFloat(key, default_value));
}

int PROPERTY_ACCESS::GetIntList(const char* key, int32_t* intList, int n) {
  if (!key) {
    PROPERTY_ASSERT("key", "NULL key param");
    return 0;
  }
  if (!intList) {
    PROPERTY_ASSERT("intList", "NULL int list param");
    return 0;
  }
  // Read as a float and truncated toward zero, so "1e3" is 1000 and "-2.7" is -2.
  return ReadList(set_, key, intList, n, [](const char* text) { return platform::truncate_held<int32_t>(std::atof(text)); });
}

int PROPERTY_ACCESS::GetFileList(const char* value, const char** entries, int capacity) {
  if (!entries || capacity <= 0) return 0;
  entries[0] = nullptr;
  if (!value) return 0;
  tcl::ListWords list(nullptr, value);
  if (!list.Ok()) return 0;
  const int limit = capacity - 1;
  int count = 0;
  bool dropped = false;
  auto add = [&](const char* entry) {
    if (count < limit)
      entries[count++] = entry;
    else
      dropped = true;
  };
  for (int i = 0; i < list.Count(); ++i) {
    const char* element = list[i];
    if (!std::strchr(element, '*')) {
      add(PropertyStrings().Add(element));
      continue;
    }
    std::string folder = FolderPart(element);
    for (const platform::FoundFile& found : platform::find_files(element)) {
      const char* joined = JoinFolderAndName(folder, found.name.c_str());
      if (!joined) {
        KERNEL_LOG("Out of temporary memory");
        entries[count] = nullptr;
        return count;
      }
      add(joined);
    }
  }
  if (dropped) KERNEL_LOG("File list longer than " << limit << " entries; the rest is left out");
  entries[count] = nullptr;
  std::sort(entries, entries + count, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  return count;
}

// Private to this file: a unity build compiles the next source in the same unit.
#undef PROPERTY_ASSERT
