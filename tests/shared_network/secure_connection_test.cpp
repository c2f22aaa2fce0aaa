// Sealed messages, byte for byte, and the sealed link over real sockets on 127.0.0.1.
#include "shared_network/secure_connection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "link_fixture.h"

namespace {

using test_support::LinkFixture;
using test_support::TestSecureLink;

const uint8_t kSecureConnectionKey[] = {0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46};

// Builds a packet holding the body and finishes it, ready for Encrypt or Send. An empty body is
// allowed here; two tests use one to make a packet that cannot be sealed.
REF_HANDLE<PACKET> Finished(const std::string& body) {
  REF_HANDLE<PACKET> p = new PACKET;
  p->PutBytes(body.data(), static_cast<int>(body.size()));
  p->FinishMessage();
  return p;
}

// Copies the bytes from one offset up to, but not including, the other. Offsets count from the
// start of the body, so a negative one reaches the length prefix: -4 to 0 is its four bytes.
std::string Range(const PACKET& p, int from, int to) {
  return std::string(reinterpret_cast<const char*>(p.At(from)), static_cast<size_t>(to - from));
}

// The sealed message as the receiving side sees it, deciphered block by block with the bare cipher.
std::string Deciphered(const PACKET& sealed) {
  BLOWFISH_KEY key;
  BlowfishSetKey(&key, kSecureConnectionKey, sizeof kSecureConnectionKey);
  // Deciphering is done on a copy, so the sealed packet stays as Encrypt left it.
  std::string bytes = Range(sealed, 0, sealed.End());
  BlowfishDecryptBuffer(&key, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

// Builds the eight trailer bytes a test expects: the count of filler bytes, the low 24 bits of the
// sequence with the lowest byte first, then four check bytes that start at zero.
std::string Trailer(uint8_t pad, uint32_t sequence, const std::string& body) {
  std::string t = {static_cast<char>(pad), static_cast<char>(sequence), static_cast<char>(sequence >> 8),
                   static_cast<char>(sequence >> 16), 0, 0, 0, 0};
  // Body byte i is XORed into check byte i % 4, and the filler takes no part. With seventeen bytes
  // of 0xA5, the first check byte takes five of them and ends as 0xA5, while the other three take
  // four each and cancel to 0.
  for (size_t i = 0; i < body.size(); ++i) t[4 + i % 4] = static_cast<char>(t[4 + i % 4] ^ body[i]);
  return t;
}

TEST(CommProtocolTest, SealedMessagesFollowTheLayout) {
  // The length is the body, filler up to a multiple of 8, and the 8-byte trailer: eleven bytes
  // take 5 of filler and give 24, eight take none and give 16. The third literal is split after
  // \x21 because a hex escape takes in all hex digits that follow, and a is one.
  const struct {
    std::string body;
    int length;
  } cases[] = {{"\x07", 16}, {"12345678", 16}, {"\x21" "abcdefghij", 24}, {std::string(17, '\xA5'), 32}};
  for (const auto& c : cases) {
    // A new protocol for each case starts the count again, so the trailer is expected to carry
    // sequence 0.
    CommProtocol protocol(kSecureConnectionKey, sizeof kSecureConnectionKey);
    REF_HANDLE<PACKET> p = Finished(c.body);
    ASSERT_TRUE(protocol.Encrypt(*p));
    const int n = static_cast<int>(c.body.size());
    // The outer % 8 turns 8 into 0 for a body that already ends on a block: 8 bytes give (8 - 0) %
    // 8 = 0, and 17 give (8 - 1) % 8 = 7.
    const int pad = (8 - n % 8) % 8;
    EXPECT_EQ(p->End(), c.length) << n;
    EXPECT_EQ(Range(*p, -4, 0), std::string({0, 0, 0, static_cast<char>(c.length)}));  // length in clear
    const std::string clear = Deciphered(*p);
    EXPECT_EQ(clear.substr(0, static_cast<size_t>(n)), c.body);
    EXPECT_EQ(clear.substr(static_cast<size_t>(n), static_cast<size_t>(pad)),
              std::string(CommProtocol::kFiller, static_cast<size_t>(pad)));
    EXPECT_EQ(clear.substr(static_cast<size_t>(n + pad)), Trailer(static_cast<uint8_t>(pad), 0, c.body));
  }
}

TEST(CommProtocolTest, SequenceCountsLeastSignificantByteFirst) {
  CommProtocol protocol(kSecureConnectionKey, sizeof kSecureConnectionKey);
  // The loop runs to 256 because that is the first number to need the second byte: it is stored as
  // 0, 1, 0.
  for (uint32_t i = 0; i <= 256; ++i) {
    REF_HANDLE<PACKET> p = Finished("\x42");
    ASSERT_TRUE(protocol.Encrypt(*p));
    if (i == 0 || i == 1 || i == 256) {
      const std::string clear = Deciphered(*p);
      // The one body byte and seven of filler take offsets 0 to 7 and the filler count is at 8, so
      // the sequence is at 9 to 11.
      EXPECT_EQ(clear.substr(9, 3), std::string({static_cast<char>(i), static_cast<char>(i >> 8), 0})) << i;
    }
  }
  EXPECT_EQ(protocol.SendSequence(), 257u);
}

TEST(CommProtocolTest, OpensInOrderAndRefusesWhatDoesNotCheck) {
  CommProtocol sender(kSecureConnectionKey, sizeof kSecureConnectionKey);
  CommProtocol receiver(kSecureConnectionKey, sizeof kSecureConnectionKey);
  // Received packets have no length prefix written and start with the cursor at 0.
  auto received = [](const PACKET& sealed) {
    // The copy keeps the sender's packet sealed, since Decrypt opens a packet in place.
    REF_HANDLE<PACKET> r = new PACKET;
    r->PutBytes(sealed.At(0), sealed.End());
    r->SetCursor(0);
    return r;
  };
  REF_HANDLE<PACKET> first = Finished("\x10" "first message");
  ASSERT_TRUE(sender.Encrypt(*first));
  REF_HANDLE<PACKET> r = received(*first);
  ASSERT_TRUE(receiver.Decrypt(*r));
  EXPECT_EQ(Range(*r, 0, r->End()), "\x10" "first message");
  // Opening also rewrites the prefix to the length of the bare body: 1 + 13 = 14, without filler
  // and trailer.
  EXPECT_EQ(Range(*r, -4, 0), std::string({0, 0, 0, 14}));

  // Message 1 is skipped: message 2 arrives where 1 was expected.
  REF_HANDLE<PACKET> skipped = Finished("\x11");
  REF_HANDLE<PACKET> second = Finished("\x12");
  ASSERT_TRUE(sender.Encrypt(*skipped));
  ASSERT_TRUE(sender.Encrypt(*second));
  EXPECT_FALSE(receiver.Decrypt(*received(*second)));
  EXPECT_EQ(receiver.ReceiveSequence(), 1u);  // unchanged by the refusal
  // This opens only because the refusal left the expected number at 1; had it moved on, one stray
  // message would put the two sides out of step.
  ASSERT_TRUE(receiver.Decrypt(*received(*skipped)));

  // One flipped body bit breaks the check.
  REF_HANDLE<PACKET> third = Finished("\x13" "payload");
  ASSERT_TRUE(sender.Encrypt(*third));
  REF_HANDLE<PACKET> flipped = received(*third);
  *flipped->At(2) ^= 0x01;
  EXPECT_FALSE(receiver.Decrypt(*flipped));

  // A frame shorter than the trailer is refused untouched.
  REF_HANDLE<PACKET> tiny = new PACKET;
  tiny->PutBytes("\x01\x02\x03\x04", 4);
  EXPECT_FALSE(receiver.Decrypt(*tiny));
  EXPECT_EQ(Range(*tiny, 0, 4), "\x01\x02\x03\x04");
}

TEST(CommProtocolTest, EmptyBodyIsNotSealed) {
  CommProtocol protocol(kSecureConnectionKey, sizeof kSecureConnectionKey);
  REF_HANDLE<PACKET> empty = Finished("");
  // A refused seal must not use up a number, or the next message would arrive with one the
  // receiver does not expect.
  EXPECT_FALSE(protocol.Encrypt(*empty));
  EXPECT_EQ(protocol.SendSequence(), 0u);
}

// Adds to the link fixture a list that owns the links a test makes, and a peer side that can open
// sealed frames.
class SecureConnectionTest : public LinkFixture {
 protected:
  // The links were built on the fixture's dispatcher, so they are closed and released before the
  // base class is torn down.
  void TearDown() override {
    for (auto& l : links) {
      l->Close();
      l.Reset();
    }
    LinkFixture::TearDown();
  }
  // The returned reference stays good when more links are made: the vector may move its handles as
  // it grows, but not the links they hold.
  TestSecureLink& NewLink() {
    links.emplace_back(new TestSecureLink(&dispatcher));
    return *links.back();
  }
  // The next frame from the peer, opened with the peer's own protocol.
  std::string PeerOpen(int peer, CommProtocol& protocol) {
    // The frame is read in two steps because its size is known only from the four length bytes.
    // Successive frames of one link need the same protocol object, since each Decrypt that
    // succeeds moves its expected sequence on.
    std::string head = PeerRead(peer, 4);
    if (head.size() != 4) return "<closed>";
    // Each byte goes through uint8_t first, because a plain char of 0x80 or more may be negative
    // and would spread its sign over the higher bits.
    const uint32_t n = (uint32_t{static_cast<uint8_t>(head[0])} << 24) | (uint32_t{static_cast<uint8_t>(head[1])} << 16) |
                       (uint32_t{static_cast<uint8_t>(head[2])} << 8) | static_cast<uint8_t>(head[3]);
    std::string body = PeerRead(peer, n);
    REF_HANDLE<PACKET> p = new PACKET;
    p->PutBytes(body.data(), static_cast<int>(body.size()));
    if (!protocol.Decrypt(*p)) return "<refused>";
    return Range(*p, 0, p->End());
  }
  std::vector<REF_HANDLE<TestSecureLink>> links;
};

TEST_F(SecureConnectionTest, OnePacketSentOnTwoKeyedLinksStaysUnchanged) {
  TestSecureLink& a = NewLink();
  TestSecureLink& b = NewLink();
  int peer_a = Open(a);
  int peer_b = Open(b);
  ASSERT_TRUE(a.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  ASSERT_TRUE(b.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  // The body is 1 + 10 = 11 bytes, which is where the cursor is expected to stand after the sends
  // as well.
  REF_HANDLE<PACKET> packet = Finished("\x70" "keep-alive");
  const std::string before = Range(*packet, packet->Low(), packet->End());
  EXPECT_EQ(a.Send(packet), NETWORK_OK);
  EXPECT_EQ(b.Send(packet), NETWORK_OK);
  // The second send on the same link shows why the packet must stay in clear: sealed in place, it
  // would be sealed twice over. Each link counts for itself, so this one carries sequence 1 and
  // the one on the other link carries 0.
  EXPECT_EQ(a.Send(packet), NETWORK_OK);
  EXPECT_EQ(Range(*packet, packet->Low(), packet->End()), before);
  EXPECT_EQ(packet->Cursor(), 11);
  CommProtocol open_a(kSecureConnectionKey, sizeof kSecureConnectionKey), open_b(kSecureConnectionKey, sizeof kSecureConnectionKey);
  EXPECT_EQ(PeerOpen(peer_a, open_a), "\x70" "keep-alive");
  EXPECT_EQ(PeerOpen(peer_a, open_a), "\x70" "keep-alive");  // the link's second message
  EXPECT_EQ(PeerOpen(peer_b, open_b), "\x70" "keep-alive");
}

TEST_F(SecureConnectionTest, UnkeyedLinkSendsInClear) {
  TestSecureLink& link = NewLink();
  int peer = Open(link);
  EXPECT_TRUE(link.SetEncryptionKey(0, kSecureConnectionKey, sizeof kSecureConnectionKey));  // kind 0: stays in clear
  EXPECT_FALSE(link.IsKeyed());
  EXPECT_EQ(link.Send(Finished("\x03" "login")), NETWORK_OK);
  // Ten bytes are the 4-byte prefix and the 6-byte body; a sealed body of that size would be
  // announced as 16.
  EXPECT_EQ(PeerRead(peer, 10), std::string({0, 0, 0, 6}) + "\x03" "login");
  // A key after kind 0 is accepted.
  EXPECT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  EXPECT_TRUE(link.IsKeyed());
  EXPECT_TRUE(link.IsOpen());
}

TEST_F(SecureConnectionTest, SecondKeyClosesTheLinkAndClearingAllowsANewOne) {
  test_support::LogCapture log;
  TestSecureLink& link = NewLink();
  Open(link);
  ASSERT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  EXPECT_FALSE(link.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_TRUE(log.Contains("SECURE_CONNECTION::SetEncryptionKey - ERROR: Attempt to change key"));
  link.ClearEncryption();
  EXPECT_FALSE(link.IsKeyed());
  EXPECT_EQ(link.GetKeyKind(), SECURE_CONNECTION::kSealSent);  // the kind is left as it was
  // The link is closed by now and still takes a key: what decides is whether a key is already
  // held, not whether the link is open.
  EXPECT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
}

TEST_F(SecureConnectionTest, ClearedLinkSendsInClearAgain) {
  TestSecureLink& link = NewLink();
  int peer = Open(link);
  ASSERT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  link.ClearEncryption();
  EXPECT_EQ(link.Send(Finished("\x05" "x")), NETWORK_OK);
  // Prefix and body make six bytes, with no filler or trailer left over from the time the link had
  // a key.
  EXPECT_EQ(PeerRead(peer, 6), std::string({0, 0, 0, 2}) + "\x05" "x");
}

TEST_F(SecureConnectionTest, FailedSealLosesTheLinkInsteadOfReportingSuccess) {
  test_support::LogCapture log;
  TestSecureLink& link = NewLink();
  int peer = Open(link);
  ASSERT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  // The empty body is the one input known here to make Encrypt fail, and Send must pass that
  // failure on.
  EXPECT_EQ(link.Send(Finished("")), NETWORK_ERROR);
  EXPECT_TRUE(log.Contains("SECURE_CONNECTION::Send - ERROR: Encryption failed"));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.events, std::vector<int>{NETWORK_LOST});
  EXPECT_EQ(PeerRead(peer, 4), "");  // nothing went out; the peer sees the end
}

TEST_F(SecureConnectionTest, ReceivedMessagesAreHandedOnAsTheyCameUnlessOpeningIsAsked) {
  TestSecureLink& link = NewLink();
  int peer = Open(link);
  ASSERT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kSealSent, kSecureConnectionKey, sizeof kSecureConnectionKey));
  // The key was set with kSealSent alone, which covers only what the link sends, so this clear
  // frame must arrive unchanged and not be put through Decrypt.
  PeerSend(peer, Frame("\x06" "data"));
  ASSERT_TRUE(pump.Until([&] { return link.messages.size() == 1; }));
  EXPECT_EQ(link.messages[0], "\x06" "data");
}

TEST_F(SecureConnectionTest, LinkThatOpensRefusesAnOutOfOrderMessage) {
  test_support::LogCapture log;
  TestSecureLink& link = NewLink();
  int peer = Open(link);
  ASSERT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kOpenReceived, kSecureConnectionKey, sizeof kSecureConnectionKey));
  CommProtocol sealer(kSecureConnectionKey, sizeof kSecureConnectionKey);
  // Returns the prefix and the sealed bytes as they go over the wire. The shared sealer is
  // captured by reference, so each call uses up one sequence number.
  auto sealed = [&](const std::string& body) {
    REF_HANDLE<PACKET> p = Finished(body);
    EXPECT_TRUE(sealer.Encrypt(*p));
    return Range(*p, -4, p->End());
  };
  PeerSend(peer, sealed("\x31" "one"));
  ASSERT_TRUE(pump.Until([&] { return link.messages.size() == 1; }));
  EXPECT_EQ(link.messages[0], "\x31" "one");
  // The result is dropped on purpose: sealing takes sequence 1 without sending it, so the next
  // message carries 2 while the link still expects 1.
  sealed("\x32" "lost on the way");
  PeerSend(peer, sealed("\x33" "three"));
  ASSERT_TRUE(pump.Until([&] { return !link.IsOpen(); }));
  EXPECT_EQ(link.messages.size(), 1u);
  EXPECT_TRUE(log.Contains("SECURE_CONNECTION::DeliverMessage - ERROR: Decryption failed"));
}

TEST_F(SecureConnectionTest, LinkThatOpensRefusesAFourByteFrame) {
  test_support::LogCapture log;
  TestSecureLink& link = NewLink();
  int peer = Open(link);
  ASSERT_TRUE(link.SetEncryptionKey(SECURE_CONNECTION::kOpenReceived, kSecureConnectionKey, sizeof kSecureConnectionKey));
  // Four bytes cannot hold the eight-byte trailer, so the link must give up on the frame and hand
  // nothing on.
  PeerSend(peer, Frame("\x01\x02\x03\x04"));
  ASSERT_TRUE(pump.Until([&] { return !link.IsOpen(); }));
  EXPECT_TRUE(link.messages.empty());
  EXPECT_TRUE(log.Contains("Decryption failed"));
}

}  // namespace
