/*
 * Fetches assets over HTTP or from local files and reports progress to one shared handler.
 * AssetRequestStart finds or creates a request, and Start picks the route by URL scheme. An HTTP
 * request takes an idle connection, a new one while the pool has room, or a place in the pending
 * queue; OnHeader and OnEvent then choose the reader and allocate the buffer, and OnData fills it
 * and feeds the reader. Ending a request frees its connection, which at once begins the next
 * pending one, so code that ends requests in bulk must empty the queue first.
 */
#include "htmlengine/asset_request.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "htmlengine/asset_reader.h"
#include "platform/files.h"
#include "shared_kernel/kernel.h"
#include "shared_urlio/url.h"

namespace {

const KERNEL_DEBUG_CATEGORY kAssets("HTML::ASSETS");

// Process-wide state of the fetches. The pool holds each connection through its count; the
// queue and the table point at requests that remove themselves when they go.
struct ASSET_STATE {
  HASH_TABLE table;
  ILIST pool;
  std::vector<REF_HANDLE<CStreamHTTPConnection>> connections;  // creation order
  ILIST pending;
  REF_HANDLE<DISPATCHER_HANDLER> notify;
  int64_t timeout_us = kDefaultAssetTimeoutUs;
  int32_t live = 0;
};

ASSET_STATE& State() {
  static ASSET_STATE* state = new ASSET_STATE;  // lives to the end of the process
  return *state;
}

// Requests beyond this many at once wait in the pending queue.
constexpr int32_t kMaxHttpConnections = 4;

// The key is the address of the string object, not its text: two equal URLs held in different
// strings do not match. The cast can drop address bits, which is why a look-up also compares
// url_key.
uint32_t KeyOf(const std::string* text) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)); }

ASSET_REQUEST* RequestOfPendingLink(ILIST_NODE* node) { return static_cast<ASSET_REQUEST::PENDING_LINK*>(node)->request; }

}  // namespace

std::string FileUrlPath(const std::string& url) {
  std::string path = URL::GetHostAndPath(url);
  // A path "//c:/a.htm" becomes "c|/a.htm" after this and the next step.
  std::replace(path.begin(), path.end(), ':', '|');
  if (path.rfind("//", 0) == 0) path.erase(0, 2);
  return path;
}

// ---- the request ----

ASSET_REQUEST::ASSET_REQUEST(const std::string& text, CRendererDrawPort* owner, int32_t width, int32_t height)
    : requested_width(width), requested_height(height), owner_port(owner), url(text) {
  ASSET_STATE& state = State();
  pending_link.request = this;
  // The entry points into the request itself, at its own url member, so a look-up succeeds only
  // for a caller that passes that very string. The destructor has to take the entry out before the
  // member goes.
  entry_.url_key = &url;
  entry_.key = KeyOf(&url);
  entry_.request = this;
  entry_.next = nullptr;
  ++state.table.count;
  // Only a failed bucket allocation leaves the entry out; the request still works, it just
  // cannot be found again by its URL string.
  if (!state.table.Insert(&entry_)) --state.table.count;
  ++state.live;
}

ASSET_REQUEST::~ASSET_REQUEST() {
  ASSET_STATE& state = State();
  if (HASH_NODE** bucket = state.table.Bucket(entry_.key)) {
    // Walking by the address of the link removes a first or a later entry in the same way. An
    // entry that was never inserted is not met, and the count stays as it is.
    for (HASH_NODE** at = bucket; *at; at = &(*at)->next) {
      if (*at == &entry_) {
        *at = entry_.next;
        --state.table.count;
        break;
      }
    }
  }
  // A queued request must leave the queue, or EndRequest would later begin one that no longer
  // exists.
  if (pending_link.IsLinked()) pending_link.Unlink();
  if (connection) {
    CStreamHTTPConnection* c = connection;
    connection = nullptr;
    c->EndRequest();
  }
  reader.reset();
  --state.live;
}

int32_t ASSET_REQUEST::GetContentKind() { return reader ? reader->GetContentKind() : kAssetContentNone; }
int32_t ASSET_REQUEST::GetWidth() { return reader ? reader->GetWidth() : requested_width; }
int32_t ASSET_REQUEST::GetHeight() { return reader ? reader->GetHeight() : requested_height; }
bool ASSET_REQUEST::Draw(DRAW_PORT* port, int32_t x, int32_t y, int32_t width, int32_t height) {
  return reader ? reader->Draw(port, x, y, width, height) : false;
}

// With ok false the caller sets done itself, as Fail does. The connection pointer is cleared
// before EndRequest, so a second Finish finds nothing to end, and by the time this returns the
// connection may be serving another request.
void ASSET_REQUEST::Finish(bool ok) {
  if (ok) done = true;
  if (connection) {
    CStreamHTTPConnection* c = connection;
    connection = nullptr;
    c->EndRequest();
  }
}

void ASSET_REQUEST::FreeData() { data.reset(); }

void ASSET_REQUEST::Fail(const char* text) {
  message = text;
  done = true;
  Finish(false);
  NotifyAssetOwner();
}

// Callers pass positive sizes only; a negative one would become huge in the cast to size_t. The
// nothrow form turns a failed allocation into a null buffer, which the callers report as an error
// of the request.
bool ASSET_REQUEST::AllocateData(int32_t size) {
  if (size > kMaxAssetBytes) {
    KERNEL_LOG(kAssets << url << " CONTENT OF " << size << " BYTES REFUSED, ABOVE THE LIMIT OF " << kMaxAssetBytes);
    return false;
  }
  data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!data) KERNEL_LOG(kAssets << url << " NO MEMORY FOR " << size << " BYTES");
  return data != nullptr;
}

void ASSET_REQUEST::Start() {
  std::string scheme = URL::GetScheme(url);
  if (strcasecmp(scheme.c_str(), "http") == 0) {
    StartHttp();
  } else if (strcasecmp(scheme.c_str(), "file") == 0) {
    StartFile();
  } else {
    message = "Unimplemented access type";
  }
}

void ASSET_REQUEST::StartHttp() {
  ASSET_STATE& state = State();
  CStreamHTTPConnection* chosen = nullptr;
  // An idle connection is reused before a new one is made. With four busy, a fifth request is
  // queued, and the first EndRequest that follows begins it.
  for (auto& c : state.connections) {
    if (!c->GetRequest()) {
      chosen = c.Get();
      break;
    }
  }
  if (!chosen && static_cast<int32_t>(state.connections.size()) < kMaxHttpConnections) {
    state.connections.emplace_back(new CStreamHTTPConnection());
    chosen = state.connections.back().Get();
    state.pool.PushBack(&chosen->pool_link);
  }
  if (chosen) {
    chosen->Begin(this);
  } else {
    state.pending.PushBack(&pending_link);
    waiting = true;
  }
}

void ASSET_REQUEST::StartFile() {
  const std::string path = FileUrlPath(url);
  const std::string confined = ConfinedAssetPath(path);
  if (confined.empty()) {
    KERNEL_LOG(kAssets << url << " FILE OUTSIDE THE HTML AND ART FOLDERS REFUSED");
    message = "Error opening file";
    return;
  }
  const std::string full = platform::program_folder() + "/" + confined;
  try {
    // A request that has no reader yet has no content kind, so its file is opened in binary mode.
    CStreamFile file(full.c_str(), GetContentKind() == kAssetContentText ? "rt" : "rb");
    const int32_t size = file.Size();
    if (size <= 0) {
      // Nothing to read: a failure, announced like every finished request.
      Fail("Error reading file.");
      return;
    }
    if (!AllocateData(size)) {
      message = "Error opening file";
      return;
    }
    const int32_t got = file.Read(data.get(), size);
    if (got != size) {
      KERNEL_LOG(kAssets << url << " READ " << got << " OF " << size << " BYTES");
      data.reset();
      Fail("Error reading file.");
      return;
    }
    // The whole file counts as received, so the single Feed below already sees a complete body.
    expected_size = received = got;
    if (!reader) reader.reset(CreateAssetReader(path, this));
    if (reader) {
      reader->Feed();
    } else {
      // Without a reader for the extension, the bytes stay in the buffer as they are and the
      // request ends here.
      if (received >= expected_size) Finish(true);
      NotifyAssetOwner();
    }
  } catch (const CAbstractException& e) {
    char text[256];
    KERNEL_LOG(kAssets << url << " " << e.GetDescription(text, sizeof text));
    message = "Error opening file";
  }
}

std::string ConfinedAssetPath(const std::string& path) {
  // A NUL byte would end the path where the file is opened, after the folder it was checked by.
  if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find('\0') != std::string::npos) return {};
  std::vector<std::string> names;
  std::string name;
  // The loop runs one step past the last character so that the final name is handled like one
  // followed by a slash. "html/../art/x.bmp" pushes html, drops it at "..", then pushes art and
  // x.bmp, and comes out as "art/x.bmp".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (name == "..") {
        // A page's link to a neighbouring folder steps back one folder; none climbs above the
        // program folder.
        if (names.empty()) return {};
        names.pop_back();
      } else if (!name.empty() && name != ".") {
        names.push_back(name);
      }
      name.clear();
    } else {
      name += path[i];
    }
  }
  // The folder is checked after the ".." steps are resolved, so "art/../other/x" is refused for
  // its folder other. A folder name alone, such as "html", is refused as well, since it names no
  // file.
  if (names.size() < 2) return {};
  if (strcasecmp(names[0].c_str(), "html") != 0 && strcasecmp(names[0].c_str(), "art") != 0) return {};
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "/") + n;
  return out;
}

// ---- starting, cancelling, announcing ----

REF_HANDLE<ASSET_REQUEST> AssetRequestStart(const std::string& url, DISPATCHER_HANDLER* handler,
                                            CRendererDrawPort* owner, int32_t width, int32_t height) {
  ASSET_STATE& state = State();
  // The handler is shared by all requests: the one passed last hears of every request's progress.
  state.notify = handler;
  if (state.table.GetBucketCount() > 0) {
    HASH_NODE** bucket = state.table.Bucket(KeyOf(&url));
    for (HASH_NODE** at = bucket; *at; at = &(*at)->next) {
      auto* entry = static_cast<ASSET_REQUEST::TABLE_ENTRY*>(*at);
      if (entry->url_key != &url) continue;
      // Move to the front of its bucket, so that the next look-up finds it first.
      *at = entry->next;
      // When the entry is already first, the line above makes the bucket start at its successor,
      // and these two lines restore the same order.
      entry->next = *bucket;
      *bucket = entry;
      REF_HANDLE<ASSET_REQUEST> found(entry->request);
      // This restarts a request that AssetRequestCancelAll reset; one that is done, on a
      // connection or queued is returned as it is.
      if (!found->done && !found->connection && !found->waiting) found->Start();
      return found;
    }
  }
  // The handle is taken before Start, which may finish or fail the request before it returns.
  REF_HANDLE<ASSET_REQUEST> request(new ASSET_REQUEST(url, owner, width, height));
  request->Start();
  return request;
}

REF_HANDLE<ASSET_REQUEST> AssetRequestPost(const std::string& url, const std::string& body,
                                           const std::string& content_type, DISPATCHER_HANDLER* handler) {
  State().notify = handler;
  // A post makes a new request without a look-up, even for a URL string already in the table.
  REF_HANDLE<ASSET_REQUEST> request(new ASSET_REQUEST(url, nullptr, 0, 0));
  request->post_body = body;
  // The type must not stay empty, because Begin tells a post from a get by it.
  request->post_content_type = content_type.empty() ? "application/octet-stream" : content_type;
  request->Start();
  return request;
}

void AssetRequestCancelAll() {
  // The queue is emptied first; otherwise each EndRequest below would begin a waiting request in
  // the middle of the cancelling.
  ASSET_STATE& state = State();
  while (ILIST_NODE* node = state.pending.PopFront()) RequestOfPendingLink(node)->waiting = false;
  for (auto& c : state.connections) {
    ASSET_REQUEST* request = c->GetRequest();
    if (!request) continue;
    request->connection = nullptr;
    c->EndRequest();
    request->data.reset();
    // These values put the request back to not yet fetched, so that AssetRequestStart with its URL
    // string starts it again. The owner is not notified of a cancel.
    request->done = false;
    request->expected_size = -1;
    request->received = 0;
    request->reader.reset();
  }
}

void NotifyAssetOwner() {
  ASSET_STATE& state = State();
  DISPATCHER* dispatcher = KERNEL::GetDispatcher();
  // Once per pass: a handler already waiting for the next pass is not registered again.
  if (state.notify && dispatcher && !dispatcher->IsPerPassRegistered(state.notify.Get()))
    dispatcher->Register(state.notify.Get());
}

const char* HttpStatusMessage(int status) {
  switch (status) {
    case 301:
    case 302:
      return "HTTP Error: Redirection not supported in this browser.";
    case 400:
      return "HTTP Error: Bad request.";
    case 401:
      return "HTTP Error: Unauthorized request";
    case 403:
      return "HTTP Error: Access to page forbidden.";
    case 404:
      return "HTTP Error: Page not found.";
    case 500:
      return "HTTP Error: Internal server error.";
    case 501:
      return "HTTP Error: Server function not implemented.";
    case 502:
      return "HTTP Error: Bad gateway.";
    case 503:
      return "HTTP Error: Service temporarily unavailable.";
    default:
      return "HTTP Error";
  }
}

int32_t AssetConnectionCount() { return static_cast<int32_t>(State().connections.size()); }
CStreamHTTPConnection* AssetConnection(int32_t index) {
  auto& list = State().connections;
  return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)].Get() : nullptr;
}
int32_t PendingAssetCount() {
  int32_t n = 0;
  for (ILIST_NODE* node = State().pending.First(); !ILIST::IsEnd(node); node = node->next) ++n;
  return n;
}
int32_t LiveAssetRequestCount() { return State().live; }
// A connection takes up the new time at its next Touch, not in the middle of a wait.
void SetAssetRequestTimeout(int64_t microseconds) { State().timeout_us = microseconds; }

// ---- the pooled connection ----

// Fails the connection's request when nothing arrived for the time-out.
class CStreamHTTPConnection::WATCHDOG : public TIMER_HANDLER {
 public:
  explicit WATCHDOG(CStreamHTTPConnection* owner) : TIMER_HANDLER(State().timeout_us), owner_(owner) {}
  bool operator()(DISPATCHER*) override {
    if (owner_) owner_->TimedOut();
    return false;
  }
  CStreamHTTPConnection* owner_;
};

CStreamHTTPConnection::CStreamHTTPConnection() : watchdog_(new WATCHDOG(this)) {}

CStreamHTTPConnection::~CStreamHTTPConnection() {
  // The watchdog is counted and may outlive the connection in another handle; without an owner it
  // does nothing when it fires.
  static_cast<WATCHDOG*>(watchdog_.Get())->owner_ = nullptr;
  if (DISPATCHER* d = GetDispatcher()) d->Unregister(watchdog_.Get());
  // The request is detached directly, not through EndRequest, which would begin a pending request
  // on a connection that is being destroyed.
  if (request_) request_->connection = nullptr;
}

// Restarts the countdown at Begin, on the header events and on each piece of data. The time-out
// therefore measures silence, not the whole transfer: a slow body that keeps arriving is not
// ended.
void CStreamHTTPConnection::Touch() {
  watchdog_->SetPeriod(State().timeout_us);
  if (DISPATCHER* d = GetDispatcher()) d->Update(watchdog_.Get());
}

void CStreamHTTPConnection::TimedOut() {
  if (!request_) return;
  KERNEL_LOG(kAssets << request_->url << " NOTHING RECEIVED FOR " << State().timeout_us / 1000
                     << " MS => REQUEST ENDED");
  request_->Fail("Connection timed out");
}

void CStreamHTTPConnection::Begin(ASSET_REQUEST* request) {
  // Both pointers are set before anything is sent, because a failed send goes through Fail and
  // Finish to EndRequest, which needs them. That EndRequest begins the next pending request from
  // within this call, so a series of failed sends nests.
  request_ = request;
  request->connection = this;
  // A request fetched again after a cancel counts its progress from the start, or a body no
  // longer than what arrived before would never be finished.
  request->high_water = 0;
  Touch();
  const int sent = request->post_content_type.empty()
                       ? Get(request->url)
                       : Post(request->url, request->post_body, request->post_content_type);
  if (sent != NETWORK_OK) {
    KERNEL_LOG(kAssets << request->url << " REQUEST COULD NOT BE SENT");
    request->Fail("Connection Lost");
  }
}

void CStreamHTTPConnection::EndRequest() {
  if (!request_) return;
  if (request_->connection == this) request_->connection = nullptr;
  // The request is let go before Close, so that an event raised while closing finds none to fail.
  // The pending queue is looked at last, when the connection is free for Begin.
  request_ = nullptr;
  if (DISPATCHER* d = GetDispatcher()) d->Unregister(watchdog_.Get());
  Close();
  ILIST_NODE* node = State().pending.PopFront();
  if (!node) return;
  ASSET_REQUEST* next = RequestOfPendingLink(node);
  next->waiting = false;
  Begin(next);
}

int CStreamHTTPConnection::OnEvent(int code) {
  if (code == NETWORK_LOST) {
    if (request_) request_->Fail("Connection Lost");
  } else if (code == kEventStatusRefused) {
    OnStatus();
  } else if (code == kEventHeadersComplete && request_) {
    Touch();
    // The local pointer is needed because Fail clears request_ and may put the next request in its
    // place.
    ASSET_REQUEST* request = request_;
    request->expected_size = GetContentLength();
    if (request->expected_size > 0 && !request->AllocateData(request->expected_size)) {
      request->Fail(request->expected_size > kMaxAssetBytes ? "HTTP Error: Content too large." : "Allocation error");
      return NETWORK_OK;
    }
    // A reader chosen from the Content-Type header stays; without one, the extension of the URL
    // decides.
    if (!request->reader) request->reader.reset(CreateAssetReader(request->url, request));
  }
  return NETWORK_OK;
}

void CStreamHTTPConnection::OnHeader(const char* name, const char* value) {
  // The first Content-Type that yields a reader wins. The value must match whole: "text/html;
  // charset=utf-8" equals none of the three types and falls back to the URL's extension.
  if (!request_ || !value || strcasecmp(name, "Content-Type") != 0 || request_->reader) return;
  Touch();
  if (strcasecmp(value, "text/html") == 0) {
    request_->reader = std::make_unique<TEXT_ASSET_READER>(request_);
  } else if (strcasecmp(value, "image/gif") == 0) {
    request_->reader = std::make_unique<GIF_ASSET_READER>(request_);
  } else if (strcasecmp(value, "image/x-bmp") == 0) {
    request_->reader = std::make_unique<BMP_ASSET_READER>(request_);
  } else {
    request_->reader.reset(CreateAssetReader(request_->url, request_));
  }
}

void CStreamHTTPConnection::OnStatus() {
  if (!request_) return;
  request_->Fail(HttpStatusMessage(GetStatus()));
}

void CStreamHTTPConnection::OnData(const char* bytes, int length) {
  ASSET_REQUEST* request = request_;
  if (!request) return;
  Touch();
  if (request->expected_size <= 0 || !request->data) return;
  // Bytes beyond the announced length are dropped: with 100 expected and 90 received, a piece of
  // 30 adds 10.
  const int32_t n = std::min(length, request->expected_size - request->received);
  if (n > 0) {
    std::memcpy(request->data.get() + request->received, bytes, static_cast<size_t>(n));
    request->received += n;
  }
  // Only new progress goes on to the reader, so surplus bytes after the last expected one do not
  // feed it again.
  if (request->received <= request->high_water) return;
  request->high_water = request->received;
  if (request->reader) {
    // Feed may end the request and begin another on this connection, so from here on request_ may
    // differ from the local pointer.
    request->reader->Feed();
  } else {
    if (request->received >= request->expected_size) {
      request->done = true;
      request->Finish(true);
    }
    NotifyAssetOwner();
  }
}

void CStreamHTTPConnection::Shutdown() {
  ASSET_STATE& state = State();
  // The waiting requests are ended first, so that EndRequest below finds an empty queue and begins
  // nothing new.
  while (ILIST_NODE* node = state.pending.PopFront()) {
    ASSET_REQUEST* request = RequestOfPendingLink(node);
    request->waiting = false;
    request->message = "Connection shutdown";
    request->done = true;
    NotifyAssetOwner();
  }
  // A request still on a connection ends the same way, so that none keeps a pointer to a
  // connection that is about to go.
  for (auto& c : state.connections) {
    if (ASSET_REQUEST* request = c->GetRequest()) {
      // Message and done are set by hand because EndRequest only detaches the request and does not
      // mark it finished.
      request->message = "Connection shutdown";
      request->done = true;
      c->EndRequest();
      NotifyAssetOwner();
    }
  }
  while (ILIST_NODE* node = state.pool.PopFront()) (void)node;
  // Closed first, so that no registration holds them; the pool's counts are their last.
  std::vector<REF_HANDLE<CStreamHTTPConnection>> going;
  // With the list swapped out, the shared state already holds no connections while these are
  // closed and released.
  going.swap(state.connections);
  for (auto& c : going) c->Close();
  going.clear();
  // The handler goes last, since the notifications above still need it.
  state.notify.Reset();
}
