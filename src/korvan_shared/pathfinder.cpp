#include "korvan_shared/pathfinder.h"

void PATHFINDER::Reset() { *this = PATHFINDER(); }
