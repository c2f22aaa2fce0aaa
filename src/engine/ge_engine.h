#pragma once
// The engine's life and its engine-wide settings.
//
// Every engine function answers a signed 32-bit result code (engine/ge_errors.h): 0 on success,
// otherwise the code of the first failing step, with the steps already done left in place.
// Results come back through out-parameters; a null record or out-parameter gives kGeNullPtrParam.
// Records come from the engine allocator (engine/ut_alloc.h) and are freed by their destroy
// functions. Everything runs on the main thread; engine state is global and unguarded.
#include <cstdint>

// Receives every new engine message text (the engine's only diagnostic channel).
using geMessageCallback = int32_t (*)(const char* text);

// Initialises the engine once; a null callback keeps the one installed before. 4 when already
// initialised.
int32_t geInitialize(geMessageCallback callback);
// Frees everything geInitialize built; 5 when not initialised.
int32_t geTerminate();

// The current message text (the engine's own buffer, valid until the next change).
int32_t geGetErrorText(const char** text);
// Replaces the message text and hands it to the callback.
int32_t geSetErrorText(const char* text);
// Appends to the message text and hands the whole text to the callback.
int32_t geAppendErrorText(const char* text);

int32_t geSetWorldOrientation(int32_t a, int32_t b, int32_t c);
// kGeNoOrientationSet until geSetWorldOrientation.
int32_t geGetWorldOrientation(int32_t* a, int32_t* b, int32_t* c);
int32_t geGetWorldHandedness(int32_t* handedness);

// The distance under which vectors count as zero and points lie on a plane; 0 after geInitialize.
int32_t geSetMinDistance(float distance);  // kGeDistanceCantBeNegative for a negative distance
int32_t geGetMinDistance(float* distance);
// The start extent of every bounding-box accumulation; 65536 after geInitialize.
int32_t geSetBoundsLimit(float limit);  // kGeDistanceCantBeNegative for a negative limit
int32_t geGetBoundsLimit(float* limit);
