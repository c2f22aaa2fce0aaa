#pragma once
// A server message's bytes for tests: the scripted servers' own writer, type byte first.
#include "peer/game_data.h"

namespace test_support {

using MESSAGE = WIRE;

}  // namespace test_support
