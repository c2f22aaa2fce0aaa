/*
 * Runs one HTTP request at a time over a socket and feeds the reply to virtual callbacks. Get and
 * Post store the request and call Start, which resets, connects, sends everything and then
 * registers for read notices. Each notice runs Receive, which appends to line_, lets ParseLines
 * take whole lines off the front until the empty line, and passes what follows to OnData. A
 * callback may close or restart the request, so generation_ is saved before callbacks and compared
 * afterwards, before the code touches the connection again.
 */
#include "shared_urlio/http_connection.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/socket.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "shared_urlio/url.h"

namespace {

const KERNEL_DEBUG_CATEGORY kHttp("URLIO::HTTP");

// The cast matters because isspace is undefined for negative char values other than EOF.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A decimal number as atoi reads it (leading white space, a sign, digits), held within int.
int read_int(const char* text, bool* found) {
  while (*text && is_space(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  bool digits = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    digits = true;
    // Growth stops once value reaches INT_MAX, so long long cannot overflow: 99999999999 stops at
    // 9999999999 and is then cut to 2147483647. Later digits are still stepped over.
    if (value < INT_MAX) value = value * 10 + (*text - '0');
  }
  if (found) *found = digits;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

HTTP_CONNECTION::HTTP_CONNECTION(DISPATCHER* dispatcher) : NETWORK_CONNECTION_BASE(dispatcher) {
  HTTP_CONNECTION::Close();
}

HTTP_CONNECTION::~HTTP_CONNECTION() { HTTP_CONNECTION::Close(); }

int HTTP_CONNECTION::Close() {
  if (IsOpen()) {
    // Keeps the object alive if the registration held its last count.
    REF_HANDLE<NETWORK_CONNECTION_BASE> hold = LeaveDispatcher();
    NETWORK_CONNECTION_BASE::Close();
  }
  return NETWORK_OK;
}

int HTTP_CONNECTION::OnMessage(REF_HANDLE<PACKET>&) { return NETWORK_OK; }
void HTTP_CONNECTION::OnHeader(const char*, const char*) {}
void HTTP_CONNECTION::OnData(const char*, int) {}
void HTTP_CONNECTION::OnStatus() {}

void HTTP_CONNECTION::Reset() {
  // Tells any Receive or ParseLines still on the stack that its request is over.
  ++generation_;
  fill_ = 0;
  state_ = 0;
  delivered_ = 0;
  // -1 means that no content-length header, or below no status code, has been read yet.
  content_length_ = -1;
  status_ = -1;
  HTTP_CONNECTION::Close();
}

int HTTP_CONNECTION::Get(const std::string& url) {
  url_ = url;
  post_ = false;
  body_.clear();
  content_type_.clear();
  return Start();
}

int HTTP_CONNECTION::Post(const std::string& url, const std::string& body, const std::string& content_type) {
  url_ = url;
  post_ = true;
  body_ = body;
  content_type_ = content_type;
  return Start();
}

int HTTP_CONNECTION::Start() {
  // Comes before the checks, so even a refused request ends the previous one and clears its
  // results.
  Reset();
  // The URL and the content type come from pages and scripts: a line break in them would add
  // lines to the request.
  const std::string breaks("\r\n\0", 3);
  // The set holds three characters, since its explicit length makes the NUL count. The body is not
  // searched, as its size is declared in Content-Length.
  if (url_.find_first_of(breaks) != std::string::npos || content_type_.find_first_of(breaks) != std::string::npos) {
    KERNEL_LOG(kHttp << "HTTP_CONNECTION::Start() - ERROR: LINE BREAK IN URL => REQUEST REFUSED");
    return NETWORK_ERROR;
  }
  if (body_.size() > kMaxRequestBody) {
    KERNEL_LOG(kHttp << url_ << " HTTP_CONNECTION::Start() - ERROR: BODY OF " << body_.size()
                     << " BYTES => REQUEST REFUSED");
    return NETWORK_ERROR;
  }
  platform::SocketAddress peer = URL::GetSocketAddress(url_);
  int result = NETWORK_CONNECTION_BASE::Connect(&peer);
  if (result != NETWORK_OK) return result;

  // The request goes out whole before the socket is handed to the dispatcher; a request that
  // cannot be sent is a failed request.
  const std::string request =
      post_ ? "POST " + url_ + " HTTP/1.0\r\nContent-Type: " + content_type_ +
                  "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_
            : "GET " + url_ + " HTTP/1.0\r\n\r\n";
  size_t sent = 0;
  // send may take a part: if 1000 of 1500 bytes go out, the next pass offers 500 from offset 1000.
  while (sent < request.size()) {
    long n = platform::socket_send(GetSocket(), request.data() + sent, request.size() - sent);
    if (n <= 0) {
      KERNEL_LOG(kHttp << url_ << " HTTP_CONNECTION::Start() - SEND FAILED. ERROR: "
                       << KERNEL::GetNetworkErrorName(KERNEL::GetLastNetworkError()));
      // No event is raised on this path; the caller learns of the failure from the return value
      // alone.
      HTTP_CONNECTION::Close();
      return NETWORK_ERROR;
    }
    sent += static_cast<size_t>(n);
  }

  // Write notices are not needed, because the request has already gone out.
  SetInterest(SOCKET_HANDLER::kRead);
  if (GetDispatcher()) GetDispatcher()->Register(this);
  return NETWORK_OK;
}

bool HTTP_CONNECTION::operator()(DISPATCHER*, int event_mask) {
  if (event_mask & SOCKET_HANDLER::kRead) Receive();
  return false;
}

void HTTP_CONNECTION::Receive() {
  if (!IsOpen()) return;
  // The size asked for is at least 1: ParseLines refuses a full buffer without a line end, and
  // body bytes are cleared before delivery. A size of 0 would make recv answer 0, which reads as
  // the end of the connection.
  long n = platform::socket_recv(GetSocket(), line_ + fill_, static_cast<size_t>(kLineBufferSize - fill_));
  if (n < 0) {
    int error = KERNEL::GetLastNetworkError();
    if (error == platform::kNetErrorWouldBlock) return;
    if (error == platform::kNetErrorConnectionReset) {
      KERNEL_LOG(kHttp << url_ << " NETWORK_CONNECTION::_recv_msg_handler() - WSAECONNRESET => LOST CONNECTION");
      // The handler may start a new request on this object; closing without the comparison would
      // then cut off the new connection.
      uint32_t generation = generation_;
      OnEvent(NETWORK_LOST);
      if (generation == generation_) HTTP_CONNECTION::Close();
      return;
    }
    KERNEL_LOG(kHttp << url_ << " NETWORK_CONNECTION::_recv_msg_handler() - ERROR: "
                     << KERNEL::GetNetworkErrorName(error));
    return;
  }
  // This is also how a complete body ends, so the event alone does not tell success from a broken
  // transfer.
  if (n == 0) {
    KERNEL_LOG(kHttp << url_ << " NETWORK_CONNECTION::_recv_msg_handler() - recv rval == 0 => LOST CONNECTION");
    uint32_t generation = generation_;
    OnEvent(NETWORK_LOST);
    if (generation == generation_) HTTP_CONNECTION::Close();
    return;
  }
  fill_ += static_cast<int32_t>(n);
  if (state_ < 2 && !ParseLines()) return;
  // Also reached straight after the headers end, so body bytes that came in the same read are
  // delivered at once.
  if (state_ == 2 && fill_ > 0) {
    int count = fill_;
    delivered_ += count;
    KERNEL_LOG(kHttp << url_ << " SENDING " << count << " TO OnData. CONTENT TRANSFERED: " << delivered_);
    // Cleared before the callback, which may restart the request and use the buffer anew. Nothing
    // is touched after OnData for the same reason.
    fill_ = 0;
    // The data is the receive buffer itself, so a subclass must copy what it wants to keep.
    OnData(line_, count);
  }
}

bool HTTP_CONNECTION::ParseLines() {
  while (state_ < 2) {
    // The buffer has no terminating NUL, so the search is bounded by fill_.
    auto* end = static_cast<char*>(std::memchr(line_, '\n', static_cast<size_t>(fill_)));
    if (!end) {
      if (fill_ < kLineBufferSize) return true;  // wait for the rest of the line
      // A line that fills the whole buffer cannot be read: the reply is refused, not ended.
      KERNEL_LOG(kHttp << url_ << " HTTP_CONNECTION::Receive() - ERROR: LINE LONGER THAN " << kLineBufferSize
                       << " BYTES => REPLY REFUSED");
      uint32_t generation = generation_;
      OnEvent(kEventStatusRefused);
      if (generation == generation_) HTTP_CONNECTION::Close();
      return false;
    }
    // taken counts the line feed and length leaves out the line ending: "Host: a" with CR and LF
    // has taken 9 and length 7.
    const size_t taken = static_cast<size_t>(end - line_) + 1;
    size_t length = taken - 1;
    if (length > 0 && line_[length - 1] == '\r') --length;
    // The line is copied out and removed from the buffer before any callback runs, so a restart
    // finds no stale bytes. The ranges may overlap, hence memmove.
    std::string line(line_, length);
    std::memmove(line_, line_ + taken, static_cast<size_t>(fill_) - taken);
    fill_ -= static_cast<int32_t>(taken);

    const uint32_t generation = generation_;
    if (line.empty()) {
      // Set before the event, so GetParseState already answers 2 inside the handler.
      state_ = 2;
      OnEvent(kEventHeadersComplete);
      if (Interrupted(generation)) return false;
    } else if (state_ == 0) {
      if (!StatusLine(line.c_str())) {
        OnEvent(kEventStatusRefused);
        if (generation == generation_) HTTP_CONNECTION::Close();
        return false;
      }
      state_ = 1;
    } else {
      HeaderLine(line.data());
      if (Interrupted(generation)) return false;
    }
  }
  return true;
}

bool HTTP_CONNECTION::StatusLine(const char* line) {
  // "<version> <code> ...": the version word is skipped, however long it is.
  const char* p = line;
  while (*p && is_space(*p)) ++p;
  if (!*p) return false;
  while (*p && !is_space(*p)) ++p;
  bool found = false;
  // For "HTTP/1.0 200 OK" p stands at the space before 200, which read_int skips. A 404 is stored
  // as well, so GetStatus can report it when the refusal event is raised.
  int code = read_int(p, &found);
  if (found) status_ = code;
  return status_ >= 200 && status_ <= 210;
}

void HTTP_CONNECTION::HeaderLine(char* line) {
  const char* name = line;
  const char* value = nullptr;
  // Cutting at the first colon keeps later ones in the value: "Date: 10:20" gives "Date" and
  // "10:20".
  if (char* colon = std::strchr(line, ':')) {
    *colon = '\0';
    value = colon + 1;
    while (*value && is_space(*value)) ++value;
  }
  if (value && strcasecmp(name, "content-length") == 0) {
    // The length is only recorded; it does not end the body. A repeated header replaces the
    // earlier value.
    content_length_ = read_int(value, nullptr);
    KERNEL_LOG(kHttp << url_ << " CONTENT_LENGTH = " << content_length_);
  }
  // Both pointers lead into the string owned by ParseLines, so they stay valid through a restart
  // in the callback but not after this method returns.
  OnHeader(name, value);
  KERNEL_LOG(kHttp << url_ << " HTTP_META_STRING: TAG: " << name << " VALUE: " << (value ? value : ""));
}
