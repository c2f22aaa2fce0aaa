#pragma once
// One numbering for the results of connection operations and the events passed to
// NETWORK_CONNECTION_BASE::OnEvent.
enum NETWORK_RESULT : int {
  NETWORK_OK = 0,
  NETWORK_MESSAGE = 1,
  NETWORK_ERROR = 2,
  NETWORK_LOST = 3,
  NETWORK_WAITING = 4,
  NETWORK_DELETE = 5,
  NETWORK_IDLE = 6,
  NETWORK_CONNECTING = 7,
  NETWORK_CONNECTED = 8,
  NETWORK_CONNECT = 9,
  NETWORK_CLOSE = 10,
};

// "NETWORK_OK" to "NETWORK_CLOSE"; any other value is "NETWORK_OTHER".
const char* GetNetworkResultName(int code);
