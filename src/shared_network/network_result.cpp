/*
 * Turns a result code into its name by table index, so kNames must keep the order of the enum's
 * values.
 */
#include "shared_network/network_result.h"

const char* GetNetworkResultName(int code) {
  static const char* const kNames[] = {"NETWORK_OK",      "NETWORK_MESSAGE",    "NETWORK_ERROR",     "NETWORK_LOST",
                                       "NETWORK_WAITING", "NETWORK_DELETE",     "NETWORK_IDLE",      "NETWORK_CONNECTING",
                                       "NETWORK_CONNECTED", "NETWORK_CONNECT", "NETWORK_CLOSE"};
  // HTTP_CONNECTION's events 100 and 101 end here too.
  if (code < 0 || code > NETWORK_CLOSE) return "NETWORK_OTHER";
  return kNames[code];
}
