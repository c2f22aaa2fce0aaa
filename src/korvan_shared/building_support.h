#pragma once
// Helpers shared by the building's placement, construction and dismantling code.
#include "korvan_shared/collision_context.h"
#include "shared_kernel/vector4d.h"

class COLLISION_CONTEXT;
class GRID;
class KV_JITTER;
class KV_REFERENCE;
class KV_REGION;

namespace building_support {

// One quarter turn, the yaw of one step of a building's direction.
constexpr double kQuarterTurn = 1.5707963267948966;
// A masked building rests this far above the lowest corner of its base.
constexpr double kSettleLift = 5.0;

// The vector turned by quarter turns about the vertical axis: (x, y) becomes (-y, x) each time.
VECTOR4D Turn(VECTOR4D v, unsigned quarters);
// The current region (and the reference that holds it), or null.
KV_REGION* CurrentRegionOf(const KV_JITTER& object, KV_REFERENCE* reference);
COLLISION_CONTEXT* CollisionOf(const KV_JITTER& object);
GRID* GridOf(const KV_JITTER& object);
// Places the object's body in the current collision context at the point (only moves it without one).
void PlaceBody(KV_JITTER& object, const VECTOR4D& at);
// Takes the body out of the current collision context when it is placed there.
void DetachBody(KV_JITTER& object);
// Sweeps the body toward the target; a body in no collision context goes all the way.
void SweepBody(KV_JITTER& object, const VECTOR4D& target, CONTACT* contact, COLLISION_FILTER filter);

}  // namespace building_support
