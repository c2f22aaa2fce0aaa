/*
 * Both calls return kGeNoError and touch no state.
 */
#include "engine/ae_engine.h"

#include "engine/ge_errors.h"

int32_t aeInitialize() { return kGeNoError; }

int32_t aeTerminate() { return kGeNoError; }
