// Asset requests against real servers on loopback: python's http.server and the scripted peer of
// tests/peer, which answers exactly as each test asks (in pieces, short, long, or not at all).
#include "htmlengine/asset_request.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "htmlengine/asset_reader.h"
#include "platform/files.h"
#include "shared_imagereader/image_fixture.h"
#include "shared_kernel/dispatcher.h"
#include "shared_kernel/kernel.h"
#include "support/dispatcher_pump.h"
#include "support/log_capture.h"
#include "support/peer_process.h"

namespace {

using image_test::Bytes;

// Where /usr/bin/python3 does not exist, the bare name is left to be found by whatever starts the
// process.
const std::string kPython = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
// The peer's script lies beside the fixtures folder: the last part of KORVAN_FIXTURES_DIR is
// replaced by peer/http_peer.py.
const std::string kPeerScript =
    (std::filesystem::path(KORVAN_FIXTURES_DIR).parent_path() / "peer" / "http_peer.py").string();

// The server side of a test, run as a child process and driven by one-line commands: "accept"
// answers with the request it took, "use N" picks an accepted connection, "send" writes hex bytes
// to the current one and "close" closes it.
class Peer : public test_support::PeerProcess {
 public:
  // The port line is read here, before a test asks anything, so that it is not taken for the
  // answer to the first command. If the process does not start or says something else, port stays
  // 0, which is why tests assert a port above 0 first.
  explicit Peer(std::vector<std::string> mode) : PeerProcess(Command(std::move(mode))) {
    std::string line = Started() ? ReadLine() : std::string();
    // Skips the five characters of "PORT ", so "PORT 40123" gives 40123.
    if (line.rfind("PORT ", 0) == 0) port = std::atoi(line.c_str() + 5);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // Sends a text as bytes.
  std::string Send(const std::string& bytes) { return Ask("send " + test_support::Hex(bytes)); }
  // Hex keeps zero bytes and line ends of a picture from breaking the one-line command; the string
  // is built from a range, so a zero byte does not cut it short.
  std::string SendBytes(const Bytes& bytes) {
    return Ask("send " + test_support::Hex(std::string(bytes.begin(), bytes.end())));
  }
  int port = 0;

 private:
  // Static because it runs before the base class is constructed. The result is the interpreter,
  // the script, then the mode's own arguments.
  static std::vector<std::string> Command(std::vector<std::string> mode) {
    std::vector<std::string> argv{kPython, kPeerScript};
    argv.insert(argv.end(), mode.begin(), mode.end());
    return argv;
  }
};

// The browser's notification handler: counts its runs.
class Notified : public IDLE_HANDLER {
 public:
  // One announcement is meant to give one run: after a shutdown that ends six requests, two passes
  // leave runs at 1.
  bool operator()(DISPATCHER*) override {
    ++runs;
    return false;
  }
  int runs = 0;
};

// Gives a test a running kernel, a pump for its dispatcher and a handler that counts
// announcements. Requests stay alive through requests_, so a test can work with the plain pointers
// that Start returns.
class AssetRequestTest : public image_test::ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    KERNEL::Init();
    KERNEL::IncludeDebugCategory("HTML::ASSETS");
    // The pump holds on to the dispatcher, so it is made after KERNEL::Init and dropped before
    // KERNEL::Release.
    pump_ = std::make_unique<test_support::DispatcherPump>(*KERNEL::GetDispatcher());
    notified_ = new Notified;
  }
  // The order matters: requests are released before the pool is shut down, the counts are checked
  // while the kernel still runs, and the handler leaves the dispatcher before its reference is
  // dropped.
  void TearDown() override {
    requests_.clear();
    CStreamHTTPConnection::Shutdown();
    // The time-out belongs to no request or fixture, so a short one set by a test would otherwise
    // carry over into the next.
    SetAssetRequestTimeout(kDefaultAssetTimeoutUs);
    EXPECT_EQ(LiveAssetRequestCount(), 0);
    EXPECT_EQ(AssetConnectionCount(), 0);
    KERNEL::GetDispatcher()->Unregister(notified_.Get());
    notified_.Reset();
    pump_.reset();
    KERNEL::ExcludeDebugCategory("HTML::ASSETS");
    KERNEL::Release();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    ImageTest::TearDown();
  }

  // The handle put into requests_ owns a reference; the returned pointer does not, and is good
  // until requests_ is cleared. Starting the same request twice stores two handles, so its count
  // becomes 2.
  ASSET_REQUEST* Start(const std::string& url, CRendererDrawPort* owner = nullptr) {
    requests_.push_back(AssetRequestStart(url, notified_.Get(), owner, -1, -1));
    return requests_.back().Get();
  }
  // Runs dispatcher passes until the condition holds, and gives false if the limit is reached
  // first; tests wrap it in ASSERT_TRUE so that a stuck request ends the test.
  bool Until(const std::function<bool()>& done) { return pump_->Until(done, 15000); }
  // Tells that the handler is queued for the next pass, before it has run; once a pass has run it,
  // tests look at runs instead.
  bool Announced() const { return KERNEL::GetDispatcher()->IsPerPassRegistered(notified_.Get()); }

  // A folder below the program folder's html folder, for "file" URLs: its name below html.
  std::string FileFolder() {
    // Made on the first call and removed in TearDown. The process number in the name keeps test
    // programs that run side by side out of each other's files.
    if (folder_.empty()) {
      folder_ = platform::program_folder() + "/html/asset_test_" + std::to_string(getpid());
      std::filesystem::create_directories(folder_);
    }
    return "asset_test_" + std::to_string(getpid());
  }
  // FileFolder is called for its side effect: folder_ is empty until then.
  void WriteFile(const std::string& name, const std::string& bytes) {
    FileFolder();
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }

  test_support::LogCapture log_;
  std::unique_ptr<test_support::DispatcherPump> pump_;
  REF_HANDLE<Notified> notified_;
  std::vector<REF_HANDLE<ASSET_REQUEST>> requests_;
  std::string folder_;
};

// ---- the pool and its queue ----

TEST_F(AssetRequestTest, FourGoOutAtOnceAndTheWaitingOnesTakeFreedConnectionsInOrder) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  const std::vector<std::string> names = {"/a.html", "/b.html", "/c.html", "/d.html", "/e.html", "/f.html"};
  std::vector<ASSET_REQUEST*> r;
  for (const auto& n : names) r.push_back(Start(peer.Url(n)));

  // The pool grows by one connection per request up to four, so the first four requests hold
  // connections 0 to 3 in the order they were started, and the last two queue.
  EXPECT_EQ(AssetConnectionCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i]->connection, AssetConnection(i)) << names[i];
    EXPECT_FALSE(r[i]->waiting);
  }
  EXPECT_TRUE(r[4]->waiting && r[5]->waiting);
  EXPECT_EQ(r[4]->connection, nullptr);
  EXPECT_EQ(PendingAssetCount(), 2);

  // Accept the four; find which one carries b.
  int b = -1;
  for (int i = 0; i < 4; ++i) {
    std::string line = peer.Ask("accept");
    // The connections may be accepted in another order than they were started, so b is found by
    // its request line. The index is the number that "use" takes.
    if (line.find("/b.html") != std::string::npos) b = i;
  }
  ASSERT_GE(b, 0);
  // Kept now, because a request lets go of its connection when it ends.
  CStreamHTTPConnection* b_connection = r[1]->connection;
  ASSERT_EQ(peer.Ask("use " + std::to_string(b)), "USING " + std::to_string(b));
  ASSERT_EQ(peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"), "SENT");
  ASSERT_TRUE(Until([&] { return r[1]->done; }));
  // No message means success; done alone says only that the request has ended.
  EXPECT_EQ(r[1]->GetMessage(), nullptr);

  // The oldest waiting request (e) goes out on b's connection object; f still waits.
  EXPECT_EQ(r[4]->connection, b_connection);
  // No further pass is run before these checks: the connection has been handed on by the time b is
  // seen to be done.
  EXPECT_FALSE(r[4]->waiting);
  EXPECT_TRUE(r[5]->waiting);
  EXPECT_EQ(AssetConnectionCount(), 4);
  EXPECT_NE(peer.Ask("accept").find("/e.html"), std::string::npos);
  // No "use" is needed here, since the connection just accepted is the one that "send" writes to.
  ASSERT_EQ(peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\ne"), "SENT");
  ASSERT_TRUE(Until([&] { return r[4]->done; }));
  EXPECT_EQ(r[5]->connection, b_connection);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r[4]->data.get()), 1), "e");
}

TEST_F(AssetRequestTest, TheSameStringObjectSharesARequestEqualTextsDoNot) {
  // An unknown scheme fails within Start: the message is there on return, but the request is
  // neither done nor announced, so a caller must look at the message itself.
  ASSET_REQUEST* first = Start("ftp://example/a.html");
  EXPECT_STREQ(first->GetMessage(), "Unimplemented access type");
  EXPECT_FALSE(first->done);
  EXPECT_FALSE(Announced());

  // A copy with the same characters but its own address. Requests are matched by the string
  // object, so this one starts a second request, while passing GetUrl() straight through finds the
  // first.
  const std::string same_text = first->GetUrl();
  ASSET_REQUEST* other = Start(same_text);
  EXPECT_NE(other, first);
  ASSET_REQUEST* again = Start(first->GetUrl());
  EXPECT_EQ(again, first);
  // One reference for each of the two Start calls that returned it.
  EXPECT_EQ(first->GetCount(), 2);
}

// ---- responses ----

TEST_F(AssetRequestTest, ResponsesEndWithTheirMessagesAndKeepWhatTheyAnnounced) {
  // What the server sends and what must remain of it. An empty body means that the data is not
  // compared.
  struct Case {
    const char* name;
    std::string reply;
    bool close;  // the server closes after the reply
    const char* message;
    int32_t received;
    std::string body;
  };
  // Without a length the body is not counted at all, so received stays 0 and the close is a loss.
  // With a length of 10, fifteen bytes sent leave 10 and success, while five followed by a close
  // leave 5 and "Connection Lost".
  const std::vector<Case> cases = {
      {"404", "HTTP/1.0 404 Not Found\r\n\r\n", false, "HTTP Error: Page not found.", 0, ""},
      {"301", "HTTP/1.0 301 Moved\r\nLocation: /x\r\n\r\n", false,
       "HTTP Error: Redirection not supported in this browser.", 0, ""},
      {"503", "HTTP/1.0 503 Busy\r\n\r\n", false, "HTTP Error: Service temporarily unavailable.", 0, ""},
      {"418", "HTTP/1.0 418 Teapot\r\n\r\n", false, "HTTP Error", 0, ""},
      {"no length", "HTTP/1.0 200 OK\r\n\r\nsome text", true, "Connection Lost", 0, ""},
      {"more than announced", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789abcde", false, nullptr, 10,
       "0123456789"},
      {"less than announced", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n01234", true, "Connection Lost", 5,
       "01234"},
      {"above the limit", "HTTP/1.0 200 OK\r\nContent-Length: 2000000000\r\n\r\nxx", false,
       "HTTP Error: Content too large.", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, but the same client connection: the previous request has ended,
    // so connection 0 is idle and is taken again.
    Peer peer({"script"});
    ASSERT_GT(peer.port, 0);
    ASSET_REQUEST* r = Start(peer.Url("/page.html"));
    // The request line carries the whole URL, host and port included, and not just the path.
    ASSERT_NE(peer.Ask("accept").find("GET " + peer.Url("/page.html") + " HTTP/1.0"), std::string::npos);
    ASSERT_EQ(peer.Send(c.reply), "SENT");
    // The replies that need it are those whose end the client cannot tell from the bytes alone: no
    // length given, or fewer bytes than announced.
    if (c.close) {
      ASSERT_EQ(peer.Ask("close"), "CLOSED");
    }
    ASSERT_TRUE(Until([&] { return r->done; }));
    pump_->Passes(2);  // anything further the server sent is dropped
    if (c.message)
      EXPECT_STREQ(r->GetMessage(), c.message);
    else
      EXPECT_EQ(r->GetMessage(), nullptr);
    EXPECT_EQ(r->received, c.received);
    // The data may be null where no body is expected, so it is looked into only when there is
    // something to compare.
    if (!c.body.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(r->data.get()), c.body.size()), c.body);
    }
    if (std::string(c.name) == "above the limit") {
      EXPECT_EQ(r->data, nullptr) << "nothing allocated";
    }
    // Both directions of the link are cut: the request forgets the connection, and the connection
    // forgets the request.
    EXPECT_EQ(r->connection, nullptr);
    EXPECT_EQ(AssetConnection(0)->GetRequest(), nullptr);
    EXPECT_GE(notified_->runs, 1) << "the failure or completion was announced";
    notified_->runs = 0;
    // Releases the request while its server still runs, and leaves nothing behind for the next
    // case.
    requests_.clear();
  }
}

// The time-out runs on the dispatcher's clock, which these tests drive by hand.
TEST_F(AssetRequestTest, AServerThatNeverAnswersTimesOut) {
  int64_t now = 1'000'000;
  KERNEL::GetDispatcher()->SetClock([&now] { return now; });
  // The clock counts microseconds, so this is 300 ms. The clock moves by 299'000 first, which is
  // within the limit, then by 2'000 more, which makes 301'000 and passes it.
  SetAssetRequestTimeout(300'000);
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  ASSET_REQUEST* r = Start(peer.Url("/silent.html"));
  ASSERT_NE(peer.Ask("accept").find("/silent.html"), std::string::npos);
  pump_->Passes(5);
  now += 299'000;
  pump_->Passes(5);
  EXPECT_FALSE(r->done) << "still within the time-out";
  now += 2'000;
  ASSERT_TRUE(Until([&] { return r->done; }));
  EXPECT_STREQ(r->GetMessage(), "Connection timed out");
  EXPECT_EQ(r->connection, nullptr);
  EXPECT_EQ(notified_->runs, 1);
  EXPECT_TRUE(log_.Contains("/silent.html NOTHING RECEIVED FOR 300 MS => REQUEST ENDED"));
}

// The time-out measures silence, not the length of the transfer: six gaps of 900'000 make
// 5'400'000, over five times the limit of 1'000'000, yet no single gap reaches it.
TEST_F(AssetRequestTest, ATricklingServerKeepsItsRequestAlive) {
  int64_t now = 1'000'000;
  KERNEL::GetDispatcher()->SetClock([&now] { return now; });
  SetAssetRequestTimeout(1'000'000);
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  ASSET_REQUEST* r = Start(peer.Url("/slow.txt"));
  peer.Ask("accept");
  peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n");
  for (char c : std::string("abcdef")) {
    const int32_t before = r->received;
    now += 900'000;  // under the time-out between bytes, far more than it in all
    pump_->Passes(3);
    ASSERT_FALSE(r->done) << c;
    peer.Send(std::string(1, c));
    // The byte must have been received before the clock moves again; otherwise two gaps would add
    // up to 1'800'000 and the request would time out.
    ASSERT_TRUE(Until([&] { return r->received > before; }));
  }
  // The sixth byte fills the announced length, so the request is done without the server closing.
  EXPECT_TRUE(r->done);
  EXPECT_EQ(r->GetMessage(), nullptr);
}

// ---- readers by content type ----

TEST_F(AssetRequestTest, ContentTypeChoosesTheReaderOrFallsBackToTheExtension) {
  struct Case {
    const char* header;
    const char* path;
    int32_t kind;
    bool gif;
  };
  // A text/html header does not overrule an extension that has a reader: /pic.gif still gets the
  // GIF reader, while /photo.jpg, whose extension has none, becomes text. An image type does
  // overrule: /notes.txt sent as IMAGE/GIF is a picture. The header's name and value match in
  // either case, and image/jpeg has no reader.
  const std::vector<Case> cases = {
      {"Content-Type: text/html; charset=ISO-8859-1", "/pic.gif", kAssetContentImage, true},
      {"Content-Type: image/bmp", "/pic.bmp", kAssetContentImage, false},
      {"content-type: IMAGE/GIF", "/notes.txt", kAssetContentImage, true},
      {"Content-Type: text/html", "/photo.jpg", kAssetContentText, false},
      {"Content-Type: image/jpeg", "/photo.jpg", kAssetContentNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Peer peer({"script"});
    ASSERT_GT(peer.port, 0);
    ASSET_REQUEST* r = Start(peer.Url(c.path));
    peer.Ask("accept");
    // The headers go out without the four bytes they announce, so the reader is examined after it
    // has been chosen and before it gets any data.
    peer.Send(std::string("HTTP/1.0 200 OK\r\n") + c.header + "\r\nContent-Length: 4\r\n\r\n");
    ASSERT_TRUE(Until([&] { return r->expected_size == 4; }));
    EXPECT_EQ(r->GetContentKind(), c.kind);
    // A cast of a null reader gives null, so this line also serves the case that has no reader.
    EXPECT_EQ(dynamic_cast<GIF_ASSET_READER*>(r->reader.get()) != nullptr, c.gif);
    if (c.kind == kAssetContentImage && !c.gif) {
      EXPECT_NE(dynamic_cast<BMP_ASSET_READER*>(r->reader.get()), nullptr);
    }
    // The request is still waiting for its body; dropping its last reference ends it before the
    // next server starts.
    requests_.clear();
  }
}

TEST_F(AssetRequestTest, ATrickledGifDecodesPieceByPieceAndIsDoneOnTheLastPiece) {
  image_test::GifLayout picture;
  picture.width = 4;
  picture.height = 2;
  picture.codes = image_test::LiteralCodes(2, {1, 2, 3, 0, 0, 3, 2, 1});
  picture.block = 2;
  const Bytes gif = picture.Build();
  // The shortest prefix the decoder finishes the picture from: the pass that brings that byte in
  // is the one that completes the request.
  size_t complete_at = 0;
  // Tries 1 byte, 2 bytes and so on with a new image and a new decoder state each time, so no
  // attempt builds on an earlier one; the loop stops at the first length that completes the
  // picture.
  for (size_t n = 1; n <= gif.size() && !complete_at; ++n) {
    auto image = NewImage();
    GIF_READER_STATE state;
    CStreamMemory stream(gif.data(), static_cast<int32_t>(n));
    if (GifDecoder::Decode(&stream, image.get(), &state) && image->status == kImageComplete) complete_at = n;
  }
  ASSERT_GT(complete_at, 20u);

  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  // The request gets port_ as its owner here because its picture is really decoded.
  ASSET_REQUEST* r = Start(peer.Url("/pic.gif"), port_.get());
  peer.Ask("accept");
  peer.Send("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(gif.size()) + "\r\n\r\n");
  size_t sent = 0;
  int pieces = 0;
  while (sent < complete_at) {
    // Seven bytes at a time, cut to what is left of the file. The last piece sent may reach past
    // complete_at.
    const size_t n = std::min<size_t>(7, gif.size() - sent);
    peer.SendBytes(Bytes(gif.begin() + static_cast<long>(sent), gif.begin() + static_cast<long>(sent + n)));
    sent += n;
    ++pieces;
    // Waiting for the exact count keeps the pieces apart; without it several could arrive in one
    // read and the steps in between would go untested.
    ASSERT_TRUE(Until([&] { return r->received == static_cast<int32_t>(sent); }));
    auto* reader = dynamic_cast<GIF_ASSET_READER*>(r->reader.get());
    ASSERT_NE(reader, nullptr);
    if (sent < complete_at) {
      EXPECT_EQ(reader->GetImage().status, kImageInProgress) << "after " << sent << " bytes";
      EXPECT_FALSE(r->done);
      // The buffer has to stay until the picture is complete, since decoding is not over yet.
      EXPECT_NE(r->data, nullptr);
    }
  }
  // Four pieces or more, so the picture was seen unfinished at least three times.
  EXPECT_GT(pieces, 3);
  EXPECT_TRUE(r->done);
  EXPECT_EQ(r->GetMessage(), nullptr);
  EXPECT_EQ(r->data, nullptr) << "the buffer is freed once the picture is complete";
  EXPECT_EQ(r->connection, nullptr);
  EXPECT_EQ(r->GetWidth(), 4);
  EXPECT_EQ(r->GetHeight(), 2);
  auto* reader = dynamic_cast<GIF_ASSET_READER*>(r->reader.get());
  // The codes fill two rows of four: 1 2 3 0, then 0 3 2 1. The first and the last pixel are both
  // colour 1, red, and the third pixel of the top row is colour 3, blue.
  EXPECT_EQ(Pixel(reader->GetImage(), 0, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(reader->GetImage(), 3, 1), 0xFF0000u);
  EXPECT_EQ(Pixel(reader->GetImage(), 2, 0), 0x0000FFu);
}

TEST_F(AssetRequestTest, PagesAndPicturesFromPythonsHttpServer) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("korvan_assets_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::string page;
  // The lines are numbered so that a piece lost, repeated or swapped on the way shows in the
  // comparison.
  for (int i = 0; page.size() < 5000; ++i) page += "<p>line " + std::to_string(i) + "</p>\n";
  std::ofstream(dir + "/page.html", std::ios::binary) << page;
  image_test::BmpLayout bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bits = 24;
  // Pixels are stored blue, green, red. Two of them take six bytes, and a row is filled up to a
  // multiple of four, so two zeros follow.
  bmp.rows = {0, 0, 255, 255, 0, 0, 0, 0};  // red, blue, row padding
  const Bytes bmp_bytes = bmp.Build();
  image_test::WriteFileBytes(dir + "/pic.bmp", bmp_bytes);

  {
    // The inner block ends the server before the folder it serves is removed.
    Peer server({"serve", dir});
    ASSERT_GT(server.port, 0);
    ASSET_REQUEST* html = Start(server.Url("/page.html"));
    ASSET_REQUEST* picture = Start(server.Url("/pic.bmp"), port_.get());
    ASSET_REQUEST* missing = Start(server.Url("/missing.gif"));
    ASSERT_TRUE(Until([&] { return html->done && picture->done && missing->done; }));

    EXPECT_EQ(html->GetMessage(), nullptr);
    EXPECT_EQ(html->GetContentKind(), kAssetContentText);
    // An assertion, because the next line reads page.size() bytes from the buffer and must not run
    // on a shorter one.
    ASSERT_EQ(html->received, static_cast<int32_t>(page.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(html->data.get()), page.size()), page);

    // python calls it image/bmp: the reader comes from the extension and decodes what came.
    EXPECT_EQ(picture->GetMessage(), nullptr);
    EXPECT_EQ(picture->GetContentKind(), kAssetContentImage);
    EXPECT_EQ(picture->GetWidth(), 2);
    auto* reader = dynamic_cast<BMP_ASSET_READER*>(picture->reader.get());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(Pixel(reader->GetImage(), 0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(reader->GetImage(), 1, 0), 0x0000FFu);

    EXPECT_STREQ(missing->GetMessage(), "HTTP Error: Page not found.");
    requests_.clear();
  }
  std::filesystem::remove_all(dir);
}

// ---- cancelling and shutting down ----

TEST_F(AssetRequestTest, CancelAllLeavesRequestsAliveEmptyAndNotDone) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  std::vector<ASSET_REQUEST*> r;
  // Five requests put one in the queue behind the four connections, so the cancelling meets a
  // waiting request as well as running ones, and the first of them already holds half its body.
  for (int i = 0; i < 5; ++i) r.push_back(Start(peer.Url("/p" + std::to_string(i) + ".html")));
  for (int i = 0; i < 4; ++i) peer.Ask("accept");
  peer.Ask("use 0");
  peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n01234");
  ASSERT_TRUE(Until([&] { return r[0]->received == 5; }));
  // Set by hand to show that cancelling clears the transfer's state but leaves the message.
  r[0]->message = "kept";
  // Lets anything announced so far run before the count is reset, so that a run counted later can
  // come only from the cancelling.
  pump_->Passes(1);
  notified_->runs = 0;

  AssetRequestCancelAll();
  for (ASSET_REQUEST* q : r) {
    EXPECT_EQ(q->connection, nullptr);
    EXPECT_FALSE(q->waiting);
    // Neither done nor waiting, with a size of -1 and no reader: a cancelled request is back where
    // it can be started again. Its reference count is untouched, because cancelling releases
    // nothing that a caller holds.
    EXPECT_FALSE(q->done);
    EXPECT_EQ(q->data, nullptr);
    EXPECT_EQ(q->received, 0);
    EXPECT_EQ(q->expected_size, -1);
    EXPECT_EQ(q->reader, nullptr);
    EXPECT_EQ(q->GetCount(), 1);
  }
  EXPECT_STREQ(r[0]->GetMessage(), "kept");
  EXPECT_EQ(PendingAssetCount(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(AssetConnection(i)->GetRequest(), nullptr);
  pump_->Passes(2);
  EXPECT_EQ(notified_->runs, 0);

  // Started again through its own URL string, the request fetches anew on the first idle
  // connection, and a body shorter than what had arrived before still finishes it.
  EXPECT_EQ(Start(r[0]->GetUrl()), r[0]);
  EXPECT_EQ(r[0]->connection, AssetConnection(0));
  // That /p0.html comes next also shows that the waiting fifth request never reached the server
  // before it was cancelled.
  EXPECT_NE(peer.Ask("accept").find("/p0.html"), std::string::npos);
  peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc");
  ASSERT_TRUE(Until([&] { return r[0]->done; }));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r[0]->data.get()), 3), "abc");
}

TEST_F(AssetRequestTest, ShutdownEndsEveryRequestAndAnnouncesOnce) {
  Peer peer({"script"});
  ASSERT_GT(peer.port, 0);
  std::vector<ASSET_REQUEST*> r;
  for (int i = 0; i < 6; ++i) r.push_back(Start(peer.Url("/p" + std::to_string(i) + ".html")));
  for (int i = 0; i < 4; ++i) peer.Ask("accept");
  ASSERT_TRUE(r[4]->waiting && r[5]->waiting);

  // Unlike cancelling, this ends the requests: they are done and carry a message, including the
  // two that never had a connection. TearDown calls it again, so it must also work on an empty
  // pool.
  CStreamHTTPConnection::Shutdown();
  EXPECT_EQ(AssetConnectionCount(), 0);
  for (ASSET_REQUEST* q : r) {
    EXPECT_STREQ(q->GetMessage(), "Connection shutdown");
    EXPECT_TRUE(q->done);
    EXPECT_FALSE(q->waiting);
    EXPECT_EQ(q->connection, nullptr) << "no request keeps a connection that is gone";
  }
  pump_->Passes(2);
  EXPECT_EQ(notified_->runs, 1);
  // Cancelling and releasing after the shutdown touch no connection.
  AssetRequestCancelAll();
  requests_.clear();
  EXPECT_EQ(LiveAssetRequestCount(), 0);
}

// ---- "file" URLs ----

TEST_F(AssetRequestTest, FileUrlsReadWholeFilesFromTheHtmlFolder) {
  const std::string folder = FileFolder();
  WriteFile("page.html", "<html>hello</html>");
  WriteFile("a|b.txt", "colon");

  ASSET_REQUEST* page = Start("file://html/" + folder + "/page.html");
  // The file is read within Start, so no passes are needed before these checks; the announcement
  // still goes through the dispatcher.
  EXPECT_TRUE(page->done);
  EXPECT_EQ(page->GetMessage(), nullptr);
  EXPECT_EQ(page->GetContentKind(), kAssetContentText);
  EXPECT_EQ(page->received, 18);
  EXPECT_EQ(page->expected_size, 18);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page->data.get()), 18), "<html>hello</html>");
  EXPECT_TRUE(Announced());

  ASSET_REQUEST* colon = Start("file://HTML/" + folder + "/a:b.txt");  // ':' opens as '|'
  EXPECT_TRUE(colon->done);
  EXPECT_EQ(colon->received, 5);
}

TEST_F(AssetRequestTest, FileUrlsOutsideTheHtmlAndArtFoldersAreRefused) {
  const std::string folder = FileFolder();
  WriteFile("page.html", "x");
  // These leave by "..", name no folder or one other than html and art, use backslashes, or stop
  // at a bare folder or at nothing. The fourth climbs above the top and then comes back into html,
  // and is refused all the same.
  for (const std::string& url : {"file://html/../etc/" + folder + "/page.html", std::string("file:///etc/passwd"),
                                std::string("file://etc/passwd"), "file://html/" + folder + "/../../../html/x",
                                std::string("file://html"), std::string("file://art/..\\..\\etc\\passwd"),
                                "file://html/" + folder + "/../.."}) {
    SCOPED_TRACE(url);
    ASSET_REQUEST* r = Start(url);
    // The same message as for a missing file, and like it neither done nor announced.
    EXPECT_STREQ(r->GetMessage(), "Error opening file");
    EXPECT_FALSE(r->done);
    EXPECT_EQ(r->data, nullptr);
  }
  EXPECT_FALSE(Announced());
  // The function works on the text alone: backslashes become slashes, "." is dropped and ".."
  // takes away the folder before it. What is left must start with html or art, or the result is
  // empty.
  EXPECT_EQ(ConfinedAssetPath("art\\cursor.bmp"), "art/cursor.bmp");
  EXPECT_EQ(ConfinedAssetPath("html/./a/b.html"), "html/a/b.html");
  // A page's link to a neighbouring folder, as it resolves against the page's own URL.
  EXPECT_EQ(ConfinedAssetPath("html/inventory/../corpnet/Korvan_help.html"), "html/corpnet/Korvan_help.html");
  // The two ".." take away a and html and leave an empty path, which is still allowed, so art can
  // follow. One more ".." at that point would climb above the top, as the next check does.
  EXPECT_EQ(ConfinedAssetPath("html/a/../../art/x.gif"), "art/x.gif");
  EXPECT_EQ(ConfinedAssetPath("html/../../html/a.html"), "");
  // A NUL byte would cut the opened path short of what was checked: "art" followed by a NUL is no "art".
  EXPECT_EQ(ConfinedAssetPath(std::string("art\0x/cursor.bmp", 16)), "");
}

// A link to a neighbouring folder of the pages opens, as the help and inventory pages link to each
// other.
TEST_F(AssetRequestTest, AFileUrlStepsBackAFolderForEachDotDot) {
  const std::string folder = FileFolder();
  WriteFile("page.html", "<html>hello</html>");
  // The folder sub is never made, so this opens only because "sub/.." is removed from the text
  // before the file system sees the path.
  ASSET_REQUEST* page = Start("file://html/" + folder + "/sub/../page.html");
  EXPECT_EQ(page->GetMessage(), nullptr);
  EXPECT_TRUE(page->done);
  EXPECT_EQ(page->received, 18);
}

TEST_F(AssetRequestTest, FileFailuresHaveTheirMessages) {
  const std::string folder = FileFolder();
  WriteFile("empty.html", "");
  ASSET_REQUEST* missing = Start("file://html/" + folder + "/missing.html");
  // A file that cannot be opened leaves the request not done and unannounced; a file that opens
  // but gives no bytes ends it and announces it. Both leave a message.
  EXPECT_STREQ(missing->GetMessage(), "Error opening file");
  EXPECT_FALSE(missing->done);
  EXPECT_FALSE(Announced());

  // A read that gives nothing is a failure, and it is announced as one.
  ASSET_REQUEST* empty = Start("file://html/" + folder + "/empty.html");
  EXPECT_STREQ(empty->GetMessage(), "Error reading file.");
  EXPECT_TRUE(empty->done);
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_TRUE(Announced());

  // A folder opens but cannot be read.
  std::filesystem::create_directories(folder_ + "/sub.html");
  ASSET_REQUEST* directory = Start("file://html/" + folder + "/sub.html");
  // Only that there is a message is checked, not which one.
  EXPECT_NE(directory->GetMessage(), nullptr);
  EXPECT_EQ(directory->data, nullptr);
}

// ---- drawing a picture ----

TEST_F(AssetRequestTest, APictureDrawsFromItsTopLeftCornerWithinTheGivenSize) {
  image_test::BmpLayout bmp;
  bmp.width = 100;
  bmp.height = 50;
  bmp.bits = 24;
  // A row is 300 bytes, already a multiple of four, so unlike the two-pixel picture it needs no
  // padding.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) bmp.rows.insert(bmp.rows.end(), {0, 0, 255});  // red
  const Bytes bytes = bmp.Build();
  const std::string folder = FileFolder();
  WriteFile("wide.bmp", std::string(bytes.begin(), bytes.end()));

  ASSET_REQUEST* picture = Start("file://html/" + folder + "/wide.bmp", port_.get());
  ASSERT_TRUE(picture->done);
  EXPECT_EQ(picture->GetMessage(), nullptr);
  // As with a picture from a server, the file's bytes are freed once the picture is decoded.
  EXPECT_EQ(picture->data, nullptr);
  EXPECT_EQ(picture->GetWidth(), 100);
  EXPECT_EQ(picture->GetHeight(), 50);

  std::unique_ptr<PIXEL_MAP> canvas(GuiScreenPixelMap().NewPixelMap(128, 128, false, 0));
  ASSERT_NE(canvas, nullptr);
  // Draws into the canvas, so it is declared after it and destroyed before it.
  std::unique_ptr<DRAW_PORT> target(canvas->NewDrawPort(RECT{0, 0, 128, 128}));
  // The area covered is the smaller of the two sizes each way: 40 of 100 across and 50 of 80 down.
  // So (39, 49) is the last red pixel, and column 40 and row 50 are untouched.
  ASSERT_TRUE(picture->Draw(target.get(), 0, 0, 40, 80));
  // Draw leaves the port in keyed mode; a caller that needs another mode afterwards has to set it
  // again.
  EXPECT_EQ(target->GetTransferMode(), kTransferKeyed);
  target->EndDrawing();
  platform::Surface* s = dynamic_cast<CRendererPixelMap*>(canvas.get())->GetSurface();
  // The mask drops the top byte, so only the three colour bytes are compared.
  EXPECT_EQ(s->pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(s->pixel(39, 49) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(s->pixel(40, 0) & 0xFFFFFF, 0xFF0000u) << "40 wide";
  EXPECT_NE(s->pixel(0, 50) & 0xFFFFFF, 0xFF0000u) << "50 high, the picture's own height";

  // Without a picture there is nothing to draw.
  ASSET_REQUEST* none = Start("ftp://host/x.gif");
  EXPECT_FALSE(none->Draw(target.get(), 0, 0, 10, 10));
}

TEST_F(AssetRequestTest, TheExtensionChoosesTheReader) {
  struct Case {
    const char* text;
    int32_t kind;  // 0: no reader
    bool gif;
  };
  // Upper and lower case count the same, a name without a dot is text, and an extension without a
  // reader gives null. In the last text what follows the last dot is "com/path", which matches
  // nothing.
  const std::vector<Case> cases = {
      {"http://h/pic.GIF", kAssetContentImage, true}, {"http://h/pic.Bmp", kAssetContentImage, false},
      {"http://h/page.HTM", kAssetContentText, false}, {"file://html/a.doc", kAssetContentText, false},
      {"readme", kAssetContentText, false},          {"http://h/photo.jpg", 0, false},
      {"http://www.host.com/path", 0, false},  // the extension starts inside the host name
  };
  // The readers need a request to belong to; this one fails at once on its scheme, so it takes no
  // connection.
  ASSET_REQUEST* request = Start("ftp://x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The caller owns the new reader, which is gone at the end of each round, well before the
    // request it was made for.
    std::unique_ptr<ASSET_READER> reader(CreateAssetReader(c.text, request));
    EXPECT_EQ(reader ? reader->GetContentKind() : 0, c.kind);
    EXPECT_EQ(dynamic_cast<GIF_ASSET_READER*>(reader.get()) != nullptr, c.gif);
  }
}

}  // namespace
