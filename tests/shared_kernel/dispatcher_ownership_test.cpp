// The dispatcher's ownership rule, kind by kind: a handler owned through counts is deleted exactly
// once, when its registration ends and nothing else holds it, whichever way the registration ends.
// A second deletion or a use after one is caught by AddressSanitizer; a leak by its leak check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/socket_notice.h"
#include "shared_kernel/dispatcher.h"

namespace {

// Counts its deletions and runs what a case asks of its call.
template <typename BASE>
class TrackedDispatcher : public BASE {
 public:
  // The arguments after the counter go to the base handler's constructor. The counter is only
  // pointed to, so it must outlive the handler.
  template <typename... ARGS>
  explicit TrackedDispatcher(int* deletions, ARGS... args) : BASE(args...), deletions_(deletions) {}
  ~TrackedDispatcher() override { ++*deletions_; }
  std::function<bool(DISPATCHER*, TrackedDispatcher*)> on_call;
  int calls = 0;

 protected:
  // Counts the call before running the case's function, so the call is counted whatever that
  // function does. Without one the answer is false, which lets the dispatcher's run go on; true
  // would end it.
  bool Call(DISPATCHER* d) {
    ++calls;
    return on_call ? on_call(d, this) : false;
  }

 private:
  int* deletions_;
};

class Idle : public TrackedDispatcher<IDLE_HANDLER> {
 public:
  using TrackedDispatcher::TrackedDispatcher;
  bool operator()(DISPATCHER* d) override { return Call(d); }
};

class Timer : public TrackedDispatcher<TIMER_HANDLER> {
 public:
  // With the default period of 0 the timer is due at once, so a single pass fires it.
  explicit Timer(int* deletions, int64_t period = 0) : TrackedDispatcher(deletions, period) {}
  bool operator()(DISPATCHER* d) override { return Call(d); }
};

class Socket : public TrackedDispatcher<SOCKET_HANDLER> {
 public:
  explicit Socket(int* deletions) : TrackedDispatcher(deletions) {
    // Every Socket uses the same number. That lets Notice reach whichever one is registered, and
    // makes a second registration displace the first.
    SetSocket(9001);
    SetInterest(kRead);
  }
  bool operator()(DISPATCHER* d, int) override { return Call(d); }
};

class Jobs : public TrackedDispatcher<JOB_HANDLER> {
 public:
  using TrackedDispatcher::TrackedDispatcher;
  bool operator()(DISPATCHER*, REF_COUNTED*) override { return false; }
};

class Filter : public TrackedDispatcher<MESSAGE_FILTER> {
 public:
  using TrackedDispatcher::TrackedDispatcher;
  bool operator()(DISPATCHER*, platform::Message*) override { return true; }
};

class OwnershipTest : public ::testing::Test {
 public:
  void Pass() {
    // A negative wait means no limit, and the pass would block for a message that never comes.
    // Waking the dispatcher first makes it return.
    if (dispatcher.NextWaitMs() < 0) dispatcher.Wake();
    dispatcher.RunPass();
  }
  void Notice() {
    // The message carries the socket number and the event, which is how the dispatcher finds the
    // handler to call; the pass then delivers it.
    platform::post_message(dispatcher.GetWindow(), platform::WM_USER, 9001,
                           platform::make_socket_notice(platform::FD_READ, 0));
    Pass();
  }
  DISPATCHER dispatcher;
  int deletions = 0;
  // Time in microseconds, used only by a case that installs it as the dispatcher's clock.
  int64_t now = 0;
};

// A handler whose registration is its only owner lives exactly as long as the registration.
struct EndCase {
  const char* name;
  // Makes the handler with no handle on it, so the registration's count is its only one.
  std::function<DISPATCHER_HANDLER*(int*)> make;
  std::function<void(OwnershipTest&, DISPATCHER_HANDLER*)> end;  // ends the registration
};
// GoogleTest finds this overload by its argument type and prints the case's name when a test
// fails.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class RegistrationEnds : public OwnershipTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RegistrationEnds, AHandlerOwnedByItsRegistrationIsDeletedOnceWhenItEnds) {
  DISPATCHER_HANDLER* handler = GetParam().make(&deletions);
  // A new handler has a count of zero and registration raises it to one. From here on the pointer
  // is good only until the registration ends.
  ASSERT_EQ(dispatcher.Register(handler), handler);
  EXPECT_EQ(deletions, 0);
  GetParam().end(*this, handler);
  EXPECT_EQ(deletions, 1);
  // Two more passes give a leftover entry in the dispatcher the chance to call or delete the
  // handler again.
  Pass();
  Pass();
  EXPECT_EQ(deletions, 1);
}

// Each row pairs a kind of handler with one way out. Per-pass handlers and timers also end by
// running, while a socket stays registered after its call. Unregister answers null in these rows
// because it gave back the last count and the handler is gone.
const EndCase kEnds[] = {
    {"PerPassRuns", [](int* d) { return new Idle(d); }, [](OwnershipTest& t, DISPATCHER_HANDLER*) { t.Pass(); }},
    {"PerPassUnregistered", [](int* d) { return new Idle(d); },
     [](OwnershipTest& t, DISPATCHER_HANDLER* h) { EXPECT_EQ(t.dispatcher.Unregister(h), nullptr); }},
    {"TimerFires", [](int* d) { return new Timer(d); }, [](OwnershipTest& t, DISPATCHER_HANDLER*) { t.Pass(); }},
    {"TimerUnregistered", [](int* d) { return new Timer(d); },
     [](OwnershipTest& t, DISPATCHER_HANDLER* h) { EXPECT_EQ(t.dispatcher.Unregister(h), nullptr); }},
    {"SocketUnregistered", [](int* d) { return new Socket(d); },
     [](OwnershipTest& t, DISPATCHER_HANDLER* h) { EXPECT_EQ(t.dispatcher.Unregister(h), nullptr); }},
    {"SocketDisplaced", [](int* d) { return new Socket(d); },
     [](OwnershipTest& t, DISPATCHER_HANDLER*) {
       static int other = 0;
       // The newcomer has its own counter, so the fixture's counter sees only the displaced
       // handler. The handle keeps the newcomer alive through Unregister and deletes it at the end
       // of this function.
       REF_HANDLE<Socket> next(new Socket(&other));
       t.dispatcher.Register(next.Get());
       t.dispatcher.Unregister(next.Get());
     }},
    {"SocketUnregistersItselfInItsCall", [](int* d) {
       auto* s = new Socket(d);
       s->on_call = [](DISPATCHER* dispatcher, TrackedDispatcher<SOCKET_HANDLER>* self) {
         // This gives back the registration's count in the middle of the call, so the dispatcher
         // has to keep the handler alive by other means until the call returns.
         dispatcher->Unregister(self);
         self->SetInterest(0);  // still alive to the end of its call
         return false;
       };
       return s;
     },
     [](OwnershipTest& t, DISPATCHER_HANDLER*) { t.Notice(); }},
    {"JobSlotUnregistered", [](int* d) { return new Jobs(d); },
     [](OwnershipTest& t, DISPATCHER_HANDLER* h) { EXPECT_EQ(t.dispatcher.Unregister(h), nullptr); }},
    {"PreFilterUnregistered", [](int* d) { return new Filter(d); },
     [](OwnershipTest& t, DISPATCHER_HANDLER* h) { EXPECT_EQ(t.dispatcher.Unregister(h), nullptr); }},
};

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, RegistrationEnds, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OwnershipTest, AHandlerWithAnOwnerOutlivesItsRegistrationAndTheOwnerDeletesIt) {
  REF_HANDLE<Idle> idle(new Idle(&deletions));
  REF_HANDLE<Timer> timer(new Timer(&deletions));
  REF_HANDLE<Socket> socket(new Socket(&deletions));
  for (DISPATCHER_HANDLER* h : std::vector<DISPATCHER_HANDLER*>{idle.Get(), timer.Get(), socket.Get()}) {
    dispatcher.Register(h);
    dispatcher.Register(h);  // a second registration takes no second count
    // One count is the handle's and one the registration's; a second registration that counted
    // again would show 3.
    EXPECT_EQ(h->GetCount(), 2);
  }
  Notice();  // runs the per-pass handler and the timer; the socket stays registered
  EXPECT_EQ(idle->calls, 1);
  EXPECT_EQ(timer->calls, 1);
  EXPECT_EQ(socket->calls, 1);
  // Running ended the registrations of the per-pass handler and the timer, so only their handles
  // still count.
  EXPECT_EQ(idle->GetCount(), 1);
  EXPECT_EQ(timer->GetCount(), 1);
  // Unregister answers the handler itself here, not null, because the handle still owns it.
  EXPECT_EQ(dispatcher.Unregister(socket.Get()), socket.Get());
  EXPECT_EQ(socket->GetCount(), 1);
  EXPECT_EQ(deletions, 0);
  idle.Reset();
  timer.Reset();
  socket.Reset();
  EXPECT_EQ(deletions, 3);
}

TEST_F(OwnershipTest, HandlersThatRegisterThemselvesAgainKeepOneCountUntilUnregistered) {
  // The generic parameter lets one lambda serve both handlers, whose self pointers differ in type.
  auto again = [](DISPATCHER* d, auto* self) {
    d->Register(self);
    return false;
  };
  auto* idle = new Idle(&deletions);
  idle->on_call = again;
  // The clock must be in place before the timer is registered, since the due time is the clock's
  // time plus the period. Each step of 5000 then lands exactly on the next due time.
  dispatcher.SetClock([this] { return now; });
  auto* timer = new Timer(&deletions, 5000);
  timer->on_call = again;
  dispatcher.Register(idle);
  dispatcher.Register(timer);
  for (int i = 0; i < 3; ++i) {
    now += 5000;
    Pass();
  }
  EXPECT_EQ(idle->calls, 3);
  EXPECT_EQ(timer->calls, 3);
  // The call takes a count for the new registration and the dispatcher gives back the old one. A
  // count lost in each of the three rounds would leave 4 here.
  EXPECT_EQ(idle->GetCount(), 1);
  EXPECT_EQ(timer->GetCount(), 1);
  // No handle holds these two, so unregistering deletes them; the checks that read them have to
  // come first.
  dispatcher.Unregister(idle);
  dispatcher.Unregister(timer);
  EXPECT_EQ(deletions, 2);
}

TEST_F(OwnershipTest, ATrueAnswerGivesBackTheCountsOfTheHandlersItDrops) {
  auto* quit = new Idle(&deletions);
  quit->on_call = [](DISPATCHER*, auto*) { return true; };
  bool dropped_ran = false;
  auto* dropped = new Idle(&deletions);
  // Records a call if one happens, which shows that the handler after the one answering true is
  // skipped.
  dropped->on_call = [&dropped_ran](DISPATCHER*, auto*) { return dropped_ran = true; };
  dispatcher.Register(quit);
  dispatcher.Register(dropped);
  EXPECT_THROW(Pass(), KERNEL_DEBUG_STREAM);
  EXPECT_FALSE(dropped_ran);  // dropped, not run
  // Both counts are given back although the pass ends in an exception: that of the handler that
  // ran and that of the one never reached.
  EXPECT_EQ(deletions, 2);
}

TEST_F(OwnershipTest, AHandlerMayDropItsOwnersHandleInItsOwnCall) {
  REF_HANDLE<Idle> idle(new Idle(&deletions));
  // The handle is captured by reference, so the reset empties the test's own handle and takes the
  // count from 2 to 1 during the call.
  idle->on_call = [&idle](DISPATCHER*, auto* self) {
    idle.Reset();
    self->calls += 10;  // still alive: the registration holds it through the call
    return false;
  };
  dispatcher.Register(idle.Get());
  Pass();
  EXPECT_FALSE(idle);
  // The registration ended with the pass and gave back the last count, so the deletion came after
  // the call and not inside it.
  EXPECT_EQ(deletions, 1);
}

TEST_F(OwnershipTest, TheDispatchersDestructionEndsEveryRegistration) {
  int held_deletions = 0;
  // Declared outside the block so that it outlives the dispatcher, with a counter of its own to
  // keep it apart from the four handlers that have no owner.
  REF_HANDLE<Socket> held(new Socket(&held_deletions));
  {
    // A dispatcher of its own, so that its destruction falls in the middle of the test and the
    // results can be checked afterwards.
    DISPATCHER gone;
    gone.Register(new Idle(&deletions));
    gone.Register(new Timer(&deletions));
    gone.Register(new Jobs(&deletions));
    gone.Register(new Filter(&deletions));
    gone.Register(held.Get());
  }
  EXPECT_EQ(deletions, 4);
  // The held handler is told that its registration is over as well as losing the count, so it does
  // not go on believing in a dispatcher that is gone.
  EXPECT_FALSE(held->IsRegistered());
  EXPECT_EQ(held->GetCount(), 1);
  EXPECT_EQ(held_deletions, 0);
}

}  // namespace
