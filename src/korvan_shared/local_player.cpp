/*
 * Defines the single reference object that all users of the header share.
 */
#include "korvan_shared/local_player.h"

KV_REFERENCE local_player;
