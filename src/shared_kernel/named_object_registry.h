#pragma once
// The process-wide map from a name to a handle; the screens are registered and found by name.
// Used from the main thread only.
#include "shared_kernel/ref_counted.h"

class NAMED_OBJECT_REGISTRY {
 public:
  // A counted handle to the object registered under exactly `name`; empty when unknown.
  static REF_HANDLE<REF_COUNTED> Find(const char* name);
  // Points the name's entry at `object` (the previous target released); an empty handle empties
  // the entry but keeps the name.
  static void Register(const char* name, REF_HANDLE<REF_COUNTED> object);
  // Whether the name has an entry (empty or not).
  static bool HasEntry(const char* name);
};
