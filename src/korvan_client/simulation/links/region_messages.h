#pragma once
// The handlers of the messages that bring the client into a region and keep its copy of the
// region up to date: the manager's region announcement, the region's data tree, the object and
// motion messages, chat and the region's events. Each takes the packet after the type byte; the
// dispatchers of the two links run them.
#include <cstdint>

#include "korvan_client/simulation/links/regionserver.h"
#include "korvan_datatype/object_id.h"
#include "shared_kernel/kernel.h"

class PACKET;

// The log lines of a handler that drops a message it cannot read whole: "<name>: the message ended
// early; ignored", and where the message's object data may also be refused, "... ended early or
// held refused data; ignored". Macros, so that each line names the handler's file and line.
#define LOG_MESSAGE_ENDED_EARLY(name) KERNEL_LOG((name) << ": the message ended early; ignored")
#define LOG_MESSAGE_ENDED_EARLY_OR_REFUSED(name) \
  KERNEL_LOG((name) << ": the message ended early or held refused data; ignored")

// Manager message 41: the region to log in to.
void OnRegionReady(PACKET& packet);
// Region message 49: the region's data tree.
void OnDataTree(PACKET& packet);
// Sends the region log-in again to have the tree sent again, at most
// SIMULATION::kMaxResolveRequests times an arrival; the request after the last logs that the
// arrival is abandoned.
void RequestTreeAgain();
// The tree after its first count and root id: the region's data, both lists of objects and the
// transium units. False at the first part that cannot be read whole; what was read stays.
bool ReadDataTree(PACKET& packet, uint16_t first_count, const KV_OBJECT_ID& root);

// The handler of an object or motion message type (4, 5, 6, 17, 51, 55, 98, 104, 106, 121, 124,
// 126), or null.
REGION_MESSAGE_HANDLER RegionObjectMessageHandler(uint8_t type);
// The handler of a chat or region event message type (3, 15, 16, 87, 97, 160, 167, 170), or null.
REGION_MESSAGE_HANDLER RegionEventMessageHandler(uint8_t type);
// The handler of a combat message type (7, 18, 22, 23, 108, 109, 129), or null.
REGION_MESSAGE_HANDLER RegionCombatMessageHandler(uint8_t type);
// The handler of a teleport, leave-nerve-center or jump message type (30, 44, 54), or null.
REGION_MESSAGE_HANDLER RegionTeleportMessageHandler(uint8_t type);
// The handler of a pick-up, equip, transfer, drop or dismantle message type (8, 24 to 29, 37,
// 38), or null.
REGION_MESSAGE_HANDLER RegionItemMessageHandler(uint8_t type);
// The handler of a transium, Visitor dollar, pack or recycle message type (14, 86, 90, 92, 93,
// 110, 115, 123, 127, 128), or null.
REGION_MESSAGE_HANDLER RegionTransiumMessageHandler(uint8_t type);
// The handler of a trade message type (70 to 80), or null.
REGION_MESSAGE_HANDLER RegionTradeMessageHandler(uint8_t type);
// Messages 11 and 12: the server's cease fire and fire at will.
REGION_MESSAGE_HANDLER RegionOrderMessageHandler(uint8_t type);
// The handler of a build or placement reply (19, 39, 40), or null.
REGION_MESSAGE_HANDLER RegionBuildingMessageHandler(uint8_t type);
// The handler of a rover message type (63, 68, 69, 99, 113, 114, 130), or null.
REGION_MESSAGE_HANDLER RegionRoverMessageHandler(uint8_t type);
// Message 103: the server's maintenance of an object, or null.
REGION_MESSAGE_HANDLER RegionMaintainMessageHandler(uint8_t type);
// Manager message 30: a refused teleport.
void OnManagerTeleport(PACKET& packet);
// Manager message 3: a chat line from another region or to named recipients.
void OnManagerChat(PACKET& packet);
