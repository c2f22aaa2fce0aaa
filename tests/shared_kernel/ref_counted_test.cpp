/*
 * Checks intrusive reference counting in three layers: the bare count in REF_COUNTED, REF_HANDLE,
 * which manages it on copy, move and assignment, and NAMED_OBJECT_REGISTRY, which holds one handle
 * per name. RefCountedTracked makes deletion visible by raising an outside counter in its
 * destructor, so a test can still look after the object is gone. The registry is static, so its
 * entries outlast the test that made them.
 */
#include "shared_kernel/ref_counted.h"

#include <gtest/gtest.h>

#include <utility>

#include <string>
#include <thread>
#include <vector>

#include "shared_kernel/kernel.h"
#include "shared_kernel/named_object_registry.h"

namespace {

struct RefCountedTracked : virtual REF_COUNTED {
  explicit RefCountedTracked(int* deletions) : deletions_(deletions) {}
  ~RefCountedTracked() override { ++*deletions_; }
  void OnClose() override { closed = true; }
  // Must outlive the object, since the destructor writes through it.
  int* deletions_;
  bool closed = false;
};

TEST(RefCounted, ReleaseAtZeroStaysZeroAndAnswersTrue) {
  int deletions = 0;
  auto* t = new RefCountedTracked(&deletions);
  // A new object starts at 0, and Release there neither goes negative nor deletes; it only answers
  // that no count is left.
  EXPECT_TRUE(t->Release());
  EXPECT_EQ(t->GetCount(), 0);
  t->AddRef();
  t->AddRef();
  // Of two counts one is left, hence false; the next Release reaches 0 and answers true, but the
  // object still exists.
  EXPECT_FALSE(t->Release());
  EXPECT_TRUE(t->Release());
  REF_COUNTED::ReleaseAndDelete(t);  // released at 0: answers true, so it is deleted
  EXPECT_EQ(deletions, 1);
  REF_COUNTED::ReleaseAndDelete(nullptr);
}

TEST(RefHandle, CountsCopiesAndDeletesWithTheLast) {
  int deletions = 0;
  {
    REF_HANDLE<RefCountedTracked> a(new RefCountedTracked(&deletions));
    EXPECT_EQ(a->GetCount(), 1);
    {
      REF_HANDLE<RefCountedTracked> b = a;
      EXPECT_EQ(a->GetCount(), 2);
      b.Assign(b.Get());  // its own target: no change
      EXPECT_EQ(a->GetCount(), 2);
    }
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(deletions, 0);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(RefHandle, MovesTakeTheCountOverAndAMoveOntoATargetReleasesIt) {
  int deletions = 0;
  REF_HANDLE<RefCountedTracked> a(new RefCountedTracked(&deletions));
  RefCountedTracked* target = a.Get();
  REF_HANDLE<RefCountedTracked> b(std::move(a));
  EXPECT_FALSE(a);  // NOLINT: a moved-from handle is empty
  EXPECT_EQ(b.Get(), target);
  EXPECT_EQ(target->GetCount(), 1);
  REF_HANDLE<RefCountedTracked> c(new RefCountedTracked(&deletions));
  c = std::move(b);  // c's old target had its last count there
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(c.Get(), target);
  EXPECT_EQ(target->GetCount(), 1);
  // The reference makes source and destination the same handle; releasing before taking over would
  // delete the target here.
  REF_HANDLE<RefCountedTracked>& same = c;
  c = std::move(same);  // onto itself: nothing changes
  EXPECT_EQ(target->GetCount(), 1);
  c = REF_HANDLE<RefCountedTracked>();
  EXPECT_EQ(deletions, 2);
}

TEST(RefHandle, AssignReleasesOldTargetAndCloseCallsOnClose) {
  int deletions = 0;
  auto* first = new RefCountedTracked(&deletions);
  auto* second = new RefCountedTracked(&deletions);
  REF_HANDLE<RefCountedTracked> h(first);
  h.Assign(second);
  EXPECT_EQ(deletions, 1);
  // Holds a second count so that the object survives h.Close() and its closed flag can be read.
  REF_HANDLE<RefCountedTracked> keep(second);
  h.Close();
  EXPECT_TRUE(second->closed);
  EXPECT_FALSE(h);
  EXPECT_EQ(second->GetCount(), 1);
}

TEST(RefCounted, CountsChangedFromSeveralThreadsStayExact) {
  int deletions = 0;
  REF_HANDLE<RefCountedTracked> h(new RefCountedTracked(&deletions));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&h] {
      for (int i = 0; i < 10000; ++i) {
        // Each copy adds one count and drops it at the end of the pass, so 40000 pairs across the
        // threads must cancel out and leave h's own 1.
        REF_HANDLE<RefCountedTracked> copy = h;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(h->GetCount(), 1);
  EXPECT_EQ(deletions, 0);
}

TEST(NamedObjectRegistry, FindUnknownCreatesNoEntry) {
  EXPECT_FALSE(NAMED_OBJECT_REGISTRY::Find("registry.unknown"));
  // A lookup that inserted missing names would show here.
  EXPECT_FALSE(NAMED_OBJECT_REGISTRY::HasEntry("registry.unknown"));
}

TEST(NamedObjectRegistry, SecondRegistrationReleasesFirst) {
  int deletions = 0;
  NAMED_OBJECT_REGISTRY::Register("registry.screen", REF_HANDLE<REF_COUNTED>(new RefCountedTracked(&deletions)));
  auto* second = new RefCountedTracked(&deletions);
  NAMED_OBJECT_REGISTRY::Register("registry.screen", REF_HANDLE<REF_COUNTED>(second));
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(NAMED_OBJECT_REGISTRY::Find("registry.screen").Get(), static_cast<REF_COUNTED*>(second));
  EXPECT_EQ(second->GetCount(), 1);  // the registry's own count only
  // Storing an empty handle drops the registry's count, the last one, which deletes the second
  // object.
  NAMED_OBJECT_REGISTRY::Register("registry.screen", REF_HANDLE<REF_COUNTED>());
  EXPECT_EQ(deletions, 2);
  EXPECT_TRUE(NAMED_OBJECT_REGISTRY::HasEntry("registry.screen"));  // the name stays
  EXPECT_FALSE(NAMED_OBJECT_REGISTRY::Find("registry.screen"));
  EXPECT_FALSE(NAMED_OBJECT_REGISTRY::Find("registry.scree"));  // exact names only
}


}  // namespace
