// Links follow the dispatcher's ownership rule: a link held by handles is deleted exactly once, by
// the last count, however its registration ends (closed by its owner, by its peer, by a failed seal
// or from its own handler). AddressSanitizer catches a second deletion; its leak check a missing one.
#include <gtest/gtest.h>

#include "link_fixture.h"

namespace {

using test_support::LinkFixture;
using test_support::TestLink;
using test_support::TestSecureLink;

const uint8_t kKey[] = {0x13, 0x57, 0x9B, 0xDF, 0x02, 0x46};

class LinkOwnershipTest : public LinkFixture {};

TEST_F(LinkOwnershipTest, ClosingGivesBackTheRegistrationsCountAndTheLastHandleDeletes) {
  bool deleted = false;
  REF_HANDLE<TestLink> link(new TestLink(&dispatcher, &deleted));
  Open(*link);
  EXPECT_TRUE(link->IsRegistered());
  EXPECT_EQ(link->GetCount(), 2);
  link->Close();
  EXPECT_FALSE(link->IsRegistered());
  EXPECT_EQ(link->GetCount(), 1);
  link.Reset();
  EXPECT_TRUE(deleted);
}

TEST_F(LinkOwnershipTest, ALinkHeldOnlyByItsRegistrationIsDeletedOnceWhenThePeerCloses) {
  bool deleted = false;
  int peer;
  {
    REF_HANDLE<TestLink> link(new TestLink(&dispatcher, &deleted));
    peer = Open(*link);
  }
  EXPECT_FALSE(deleted);  // the registration holds it
  PeerClose(peer);
  ASSERT_TRUE(pump.Until([&] { return deleted; }));
  pump.Passes(2);
}

TEST_F(LinkOwnershipTest, ALinkMayCloseItselfAndDropItsLastHandleFromItsOwnHandler) {
  bool deleted = false;
  REF_HANDLE<TestLink> link(new TestLink(&dispatcher, &deleted));
  int peer = Open(*link);
  link->on_message = [&link](TestLink& self) {
    self.Close();
    link.Reset();
    self.messages.push_back("after");  // still alive to the end of the call
  };
  PeerSend(peer, Frame("bye"));
  ASSERT_TRUE(pump.Until([&] { return deleted; }));
  EXPECT_FALSE(link);
}

TEST_F(LinkOwnershipTest, ALinkLostByItsPeerWhoseHandlerDropsItIsDeletedOnce) {
  bool deleted = false;
  REF_HANDLE<TestLink> link(new TestLink(&dispatcher, &deleted));
  int peer = Open(*link);
  link->on_event = [&link](TestLink&) { link.Reset(); };
  PeerReset(peer);
  ASSERT_TRUE(pump.Until([&] { return deleted; }));
}

TEST_F(LinkOwnershipTest, ASealedLinkThatFailsToSealAndIsDroppedByItsHandlerIsDeletedOnce) {
  bool deleted = false;
  REF_HANDLE<TestSecureLink> link(new TestSecureLink(&dispatcher, &deleted));
  Open(*link);
  ASSERT_TRUE(link->SetEncryptionKey(SECURE_CONNECTION::kSealSent, kKey, sizeof kKey));
  link->on_event = [&link](TestSecureLink&) { link.Reset(); };
  SECURE_CONNECTION* raw = link.Get();
  EXPECT_EQ(raw->Send(Message("")), NETWORK_ERROR);  // an empty message cannot be sealed
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(link);
}

TEST_F(LinkOwnershipTest, ALinkStillOpenWhenItsDispatcherGoesIsDeletedByTheLastHandle) {
  bool deleted = false;
  REF_HANDLE<TestLink> link;
  {
    DISPATCHER own;
    link = new TestLink(&own, &deleted);
    Open(*link);
  }
  EXPECT_FALSE(link->IsRegistered());
  EXPECT_EQ(link->GetCount(), 1);
  link.Reset();  // closes without reaching the dispatcher that is gone
  EXPECT_TRUE(deleted);
}

}  // namespace
