#pragma once
// A downward include: allowed.
#include "fixture/low/low.h"
