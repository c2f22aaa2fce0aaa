#pragma once
// A lower file that reaches up: the layer check must name this include.
#include "fixture/high/high.h"
