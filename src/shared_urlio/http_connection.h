#pragma once
// The HTTP/1.0 client: fetches one URL with a GET (or sends a form with a POST) over a socket
// driven by the dispatcher's
// notices, parses the status line and the headers, and streams the body to OnData, all on the
// main thread. The body ends when the server closes the connection (event NETWORK_LOST); a
// subclass compares what it got with the content length. Connections follow the dispatcher's
// ownership rule (dispatcher.h): held in REF_HANDLEs, the registration counted while a request runs.
#include <cstdint>
#include <string>

#include "shared_network/network_connection_base.h"

class HTTP_CONNECTION : public NETWORK_CONNECTION_BASE {
 public:
  // The events raised through OnEvent besides NETWORK_LOST (the connection ended).
  static constexpr int kEventStatusRefused = 100;     // a status outside 200..210, or a reply
                                                      // that cannot be read (then closed)
  static constexpr int kEventHeadersComplete = 101;  // the empty line after the headers
  static constexpr int kLineBufferSize = 1024;
  // The largest body a POST sends (1 MiB); a larger one is refused before connecting.
  static constexpr size_t kMaxRequestBody = 1024 * 1024;

  explicit HTTP_CONNECTION(DISPATCHER* dispatcher = nullptr);
  ~HTTP_CONNECTION() override;

  // The socket notice: reads what has arrived (read notices only) and answers false.
  bool operator()(DISPATCHER* dispatcher, int event_mask) override;
  // When open: unregisters from the dispatcher and closes the socket.
  int Close() override;
  int OnMessage(REF_HANDLE<PACKET>& packet) override;

  // Forgets the previous response and closes.
  virtual void Reset();
  // One header line, split at its first ":"; value is null when the line has no colon.
  virtual void OnHeader(const char* name, const char* value);
  // Body bytes as they arrive.
  virtual void OnData(const char* data, int length);
  // For subclasses that report a refused status (not called by this class).
  virtual void OnStatus();

  // Stores the URL text and starts the request: NETWORK_OK, or the failure of the connect or of
  // sending the request (then closed).
  int Get(const std::string& url);
  // As Get, but sends a POST of body with its Content-Type (and Content-Length) header; the reply
  // is read as a GET's. The URL and the content type may not hold line breaks, the body is at
  // most kMaxRequestBody bytes.
  int Post(const std::string& url, const std::string& body, const std::string& content_type);
  int Start();

  const std::string& GetUrl() const { return url_; }
  int GetContentLength() const { return content_length_; }
  int GetBytesDelivered() const { return delivered_; }
  int GetStatus() const { return status_; }
  int GetParseState() const { return state_; }

 protected:
  void Receive();
  void HeaderLine(char* line);

 private:
  // Takes the complete lines from the front of the buffer while the headers last; false when
  // the request ended or was restarted meanwhile.
  bool ParseLines();
  bool StatusLine(const char* line);
  // Whether a callback ended or restarted the request.
  bool Interrupted(uint32_t generation) const { return generation != generation_ || !IsOpen(); }

  std::string url_;
  bool post_ = false;
  std::string body_;
  std::string content_type_;
  int32_t content_length_ = -1;
  int32_t delivered_ = 0;
  int32_t status_ = -1;
  char line_[kLineBufferSize] = {};
  int32_t fill_ = 0;
  int32_t state_ = 0;  // 0 status line, 1 headers, 2 body
  uint32_t generation_ = 0;  // raised by every Reset
};
