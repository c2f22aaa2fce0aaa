/*
 * Tests the link between observers and the observables they watch. Attaching puts an observer at
 * the tail of the subject's list and adds a count to the subject, so a subject lives as long as
 * something is attached to it. Notify walks the list in order, and the callbacks may detach,
 * reattach or delete observers, or drop the subject's last count, while it runs. Recorders write
 * their calls to a journal, which lets the tests check both the order and which hooks stayed
 * silent. Later tests apply the same rules to game objects with a dictionary entry and to command
 * bindings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "korvan_datatype/object_base.h"
#include "test_objects.h"

namespace {

using test_objects::WATCHED;
using test_objects::World;

// An observer that records its calls into a shared journal and can run an action on notification.
class Recorder : public OBSERVER {
 public:
  Recorder(std::string name, std::vector<std::string>* journal) : name_(std::move(name)), journal_(journal) {}
  void OnAttach() override { journal_->push_back("attach " + name_); }
  void OnNotify() override {
    // Recorded before the action runs, so the entry precedes whatever the action itself adds to
    // the journal.
    journal_->push_back("notify " + name_);
    // Calling an empty std::function would throw, and most recorders have no action.
    if (action) action();
  }
  void OnDetach() override { journal_->push_back("detach " + name_); }
  std::function<void()> action;

 private:
  std::string name_;
  // Not owned. The tests declare the journal before the recorders, so it is destroyed after them.
  std::vector<std::string>* journal_;
};

using Journal = std::vector<std::string>;

TEST(Observer, NotifyCallsObserversInAttachOrder) {
  Journal journal;
  REF_HANDLE<OBSERVABLE> subject(new OBSERVABLE);
  subject->Notify();  // nobody attached: nothing happens
  Recorder a("a", &journal), b("b", &journal), c("c", &journal);
  subject->Attach(&a);
  subject->Attach(&b);
  subject->Attach(&c);
  // One count for the handle and one for each of the three observers.
  EXPECT_EQ(subject->GetCount(), 4);
  journal.clear();
  subject->Notify();
  EXPECT_EQ(journal, (Journal{"notify a", "notify b", "notify c"}));
}

TEST(Observer, AttachingTwiceMovesToTheTailWithOneCount) {
  Journal journal;
  REF_HANDLE<OBSERVABLE> subject(new OBSERVABLE);
  Recorder a("a", &journal), b("b", &journal);
  subject->Attach(&a);
  subject->Attach(&b);
  subject->Attach(&a);
  EXPECT_EQ(subject->ObserverCount(), 2);
  // The handle, a and b. The second Attach of a moved it without adding a count.
  EXPECT_EQ(subject->GetCount(), 3);
  // The move calls OnAttach again but not OnDetach.
  EXPECT_EQ(journal, (Journal{"attach a", "attach b", "attach a"}));
  journal.clear();
  subject->Notify();
  EXPECT_EQ(journal, (Journal{"notify b", "notify a"}));
}

TEST(Observer, DetachAndSetSubject) {
  Journal journal;
  REF_HANDLE<OBSERVABLE> first(new OBSERVABLE), second(new OBSERVABLE);
  Recorder a("a", &journal);
  a.SetSubject(first);
  EXPECT_EQ(a.GetSubject(), first.Get());
  EXPECT_EQ(first->GetCount(), 2);
  a.SetSubject(first);  // the same subject: nothing
  a.SetSubject(second);  // moves: the old subject's count goes back
  EXPECT_EQ(first->GetCount(), 1);
  EXPECT_EQ(second->GetCount(), 2);
  EXPECT_FALSE(first->HasObservers());
  a.SetSubject(nullptr);  // lets go without OnDetach
  EXPECT_EQ(second->GetCount(), 1);
  // One entry for each of the two subjects. Neither setting the same subject again nor leaving one
  // through SetSubject is recorded.
  EXPECT_EQ(journal, (Journal{"attach a", "attach a"}));
  second->Attach(&a);
  second->Detach(&a);
  EXPECT_EQ(journal.back(), "detach a");
  EXPECT_FALSE(a.IsAttached());
  EXPECT_EQ(second->GetCount(), 1);
  first->Detach(&a);  // not attached there: nothing
  // The two attaches above plus the explicit attach and detach on second.
  EXPECT_EQ(journal.size(), 4u);
}

TEST(Observer, AnAttachedObserverKeepsItsSubjectAlive) {
  Journal journal;
  Recorder a("a", &journal);
  auto* subject = new OBSERVABLE;
  {
    REF_HANDLE<OBSERVABLE> handle(subject);
    subject->Attach(&a);
  }
  // The handle's count is gone and the one of the attached observer remains, so the raw pointer is
  // still valid.
  EXPECT_EQ(subject->GetCount(), 1);
  subject->Notify();
  EXPECT_EQ(journal.back(), "notify a");
  a.SetSubject(nullptr);  // the last count: the observable is deleted (ASan checks)
  EXPECT_FALSE(a.IsAttached());
}

TEST(Observer, DestroyingAnObserverDetachesItSilently) {
  Journal journal;
  REF_HANDLE<OBSERVABLE> subject(new OBSERVABLE);
  {
    Recorder a("a", &journal);
    subject->Attach(&a);
  }
  EXPECT_FALSE(subject->HasObservers());
  EXPECT_EQ(subject->GetCount(), 1);
  // The observer's destructor gives the count back but calls no OnDetach, so no detach entry
  // appears.
  EXPECT_EQ(journal, (Journal{"attach a"}));
}

TEST(Observer, ObserversMayDetachThemselvesOrOthersDuringNotify) {
  Journal journal;
  REF_HANDLE<OBSERVABLE> subject(new OBSERVABLE);
  Recorder a("a", &journal), b("b", &journal), c("c", &journal), d("d", &journal);
  for (Recorder* r : {&a, &b, &c, &d}) subject->Attach(r);
  a.action = [&] { subject->Detach(&a); };  // itself
  // c is detached while the pass stands at b. A pass that had fetched its next observer before
  // calling b would still reach c.
  b.action = [&] { subject->Detach(&c); };  // the next one: it is skipped
  journal.clear();
  subject->Notify();
  EXPECT_EQ(journal, (Journal{"notify a", "detach a", "notify b", "detach c", "notify d"}));
  EXPECT_EQ(subject->ObserverCount(), 2);
  // The handle, b and d.
  EXPECT_EQ(subject->GetCount(), 3);
}

TEST(Observer, ReattachingDuringNotifyDoesNotLoop) {
  Journal journal;
  REF_HANDLE<OBSERVABLE> subject(new OBSERVABLE);
  Recorder a("a", &journal), b("b", &journal);
  subject->Attach(&a);
  subject->Attach(&b);
  // A pass that simply walked to the current tail would meet a again, which would move itself
  // again, without end.
  a.action = [&] { subject->Attach(&a); };  // moves itself to the tail
  journal.clear();
  subject->Notify();
  EXPECT_EQ(journal, (Journal{"notify a", "attach a", "notify b"}));
}

TEST(Observer, AnObserverDeletedDuringNotifyIsSkippedSafely) {
  Journal journal;
  REF_HANDLE<OBSERVABLE> subject(new OBSERVABLE);
  Recorder a("a", &journal), c("c", &journal);
  // Allocated on the heap so that a's action can delete it in the middle of the pass, while it is
  // still attached.
  auto* b = new Recorder("b", &journal);
  subject->Attach(&a);
  subject->Attach(b);
  subject->Attach(&c);
  a.action = [&] { delete b; };
  journal.clear();
  subject->Notify();
  EXPECT_EQ(journal, (Journal{"notify a", "notify c"}));
}

// The last count of a game object held by an observer: letting it go from inside the object's
// own notification deletes the object, takes out its dictionary entry and ends the pass.
TEST(Observer, LastCountOfAGameObjectGoesDuringNotify) {
  World world;
  const int before = WATCHED::live;
  Journal journal;
  Recorder a("a", &journal), b("b", &journal);
  const KV_OBJECT_ID id(3, 77);
  WATCHED* rover;
  {
    KV_REFERENCE reference;
    rover = world.Make(3, 77, &reference);
    rover->Attach(&a);
    rover->Attach(&b);
  }
  // The reference has ended, so the two observers hold the only counts.
  EXPECT_EQ(rover->GetCount(), 2);
  EXPECT_EQ(world.dictionary.Count(), 1u);
  a.action = [&] { a.SetSubject(nullptr); };
  b.action = [&] { b.SetSubject(nullptr); };  // the last count
  // The object no longer exists when this returns. The checks below therefore go through the
  // journal, the live counter and the dictionary, never through rover.
  rover->Notify();
  EXPECT_EQ(journal, (Journal{"attach a", "attach b", "notify a", "notify b"}));
  EXPECT_EQ(WATCHED::live, before);
  EXPECT_EQ(world.dictionary.Count(), 0u);
  EXPECT_FALSE(world.dictionary.Find(id));
}

TEST(Observer, DetachAllOnAGameObjectHeldOnlyByObservers) {
  World world;
  const int before = WATCHED::live;
  Journal journal;
  Recorder a("a", &journal), b("b", &journal);
  WATCHED* rover;
  {
    KV_REFERENCE reference;
    rover = world.Make(2, 5, &reference);
    rover->Attach(&a);
    rover->Attach(&b);
  }
  // WATCHED::Clear raises its own counter before calling DetachAll, because the object may be gone
  // when DetachAll returns.
  rover->Clear();  // detaches both; the object goes with the last count
  EXPECT_EQ(journal, (Journal{"attach a", "attach b", "detach a", "detach b"}));
  EXPECT_EQ(WATCHED::live, before);
  EXPECT_EQ(world.dictionary.Count(), 0u);
  EXPECT_FALSE(a.IsAttached());
}

// A game object deleted through a handle of the kernel (not through the dictionary) takes its
// dictionary entry with it.
TEST(Observer, ObjectDeletedOutsideTheDictionaryLeavesNoEntry) {
  World world;
  WATCHED* rover;
  REF_HANDLE<WATCHED> handle;
  {
    KV_REFERENCE reference;
    rover = world.Make(3, 9, &reference);
    // Takes a count before the reference ends, so that the handle becomes the sole owner.
    handle = rover;
  }
  EXPECT_EQ(world.dictionary.Count(), 1u);
  // The dictionary's Release is not involved here, so the entry has to go with the object's
  // destruction. An entry left behind would make Find return a dangling pointer.
  handle.Reset();
  EXPECT_EQ(world.dictionary.Count(), 0u);
  EXPECT_FALSE(world.dictionary.Find(KV_OBJECT_ID(3, 9)));
}

class NotifyCounter : public OBSERVER {
 public:
  void OnNotify() override { ++notifies; }
  int notifies = 0;
};

// Overrides the two operations behind FirstBinding and SecondBinding, to show which binding a
// notification reached.
class Screen : public CallbackList {
 public:
  void OnFirstChange() override { ++first; }
  void OnSecondChange() override { ++second; }
  int first = 0, second = 0;
};

TEST(Observer, CommandBindingsAndCallbackLists) {
  World world;
  KV_REFERENCE reference;
  WATCHED* rover = world.Make(3, 1, &reference);
  REF_HANDLE<OBSERVABLE> contents(new OBSERVABLE);
  {
    Screen screen;
    rover->Attach(screen.FirstBinding());
    contents->Attach(screen.SecondBinding());
    auto* perObject = new NotifyCounter;
    rover->Attach(perObject);
    // Entering the observer under the object's id hands it to the list, which deletes it along
    // with the screen. Deleting it here as well would free it twice.
    screen.Observers()[rover->GetId()] = perObject;
    rover->Notify();
    contents->Notify();
    contents->Notify();
    EXPECT_EQ(screen.first, 1);
    EXPECT_EQ(screen.second, 2);
    EXPECT_EQ(perObject->notifies, 1);
    // The reference, the first binding and perObject. The second binding counts on contents
    // instead.
    EXPECT_EQ(rover->GetCount(), 3);
  }
  // The list deleted its bindings and observers, which gave their counts back.
  EXPECT_EQ(rover->GetCount(), 1);
  EXPECT_FALSE(rover->HasObservers());
  EXPECT_FALSE(contents->HasObservers());
}

struct COUNTER {
  int total = 0;
  // Returns the running total rather than the sum of its arguments, so a result also shows how
  // many calls came before.
  int Add(int a, int b) {
    total += a + b;
    return total;
  }
  void Bump() { ++total; }
};

TEST(Observer, ACommandBindingPassesItsArgumentsOnAndAnswersForANotification) {
  COUNTER counter;
  CommandBinding add(&counter, &COUNTER::Add);
  EXPECT_EQ(add.Invoke<int(int, int)>(2, 3), 5);
  // 5 from the first call plus 1 + 1.
  EXPECT_EQ(add.Invoke<int(int, int)>(1, 1), 7);
  // The signature given to Invoke must match that of the bound operation. On a mismatch the result
  // is 0 and the total stays at 7.
  EXPECT_EQ(add.Invoke<int(int)>(4), 0) << "another signature calls nothing";
  EXPECT_EQ(counter.total, 7);
  EXPECT_FALSE(add.IsAttached()) << "in no observer list";

  REF_HANDLE<OBSERVABLE> changes(new OBSERVABLE);
  changes->Attach(&add);
  changes->Notify();
  EXPECT_EQ(counter.total, 7) << "an operation with arguments is not called by a notification";
  changes->Detach(&add);

  CommandBinding bump(&counter, &COUNTER::Bump);
  changes->Attach(&bump);
  changes->Notify();
  bump.Invoke();
  // 7 plus one from the notification and one from the direct Invoke.
  EXPECT_EQ(counter.total, 9);
}

}  // namespace
