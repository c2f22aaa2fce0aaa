/*
 * Drives HTTP_CONNECTION against Python peer processes on this machine and checks what its
 * callbacks report, what the peer receives and what is logged. The recording subclass stores
 * events, headers and data while the fixture runs dispatcher passes until a condition holds.
 * Scripted peers work in step with the test: a request is started, the peer accepts it, sends
 * chosen bytes and closes, and passes are then run to let the connection read them. Failures to
 * connect or send come back from Get or Post itself without an event, while a reply's outcome
 * arrives later through OnEvent.
 */
#include "shared_urlio/http_connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/socket.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "support/log_capture.h"
#include "support/peer_process.h"

namespace {

// Debian's own interpreter when it is there (it starts faster than a wrapper found in PATH).
const std::string kPython = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
// The script is found in a peer folder beside the fixtures folder. KORVAN_FIXTURES_DIR must not
// end in a slash, since parent_path would then take off only the slash.
const std::string kPeerScript =
    (std::filesystem::path(KORVAN_FIXTURES_DIR).parent_path() / "peer" / "http_peer.py").string();

// Stores each callback for the tests to compare. If a flag is given, the destructor sets it, so
// the flag must outlive the object.
class RecordingHttp : public HTTP_CONNECTION {
 public:
  explicit RecordingHttp(DISPATCHER* dispatcher, bool* deleted = nullptr)
      : HTTP_CONNECTION(dispatcher), deleted_(deleted) {}
  ~RecordingHttp() override {
    if (deleted_) *deleted_ = true;
  }
  int OnEvent(int event) override {
    events.push_back(event);
    // The event is stored before the hook runs, so the hook already finds it in the list. The hook
    // may close and release this very object, so no member is used after it returns.
    if (on_event) on_event(event);
    return NETWORK_OK;
  }
  void OnHeader(const char* name, const char* value) override {
    // A header line without a colon comes with a null value. The marker keeps it apart from an
    // empty value and keeps null out of the string.
    headers.emplace_back(name, value ? value : "<none>");
  }
  void OnData(const char* data, int length) override {
    // The blocks keep the bounds of each delivery and the body joins them, so a test can check how
    // data was cut up as well as what it says.
    blocks.emplace_back(data, static_cast<size_t>(length));
    body.append(data, static_cast<size_t>(length));
  }
  // Call this before reusing the object for another request. Otherwise the last event of the old
  // request makes Ended true at once and the wait for the new one ends too early. The hook stays
  // set.
  void Forget() {
    events.clear();
    headers.clear();
    blocks.clear();
    body.clear();
  }
  // Looks only at the last event, so it stays true when a handler starts a new request from within
  // NETWORK_LOST. Such a test has to wait on something else, such as the URL or the number of
  // events.
  bool Ended() const { return !events.empty() && (events.back() == NETWORK_LOST || events.back() == kEventStatusRefused); }

  std::vector<int> events;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> blocks;
  std::string body;
  std::function<void(int)> on_event;

 private:
  bool* deleted_;
};

// One of the python peers, started with `mode` and its arguments; port is 0 when it did not
// come up.
class Peer : public test_support::PeerProcess {
 public:
  explicit Peer(const std::vector<std::string>& mode) : PeerProcess(Command(mode)) {
    // The peer's first line tells its port: "PORT 8123" gives 8123, read from offset 5. A process
    // that did not start is not read from, and any other line leaves port at 0, which the tests
    // check for before going on.
    std::string line = Started() ? ReadLine() : std::string();
    if (line.rfind("PORT ", 0) == 0) port = std::atoi(line.c_str() + 5);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }
  int port = 0;

 private:
  // Static because it runs to build the base class's argument, before this object's own members
  // exist.
  static std::vector<std::string> Command(const std::vector<std::string>& mode) {
    std::vector<std::string> argv{kPython, kPeerScript};
    argv.insert(argv.end(), mode.begin(), mode.end());
    return argv;
  }
};

// Bounds every wait of the dispatcher, so that a pass never waits without limit.
class WaitLimit : public TIMER_HANDLER {
 public:
  WaitLimit() : TIMER_HANDLER(20000) {}
};

class HttpConnectionTest : public ::testing::Test {
 protected:
  // The debug categories are set on KERNEL and not on the fixture, so the destructor has to switch
  // them off again or they would stay on for later tests.
  HttpConnectionTest() {
    KERNEL::IncludeDebugCategory("URLIO::HTTP");
    KERNEL::IncludeDebugCategory("NETWORK");
  }
  ~HttpConnectionTest() override {
    KERNEL::ExcludeDebugCategory("URLIO::HTTP");
    KERNEL::ExcludeDebugCategory("NETWORK");
    // The name is empty when no test asked for a folder or none could be made, and then there is
    // nothing to remove.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // Runs dispatcher passes until `done` holds or ten seconds pass.
  bool PumpUntil(const std::function<bool()>& done) {
    // A steady clock keeps the ten seconds right even if the system time is changed during the
    // wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // Checked on each turn, because the timer may have left the queue in the pass before, and a
      // pass with no timer queued could wait for ever on a silent peer.
      if (!dispatcher_.IsTimerQueued(limit_.Get())) {
        dispatcher_.Register(limit_.Get());
        dispatcher_.Wake();
        dispatcher_.RunPass();  // takes the new due time into the next wait
      }
      dispatcher_.RunPass();
    }
    // Asked once more, so a condition met in the very last pass still counts after the deadline.
    return done();
  }

  // A folder of files for python's http.server.
  std::string Folder() {
    // Made on the first call and reused after that, so a file written through one call is served
    // from the same folder by the next.
    if (folder_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "korvan_http_XXXXXX").string();
      // mkdtemp writes the chosen letters over the six X's, which is why the pattern is a writable
      // string. If it fails, the name stays empty.
      folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    return folder_;
  }

  // Members are destroyed in reverse order, so the timer's handle goes before the dispatcher and
  // the log capture outlives both.
  test_support::LogCapture log_;
  DISPATCHER dispatcher_;
  REF_HANDLE<WaitLimit> limit_{new WaitLimit};
  std::string folder_;
};

TEST_F(HttpConnectionTest, FetchesAPageWholeFromARealServerThenA404) {
  std::string page;
  // Whole lines of about 20 bytes are added until there are at least 3000, enough to need more
  // than one delivery.
  for (int i = 0; page.size() < 3000; ++i) page += "line " + std::to_string(i) + " of the page\n";
  // The unnamed stream is closed at the end of the statement, so the whole page is on disk before
  // the server starts. Binary mode keeps the line ends, and so the length, as they are.
  std::ofstream(Folder() + "/page.html", std::ios::binary) << page;
  Peer server({"serve", Folder()});
  ASSERT_GT(server.port, 0);
  const std::string base = server.Base();

  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  ASSERT_EQ(http.Get(base + "/page.html"), NETWORK_OK);
  EXPECT_TRUE(http.IsOpen());
  EXPECT_EQ(dispatcher_.SocketHandler(http.GetSocket()), &http);
  ASSERT_TRUE(PumpUntil([&] { return http.Ended(); }));

  // NETWORK_LOST is the normal end of a fetch here: the server closes the connection after the
  // page. Success shows in the status and in the byte count matching the content length.
  EXPECT_EQ(http.events, (std::vector<int>{HTTP_CONNECTION::kEventHeadersComplete, NETWORK_LOST}));
  EXPECT_EQ(http.GetStatus(), 200);
  EXPECT_EQ(http.GetContentLength(), static_cast<int>(page.size()));
  EXPECT_EQ(http.GetBytesDelivered(), static_cast<int>(page.size()));
  EXPECT_EQ(http.body, page);
  EXPECT_GT(http.blocks.size(), 1u);  // more than one buffer's worth
  bool saw_length = false;
  for (auto& [name, value] : http.headers)
    if (name == "Content-Length") saw_length = value == std::to_string(page.size());
  EXPECT_TRUE(saw_length);
  EXPECT_FALSE(http.IsOpen());
  EXPECT_TRUE(log_.Contains(base + "/page.html CONTENT_LENGTH = " + std::to_string(page.size())));
  EXPECT_TRUE(log_.Contains("/page.html NETWORK_CONNECTION::_recv_msg_handler() - recv rval == 0 => LOST CONNECTION"));

  // The same object fetches again: a missing page is refused by its status, with no header calls.
  http.Forget();
  ASSERT_EQ(http.Get(base + "/missing.html"), NETWORK_OK);
  ASSERT_TRUE(PumpUntil([&] { return http.Ended(); }));
  EXPECT_EQ(http.events, (std::vector<int>{HTTP_CONNECTION::kEventStatusRefused}));
  EXPECT_EQ(http.GetStatus(), 404);
  EXPECT_TRUE(http.headers.empty());
  EXPECT_TRUE(http.body.empty());
  EXPECT_FALSE(http.IsOpen());
  // The length must be back at -1, not still that of the page fetched before.
  EXPECT_EQ(http.GetContentLength(), -1);
}

TEST_F(HttpConnectionTest, HeaderSplitAcrossSegmentsAndBodyWithTheLastHeader) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const int port = peer.port;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/split.html";

  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  ASSERT_EQ(http.Get(url), NETWORK_OK);
  // The request line carries the full URL, not just the path.
  EXPECT_EQ(peer.Ask("accept"), "REQUEST GET " + url + " HTTP/1.0");

  ASSERT_EQ(peer.Ask("send " + test_support::Hex("HTTP/1.0 200 OK\r\nContent-Le")), "SENT");
  // The status being set shows that the first segment was read, so the empty header list below
  // means the half line was held back and not that it had yet to arrive.
  ASSERT_TRUE(PumpUntil([&] { return http.GetStatus() == 200; }));
  EXPECT_TRUE(http.headers.empty());  // half a header line waits for the rest
  EXPECT_TRUE(http.events.empty());

  // The first header is completed as "Content-Le" + "ngth: 12". The other two check that spaces
  // after the colon are dropped and that a line without a colon still counts as a header. The five
  // body bytes follow the blank line in the same segment and must not wait for more data.
  ASSERT_EQ(peer.Ask("send " + test_support::Hex("ngth: 12\r\nX-Note:   two words\r\nBare\r\n\r\nhello")), "SENT");
  ASSERT_TRUE(PumpUntil([&] { return !http.blocks.empty(); }));
  EXPECT_EQ(http.headers, (std::vector<std::pair<std::string, std::string>>{
                              {"Content-Length", "12"}, {"X-Note", "two words"}, {"Bare", "<none>"}}));
  EXPECT_EQ(http.GetContentLength(), 12);
  EXPECT_EQ(http.events, (std::vector<int>{HTTP_CONNECTION::kEventHeadersComplete}));
  EXPECT_EQ(http.blocks, (std::vector<std::string>{"hello"}));  // delivered with the last header

  // These seven bytes bring the body to 5 + 7 = 12, the announced length.
  ASSERT_EQ(peer.Ask("send " + test_support::Hex(" world!")), "SENT");
  ASSERT_EQ(peer.Ask("close"), "CLOSED");
  ASSERT_TRUE(PumpUntil([&] { return http.Ended(); }));
  EXPECT_EQ(http.body, "hello world!");
  EXPECT_EQ(http.GetBytesDelivered(), 12);
  EXPECT_EQ(http.events, (std::vector<int>{HTTP_CONNECTION::kEventHeadersComplete, NETWORK_LOST}));
  EXPECT_FALSE(http.IsOpen());
  EXPECT_EQ(dispatcher_.SocketHandler(http.GetSocket()), nullptr);
}

TEST_F(HttpConnectionTest, RepliesThatCannotBeReadAreRefused) {
  struct Case {
    const char* name;
    std::string reply;
    int status;
  };
  // The last field is the status left after the refusal. It is -1 when no code could be read from
  // the status line, and the code itself when that line was sound: the overlong header keeps its
  // 200 and is refused all the same, while 199 and 301 are read but lie outside 200 to 210. The
  // lines of 1100 and 5000 characters pass the 1024-byte limit.
  const Case cases[] = {
      {"status line longer than the buffer", "HTTP/1.0 200 " + std::string(1100, 'k') + "\r\n", -1},
      {"header line longer than the buffer", "HTTP/1.0 200 OK\r\nX-Long: " + std::string(1100, 'a') + "\r\n\r\n", 200},
      {"huge version word", std::string(5000, 'H') + " 200 OK\r\n", -1},
      {"no status code", "HTTP/1.0 OK\r\n\r\n", -1},
      {"status below 200", "HTTP/1.0 199 Odd\r\n\r\n", 199},
      {"status above 210", "HTTP/1.0 301 Moved\r\nLocation: x\r\n\r\n", 301},
  };
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const int port = peer.port;
  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  for (const Case& c : cases) {
    // One object serves all the cases, so the events of the case before must go first.
    http.Forget();
    ASSERT_EQ(http.Get("http://127.0.0.1:" + std::to_string(port) + "/x"), NETWORK_OK) << c.name;
    ASSERT_EQ(peer.Ask("accept").rfind("REQUEST GET ", 0), 0u) << c.name;
    ASSERT_EQ(peer.Ask("send " + test_support::Hex(c.reply)), "SENT") << c.name;
    ASSERT_TRUE(PumpUntil([&] { return http.Ended(); })) << c.name;
    EXPECT_EQ(http.events, (std::vector<int>{HTTP_CONNECTION::kEventStatusRefused})) << c.name;
    EXPECT_EQ(http.GetStatus(), c.status) << c.name;
    EXPECT_TRUE(http.headers.empty()) << c.name;
    EXPECT_FALSE(http.IsOpen()) << c.name;
    // The peer closes only after the connection has given up, so the refusal must come from the
    // reply itself and not from the end of the stream.
    ASSERT_EQ(peer.Ask("close"), "CLOSED") << c.name;
  }
  EXPECT_TRUE(log_.Contains("LINE LONGER THAN 1024 BYTES"));
}

TEST_F(HttpConnectionTest, RefusedConnectionIsAFailure) {
  // A bound socket that does not listen: connecting to its port is refused.
  int holder = platform::socket_create_tcp();
  ASSERT_NE(holder, platform::kInvalidSocketHandle);
  // Port 0 lets the system choose a free port, which is then read back from the socket. The socket
  // stays open until the end, so that no other program can take the port and start listening on
  // it.
  ASSERT_TRUE(platform::socket_bind(holder, platform::ipv4_address(0x7F000001u, 0)));
  platform::SocketAddress bound;
  ASSERT_TRUE(platform::socket_local_address(holder, &bound));

  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  // The failure comes back from Get itself, with no event, so a caller has to check the return
  // value.
  EXPECT_EQ(http.Get("http://127.0.0.1:" + std::to_string(platform::address_port(bound)) + "/x"), NETWORK_ERROR);
  EXPECT_FALSE(http.IsOpen());
  EXPECT_TRUE(http.events.empty());
  EXPECT_TRUE(log_.Contains("CONNECTION FAILED: ECONNREFUSED"));
  platform::socket_close(holder);
}

TEST_F(HttpConnectionTest, UnknownHostIsAFailureNotTheLocalHost) {
  // An unknown name resolves to 0.0.0.0, which must not reach a server listening on this machine.
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  // The spaces make the name one that cannot be resolved, and the port is the peer's own, so a
  // connection made to this machine by mistake would succeed and show up here.
  EXPECT_EQ(http.Get("http://no such host:" + std::to_string(peer.port) + "/x"), NETWORK_ERROR);
  EXPECT_FALSE(http.IsOpen());
  EXPECT_TRUE(http.events.empty());
  EXPECT_TRUE(log_.Contains("CONNECTION FAILED: EADDRNOTAVAIL"));
}

TEST_F(HttpConnectionTest, UrlWithALineBreakIsRefusedUnsent) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const int port = peer.port;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  // Written out as it stands, the first URL would end the request line early and add a header and
  // a second request. The last is built with an explicit length of 4, since without it the string
  // would stop at the zero byte and be an ordinary "/a".
  for (std::string bad : {base + "/a HTTP/1.0\r\nX-Evil: 1\r\n\r\nGET /b", base + "/a\nb", base + std::string("/a\0b", 4)}) {
    EXPECT_EQ(http.Get(bad), NETWORK_ERROR);
    EXPECT_FALSE(http.IsOpen());
  }
  EXPECT_TRUE(log_.Contains("LINE BREAK IN URL => REQUEST REFUSED"));
  // Nothing reached the peer: the first connection it sees carries the next, sound request.
  ASSERT_EQ(http.Get(base + "/good"), NETWORK_OK);
  // The peer takes connections in the order they come, so an earlier one would be answered here in
  // place of this request.
  EXPECT_EQ(peer.Ask("accept"), "REQUEST GET " + base + "/good HTTP/1.0");
}

// A POST carries its body with its Content-Type and Content-Length, and its reply is read as a
// GET's; it is held to the GET's bounds (no line break in the URL or the content type) and to a
// largest body, and a GET on the same object afterwards sends no body.
TEST_F(HttpConnectionTest, PostSendsItsBodyUnderTheBoundsOfAGet) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const std::string base = peer.Base();
  const std::string type = "multipart/form-data; boundary=----------------------------123";
  const std::string body =
      "------------------------------123\nContent-Disposition: form-data; name=q\n\na b\n"
      "------------------------------123--\n";
  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  ASSERT_EQ(http.Post(base + "/form.cgi", body, type), NETWORK_OK);
  EXPECT_EQ(peer.Ask("accept"), "REQUEST POST " + base + "/form.cgi HTTP/1.0");
  // The whole request is compared as hex, which fixes the order of the headers, the single blank
  // line and the absence of anything after the body. Hex also lets text with line breaks travel in
  // the peer's one-line answers.
  EXPECT_EQ(peer.Ask("body"), "BODY " + test_support::Hex("POST " + base + "/form.cgi HTTP/1.0\r\nContent-Type: " + type +
                                                           "\r\nContent-Length: " + std::to_string(body.size()) +
                                                           "\r\n\r\n" + body));
  ASSERT_EQ(peer.Ask("send " + test_support::Hex("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nthanks")), "SENT");
  // Closing before any pass has run loses nothing: the bytes already sent are read first, and the
  // end of the stream after them.
  ASSERT_EQ(peer.Ask("close"), "CLOSED");
  ASSERT_TRUE(PumpUntil([&] { return http.Ended(); }));
  EXPECT_EQ(http.events, (std::vector<int>{HTTP_CONNECTION::kEventHeadersComplete, NETWORK_LOST}));
  EXPECT_EQ(http.body, "thanks");

  struct Refused {
    const char* what;
    std::string url, body, type;
  } refused[] = {
      {"a line break in the content type", base + "/a", "x", "text/plain\r\nX-Evil: 1"},
      {"a line break in the URL", base + "/a\nb", "x", "text/plain"},
      {"a body above the largest", base + "/a", std::string(HTTP_CONNECTION::kMaxRequestBody + 1, 'b'), "text/plain"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(http.Post(r.url, r.body, r.type), NETWORK_ERROR) << r.what;
    EXPECT_FALSE(http.IsOpen()) << r.what;
  }
  EXPECT_TRUE(log_.Contains("BYTES => REQUEST REFUSED"));
  // Nothing of them reached the peer: its next connection is the GET, without a body.
  ASSERT_EQ(http.Get(base + "/after"), NETWORK_OK);
  EXPECT_EQ(peer.Ask("accept"), "REQUEST GET " + base + "/after HTTP/1.0");
  // The request ends at the blank line, so neither the headers nor the body of the earlier Post
  // were carried over into the Get.
  EXPECT_EQ(peer.Ask("body"), "BODY " + test_support::Hex("GET " + base + "/after HTTP/1.0\r\n\r\n"));
}

TEST_F(HttpConnectionTest, RequestThatCannotBeSentIsAFailure) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const int port = peer.port;
  // The peer resets the connection without reading; a request far larger than the socket buffers
  // cannot have gone out before the reset arrives.
  peer.Send("reset");
  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  // 8 << 20 makes a path of 8388608 characters.
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + std::string(8 << 20, 'p');
  EXPECT_EQ(http.Get(url), NETWORK_ERROR);
  // The answer is read only now because the peer has no connection to reset until Get has made
  // one; waiting for it before the call would never end.
  EXPECT_EQ(peer.ReadLine(), "RESET");
  EXPECT_FALSE(http.IsOpen());
  EXPECT_TRUE(http.events.empty());
  EXPECT_TRUE(log_.Contains("HTTP_CONNECTION::Start() - SEND FAILED. ERROR: "));
}

TEST_F(HttpConnectionTest, AnEventHandlerMayStartTheNextRequest) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const int port = peer.port;
  const std::string first = "http://127.0.0.1:" + std::to_string(port) + "/first";
  const std::string second = "http://127.0.0.1:" + std::to_string(port) + "/second";

  REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_));
  RecordingHttp& http = *owner;
  // The check on the URL makes the handler act once. Without it, the end of the second request
  // would start that request again.
  http.on_event = [&](int event) {
    if (event == NETWORK_LOST && http.GetUrl() == first) {
      EXPECT_EQ(http.Get(second), NETWORK_OK);
    }
  };
  ASSERT_EQ(http.Get(first), NETWORK_OK);
  ASSERT_EQ(peer.Ask("accept"), "REQUEST GET " + first + " HTTP/1.0");
  ASSERT_EQ(peer.Ask("send " + test_support::Hex("HTTP/1.0 200 OK\r\n\r\none")), "SENT");
  ASSERT_EQ(peer.Ask("close"), "CLOSED");
  // Waits on the URL and not on Ended, which is true here even though the new request is running.
  ASSERT_TRUE(PumpUntil([&] { return http.GetUrl() == second; }));
  // The new request survives the end of the old one.
  EXPECT_TRUE(http.IsOpen());
  ASSERT_EQ(peer.Ask("accept"), "REQUEST GET " + second + " HTTP/1.0");
  ASSERT_EQ(peer.Ask("send " + test_support::Hex("HTTP/1.0 200 OK\r\n\r\ntwo")), "SENT");
  ASSERT_EQ(peer.Ask("close"), "CLOSED");
  // Each request gives two events, the headers complete and the loss. Nothing is forgotten between
  // them, so four events mean both are over and the body holds both replies joined.
  ASSERT_TRUE(PumpUntil([&] { return http.events.size() == 4; }));
  EXPECT_EQ(http.body, "onetwo");
  EXPECT_FALSE(http.IsOpen());
}

// The dispatcher's ownership rule: a connection held by a handle is deleted exactly once, by the
// last count, whether its request ends by the server's close or it closes itself from its handler.
TEST_F(HttpConnectionTest, AConnectionIsDeletedOnceByItsLastCountAfterItsRequestEnds) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(peer.port) + "/x";
  struct Case {
    const char* name;
    bool close_itself;  // the handler closes the connection and drops its last handle
  };
  for (const Case& c : {Case{"ended by the server", false}, Case{"closed from its own handler", true}}) {
    // Declared before the handle, so that it still exists when the destructor of the connection
    // writes to it.
    bool deleted = false;
    REF_HANDLE<RecordingHttp> owner(new RecordingHttp(&dispatcher_, &deleted));
    if (c.close_itself) {
      // The handle is captured by reference, because the hook has to empty the test's own handle
      // and not a copy, which would keep the connection alive.
      owner->on_event = [&owner](int event) {
        // Only this event acts. After it the handle is empty, so going through it again on a later
        // event would be an error.
        if (event != HTTP_CONNECTION::kEventHeadersComplete) return;
        // Close comes first because it is reached through the handle, which Reset empties.
        owner->Close();
        owner.Reset();
      };
    }
    ASSERT_EQ(owner->Get(url), NETWORK_OK) << c.name;
    EXPECT_EQ(owner->GetCount(), 2) << c.name;  // the handle and the registration
    ASSERT_EQ(peer.Ask("accept").rfind("REQUEST GET ", 0), 0u) << c.name;
    ASSERT_EQ(peer.Ask("send " + test_support::Hex("HTTP/1.0 200 OK\r\n\r\nbody")), "SENT") << c.name;
    ASSERT_EQ(peer.Ask("close"), "CLOSED") << c.name;
    if (c.close_itself) {
      // The flag is all that can be watched here: the hook has emptied the handle, so the checks
      // further down, which go through it, are skipped.
      ASSERT_TRUE(PumpUntil([&] { return deleted; })) << c.name;
      continue;
    }
    ASSERT_TRUE(PumpUntil([&] { return owner->Ended(); })) << c.name;
    EXPECT_EQ(owner->GetCount(), 1) << c.name;  // closing gave the registration's count back
    // The test's handle is now the last count, so giving it up must run the destructor at once,
    // with no further pass.
    owner.Reset();
    EXPECT_TRUE(deleted) << c.name;
  }
}

}  // namespace
