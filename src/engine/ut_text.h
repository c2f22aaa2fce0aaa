#pragma once
// Small text helpers the engine's records share: names compared without regard to ASCII case, and
// copies of names in the engine allocator.
#include <cstddef>
#include <cstdint>

// True when the two texts are equal ignoring ASCII case.
bool utEqualIgnoringCase(const char* a, const char* b);
// A zero-terminated copy of `length` characters of `text`, from the engine allocator.
int32_t utCopyText(const char* text, size_t length, char** out);
