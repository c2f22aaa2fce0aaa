#pragma once
// Asset requests: one reference-counted ASSET_REQUEST per fetch of a page, picture or other
// resource of the in-game browser, for an "http" or a "file" URL. HTTP fetches run over a pool of
// at most four CStreamHTTPConnection objects; a request that finds none free waits in a
// first-in first-out queue and is started by the next connection that finishes. A "file" request
// reads its whole file at once. The body lands in one buffer owned by the request; a reader
// (asset_reader.h) chosen by content type or extension turns it into a picture or leaves it to
// the HTML engine. Progress is announced by registering the browser's notification handler with
// the kernel's dispatcher, which runs it on its next pass.
//
// Limits the client holds to: a body above kMaxAssetBytes is refused before anything is
// allocated; a connection that receives nothing for the time-out (kDefaultAssetTimeoutUs) ends
// its request with "Connection timed out"; "file" URLs reach only the html and art folders of the
// program folder.
//
// Everything here runs on the main thread, inside dispatcher passes.
#include <cstdint>
#include <memory>
#include <string>

#include "shared_imagereader/stream.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/hash_table.h"
#include "shared_kernel/ilist.h"
#include "shared_kernel/ref_counted.h"
#include "shared_urlio/http_connection.h"

class ASSET_READER;
class CRendererDrawPort;
class DRAW_PORT;
class CStreamHTTPConnection;

// Content kinds of a request.
constexpr int32_t kAssetContentNone = 0;
constexpr int32_t kAssetContentText = 2;
constexpr int32_t kAssetContentImage = 3;
constexpr int32_t kAssetContentMesh = 4;

// The largest body the client holds for one request (16 MiB), over HTTP or from a file.
constexpr int32_t kMaxAssetBytes = 16 * 1024 * 1024;
// The time a connection may go without receiving anything before its request fails.
constexpr int64_t kDefaultAssetTimeoutUs = 30'000'000;

class ASSET_REQUEST : public virtual REF_COUNTED {
 public:
  ASSET_REQUEST(const std::string& url, CRendererDrawPort* owner, int32_t width, int32_t height);
  ~ASSET_REQUEST() override;
  ASSET_REQUEST(const ASSET_REQUEST&) = delete;
  ASSET_REQUEST& operator=(const ASSET_REQUEST&) = delete;

  virtual int32_t GetContentKind();
  virtual int32_t GetWidth();
  virtual int32_t GetHeight();
  virtual bool Draw(DRAW_PORT* port, int32_t x, int32_t y, int32_t width, int32_t height);

  // Null while the request is sound; otherwise why it failed.
  const char* GetMessage() const { return message; }
  // Sets the done flag when ok; in both cases ends the connection's part in the request.
  void Finish(bool ok);
  // Starts the fetch by the URL's scheme.
  void Start();
  // Frees the body buffer (the received count is kept).
  void FreeData();

  const std::string& GetUrl() const { return url; }

  // The queue's link, which knows its request.
  struct PENDING_LINK : ILIST_NODE {
    ASSET_REQUEST* request = nullptr;
  };
  // The table's entry, keyed by the address of the request's own URL string.
  struct TABLE_ENTRY : HASH_NODE {
    const std::string* url_key = nullptr;
    ASSET_REQUEST* request = nullptr;
  };

  // The fields the browser host, the view and the readers read and set.
  PENDING_LINK pending_link;  // in PendingAssetRequests while waiting
  int32_t high_water = 0;
  int32_t expected_size = -1;
  int32_t received = 0;
  std::unique_ptr<uint8_t[]> data;
  const char* message = nullptr;
  std::unique_ptr<ASSET_READER> reader;
  CStreamMemory page_stream{nullptr, 0};
  int32_t requested_width;
  int32_t requested_height;
  CRendererDrawPort* owner_port;
  CStreamHTTPConnection* connection = nullptr;  // not owned
  bool waiting = false;
  bool done = false;
  // A form's answer is fetched with a POST of this body (an "http" request only); an empty
  // content type means a GET.
  std::string post_body;
  std::string post_content_type;

 private:
  friend class CStreamHTTPConnection;
  void StartHttp();
  void StartFile();
  // Allocates a body buffer of `size` bytes; false (message set) when it is refused.
  bool AllocateData(int32_t size);
  // Marks the request failed with `text`, done, ends its connection and announces it.
  void Fail(const char* text);

  TABLE_ENTRY entry_;
  std::string url;
};

// The HTTP/1.0 client of one pooled connection. Reused for one request after another, each on a
// new socket; deleted only by Shutdown.
class CStreamHTTPConnection : public HTTP_CONNECTION {
 public:
  CStreamHTTPConnection();
  ~CStreamHTTPConnection() override;

  int OnEvent(int code) override;
  void OnHeader(const char* name, const char* value) override;
  void OnData(const char* data, int length) override;
  void OnStatus() override;

  // Drops the current request, closes the socket and takes the oldest waiting request, if any.
  void EndRequest();
  // Binds the request and sends its GET; a GET that cannot even start fails the request.
  void Begin(ASSET_REQUEST* request);

  // The shutdown step: waiting requests end with "Connection shutdown", and so do those still on
  // a connection; then every connection is taken off the pool and released.
  static void Shutdown();

  ASSET_REQUEST* GetRequest() const { return request_; }

  ILIST_NODE pool_link;

 private:
  class WATCHDOG;
  // Re-arms the time-out after activity.
  void Touch();
  void TimedOut();

  ASSET_REQUEST* request_ = nullptr;
  REF_HANDLE<TIMER_HANDLER> watchdog_;
};

// Starts a fetch (or restarts the live request whose own URL string is `url`) and returns it
// holding one reference for the caller.
REF_HANDLE<ASSET_REQUEST> AssetRequestStart(const std::string& url, DISPATCHER_HANDLER* handler,
                                            CRendererDrawPort* owner, int32_t width, int32_t height);
// Starts a new fetch of a form's answer: a POST of body with its content type ("http"; a "file"
// URL reads the file as a GET would). Never shared with another request.
REF_HANDLE<ASSET_REQUEST> AssetRequestPost(const std::string& url, const std::string& body,
                                           const std::string& content_type, DISPATCHER_HANDLER* handler);
// Stops every fetch in progress; the requests stay alive, empty and not done.
void AssetRequestCancelAll();
// Registers the notification handler with the kernel's dispatcher (once per pass).
void NotifyAssetOwner();

// The text of a refused HTTP status.
const char* HttpStatusMessage(int status);
// The path of a "file" URL: its authority and path, every ':' as '|', a leading "//" skipped.
std::string FileUrlPath(const std::string& url);
// The path below the program folder that a "file" URL's path names, or empty when it is refused:
// only relative paths that lead into the html and art folders, each ".." taking back the folder
// before it and none climbing above the program folder.
std::string ConfinedAssetPath(const std::string& path);

// Inspection and settings, for the browser and its tests.
int32_t AssetConnectionCount();
CStreamHTTPConnection* AssetConnection(int32_t index);
int32_t PendingAssetCount();
int32_t LiveAssetRequestCount();
void SetAssetRequestTimeout(int64_t microseconds);
