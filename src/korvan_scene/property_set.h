#pragma once
// PROPERTY_ACCESS: typed reading of one named property set. Every value in a set is text; this
// reads integers, floats with optional random ranges, fixed-length lists of floats or integers,
// and lists of file names whose wildcard entries are expanded by a directory search. Build one on
// the stack around the result of FindPropertySet (the set must exist). None of the getters change
// the set.
#include <cstdint>

#include "korvan_shared/property_set.h"

class PROPERTY_ACCESS {
 public:
  explicit PROPERTY_ACCESS(PROPERTY_SET* set) : set_(set) {}

  // atoi of the value; 0 when the key is absent. Lists are not split ("3 4" gives 3).
  int GetInt(const char* key);
  // One number: that number. Two or more (a range "a b"): a value drawn anew at every call,
  // evenly from a to b with both ends reachable; a range whose second number is not greater than
  // the first is logged and still used. No number: `default_value`.
  float GetFloat(const char* key, float default_value);
  // GetFloat truncated toward zero: a number beyond the 32-bit range saturates, one that is not a
  // number reads as 0.
  int32_t GetTruncated(const char* key, float default_value);
  // The value as a list of up to n numbers into `floats`, the rest of the n slots zeroed; answers
  // the number of elements read. A missing key or a malformed list reads as no elements.
  int GetFloatList(const char* key, float* floats, int n);
  // As GetFloatList, each element read as a float and truncated toward zero (1e3 gives 1000).
  int GetIntList(const char* key, int32_t* intList, int n);
  // Splits a value text (the caller passes PROPERTY_SET::Get of the key) into file names: plain
  // elements as written, elements with a '*' replaced by the matching files of their folder, each
  // prefixed with the folder part as written. The entries, sorted in byte order, go into
  // `entries` followed by a null pointer; at most `capacity` - 1 entries are kept (further ones
  // are logged and dropped). Entries stay valid until the process ends. Answers the count.
  int GetFileList(const char* value, const char** entries, int capacity);

 private:
  PROPERTY_SET* set_;
};
