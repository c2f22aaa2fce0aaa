// The screen-state machine: switches on the dispatcher's next pass with the four hooks in order,
// one switch for any number of requests, destruction hooks, and requests made by hooks.
#include "shared_kernel/state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared_kernel/kernel.h"

namespace {

struct HookLog {
  std::vector<std::string> calls;
};

class Screen : public STATE {
 public:
  std::function<void(const std::string&)> on_hook;
  Screen(HookLog* log, std::string name, int* deletions = nullptr) : log_(log), name_(std::move(name)), deletions_(deletions) {}
  ~Screen() override {
    if (deletions_) ++*deletions_;
  }
  void Load() override { Hook("Load"); }
  void Enter() override { Hook("Enter"); }
  void Leave() override { Hook("Leave"); }
  void Unload() override { Hook("Unload"); }
  void Hook(const std::string& hook) {
    log_->calls.push_back(name_ + "." + hook);
    if (on_hook) on_hook(hook);
  }

 private:
  HookLog* log_;
  std::string name_;
  int* deletions_;
};

class StateSwitch : public ::testing::Test {
 protected:
  void SetUp() override { KERNEL::Init(); }
  void TearDown() override { KERNEL::Release(); }
  void Pass() {
    DISPATCHER* d = KERNEL::GetDispatcher();
    if (d->NextWaitMs() < 0) d->Wake();
    d->RunPass();
  }
  HookLog log;
};

TEST_F(StateSwitch, SwitchRunsOnLaterPassWithHooksInOrder) {
  REF_HANDLE<STATE> manager(new STATE_MANAGER);
  REF_HANDLE<STATE> a(new Screen(&log, "A"));
  REF_HANDLE<STATE> b(new Screen(&log, "B"));
  manager->SetNext(a);
  EXPECT_TRUE(log.calls.empty());  // never inside the caller
  Pass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A.Load", "A.Enter"}));
  EXPECT_TRUE(manager->IsCurrent(a));
  log.calls.clear();
  manager->SetNext(b);
  Pass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A.Leave", "B.Load", "A.Unload", "B.Enter"}));
  EXPECT_EQ(manager->GetCurrent().Get(), b.Get());
  EXPECT_FALSE(manager->GetPending());
  log.calls.clear();
  manager->SetNext(b);  // to the current child: no hook
  Pass();
  EXPECT_TRUE(log.calls.empty());
  manager->SetNext(REF_HANDLE<STATE>());  // to no child
  Pass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"B.Leave", "B.Unload"}));
  EXPECT_FALSE(manager->GetCurrent());
}

TEST_F(StateSwitch, SwitchedOutStateIsDeletedWhenNothingHoldsIt) {
  int deletions = 0;
  REF_HANDLE<STATE> manager(new STATE_MANAGER);
  manager->SetNext(REF_HANDLE<STATE>(new Screen(&log, "A", &deletions)));
  Pass();
  manager->SetNext(REF_HANDLE<STATE>(new Screen(&log, "B", &deletions)));
  Pass();
  EXPECT_EQ(deletions, 1);
  manager.Reset();
  EXPECT_EQ(deletions, 2);
}


TEST_F(StateSwitch, RequestsBeforeThePassMakeOneSwitchToTheLast) {
  REF_HANDLE<STATE> manager(new STATE_MANAGER);
  REF_HANDLE<STATE> a(new Screen(&log, "A"));
  REF_HANDLE<STATE> b(new Screen(&log, "B"));
  EXPECT_FALSE(manager->SetNext(a));  // answers the child still current: none
  manager->SetNext(b);
  EXPECT_EQ(KERNEL::GetDispatcher()->PerPassCount(), 1u);  // one switch job
  Pass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"B.Load", "B.Enter"}));  // A never loaded
  log.calls.clear();
  EXPECT_EQ(manager->SetNext(a).Get(), b.Get());
  manager->SetNext(b);  // back to the current one before the pass: no hook at all
  Pass();
  EXPECT_TRUE(log.calls.empty());
  EXPECT_TRUE(manager->IsCurrent(b));
  EXPECT_FALSE(manager->GetPending());
}

TEST_F(StateSwitch, AnEmptyRequestLeavesAndUnloadsAndIsCurrentMatchesEmptyOnlyThen) {
  REF_HANDLE<STATE> manager(new STATE_MANAGER);
  EXPECT_TRUE(manager->IsCurrent(REF_HANDLE<STATE>()));
  manager->Switch();  // nothing pending, nothing current
  REF_HANDLE<STATE> a(new Screen(&log, "A"));
  manager->SetNext(a);
  Pass();
  EXPECT_FALSE(manager->IsCurrent(REF_HANDLE<STATE>()));
  log.calls.clear();
  manager->SetNext(REF_HANDLE<STATE>());
  Pass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A.Leave", "A.Unload"}));
  EXPECT_TRUE(manager->IsCurrent(REF_HANDLE<STATE>()));
  EXPECT_EQ(a->GetCount(), 1);  // the manager gave its reference back
}

TEST_F(StateSwitch, DestroyingANodeLeavesAndUnloadsItsCurrentChildOnly) {
  int deletions = 0;
  REF_HANDLE<STATE> manager(new STATE_MANAGER);
  manager->SetNext(REF_HANDLE<STATE>(new Screen(&log, "A", &deletions)));
  Pass();
  manager->SetNext(REF_HANDLE<STATE>(new Screen(&log, "P", &deletions)));
  log.calls.clear();
  manager.Reset();  // with its switch job still waiting
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A.Leave", "A.Unload"}));
  EXPECT_EQ(deletions, 2);
  EXPECT_EQ(KERNEL::GetDispatcher()->PerPassCount(), 0u);  // the job left the dispatcher with it
  Pass();
  // A plain node does the same for its child; it switches only when told to.
  REF_HANDLE<STATE> node(new Screen(&log, "N"));
  node->SetNext(REF_HANDLE<STATE>(new Screen(&log, "C", &deletions)));
  Pass();
  EXPECT_FALSE(node->GetCurrent());
  node->Switch();
  log.calls.clear();
  node.Reset();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"C.Leave", "C.Unload"}));
}

TEST_F(StateSwitch, ARequestMadeByAHookDuringTheSwitchRunsOnTheFollowingPass) {
  REF_HANDLE<STATE> manager(new STATE_MANAGER);
  auto* a = new Screen(&log, "A");
  REF_HANDLE<STATE> a_handle(a);
  REF_HANDLE<STATE> b(new Screen(&log, "B"));
  a->on_hook = [&](const std::string& hook) {
    if (hook == "Enter") manager->SetNext(b);
  };
  manager->SetNext(a_handle);
  Pass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A.Load", "A.Enter"}));
  EXPECT_EQ(manager->GetPending().Get(), b.Get());
  log.calls.clear();
  Pass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A.Leave", "B.Load", "A.Unload", "B.Enter"}));
  a->on_hook = nullptr;
}

TEST_F(StateSwitch, AManagerSwitchesOnTheDispatcherItWasGiven) {
  DISPATCHER other;
  REF_HANDLE<STATE> manager(new STATE_MANAGER(&other));
  manager->SetNext(REF_HANDLE<STATE>(new Screen(&log, "A")));
  Pass();  // the kernel's dispatcher has nothing to do with it
  EXPECT_TRUE(log.calls.empty());
  other.Wake();
  other.RunPass();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"A.Load", "A.Enter"}));
}

TEST(StateManager, GlobalHandleStartsEmpty) { EXPECT_FALSE(STATE::Manager()); }

}  // namespace
