#pragma once
// Stowing the local player's backpack into a container: the offer of every carried object to one
// container, and the Stow key's choice of that container (the building the player stands in, or
// in the nerve center the building the player works with).
class KV_JITTER;

// Offers every member of the local player's backpack to the container: each one it can hold is
// sent to it (object command 1). A full container (result 5) switches reporting on for the rest
// of the walk; with reporting on, each refusal whose code differs from the last one played is
// played. Nothing without a container or a local player. Answers 0.
int StowAll(KV_JITTER* container, bool report);

// The Stow key: the local player's backpack goes into the building he stands in. In the nerve
// center (command mode 1) the building of the inventory page, else each selected building in turn,
// else the region's nerve center takes it. Nothing while the local player is not resolved.
void StowSelectedObjects();
