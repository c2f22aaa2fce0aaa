/*
 * Tests the object dictionary, which maps an id to one shared, reference-counted object. Each test
 * builds a World, a factory with a few creators and a dictionary drawing on it, and takes objects
 * through FindOrCreate or Find, which return counting references. The dictionary holds no count of
 * its own, so an object and its entry last until the last reference lets go. Many tests therefore
 * compare WATCHED::live with its value at the start to see deletions. The last test runs lookups
 * and releases from three threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "korvan_datatype/object_base.h"
#include "support/log_capture.h"
#include "test_objects.h"

namespace {

using test_objects::WATCHED;
using test_objects::World;

TEST(ObjectDictionary, FindOrCreateTwiceGivesOneObjectWithTwoCounts) {
  World world;
  // live is a static shared by the tests of a process, so only the difference from this starting
  // value means anything.
  const int before = WATCHED::live;
  const KV_OBJECT_ID id(3, 12);
  {
    KV_REFERENCE a = world.dictionary.FindOrCreate(id);
    KV_REFERENCE b = world.dictionary.FindOrCreate(id);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), b.Get());
    // One count each for a and b. The check has to stand before found is taken, which adds a
    // third.
    EXPECT_EQ(a->GetCount(), 2);
    EXPECT_EQ(a->GetId(), id);
    EXPECT_EQ(a->GetDictionary(), &world.dictionary);
    EXPECT_EQ(a->GetState(), KV_OBJECT_BASE::kUnresolved);
    EXPECT_EQ(world.dictionary.Count(), 1u);
    KV_REFERENCE found = world.dictionary.Find(id);
    EXPECT_EQ(found.Get(), a.Get());
    EXPECT_EQ(WATCHED::live, before + 1);
  }
  EXPECT_EQ(WATCHED::live, before);
  EXPECT_EQ(world.dictionary.Count(), 0u);
  // Find never creates: after the last release the id gives an empty reference.
  EXPECT_FALSE(world.dictionary.Find(id));
}

// Covers the three ways to get no object: no creator for the type, a creator that returns null,
// and no factory at all. A failed creation must not leave an entry behind, hence the count of
// zero.
TEST(ObjectDictionary, TypesWithoutACreatorGiveEmptyReferences) {
  World world;
  for (uint16_t type : {OBJECT_TYPE_VIEW, OBJECT_TYPE_VISITOR, OBJECT_TYPE_BEHAVIOR, OBJECT_TYPE_LOCAL,
                        OBJECT_TYPE_INVALID, OBJECT_TYPE_REGION /* its creator makes nothing */}) {
    EXPECT_FALSE(world.dictionary.FindOrCreate(KV_OBJECT_ID(type, 4))) << type;
  }
  EXPECT_EQ(world.dictionary.Count(), 0u);
  OBJECT_DICTIONARY without_factory(nullptr);
  EXPECT_FALSE(without_factory.FindOrCreate(KV_OBJECT_ID(3, 1)));
}

TEST(ObjectDictionary, TagAndTypeArePartOfTheKey) {
  World world;
  KV_REFERENCE plain = world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 50));
  // With number 50 in all three ids, only the words differ: 0x0030 here, 0x0031 with the tag and
  // 0x0020 for the building. A lookup comparing just the number would return the wrong object.
  KV_REFERENCE tagged = world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 50, 1));
  KV_REFERENCE building = world.dictionary.FindOrCreate(KV_OBJECT_ID(2, 50));  // same bucket
  EXPECT_NE(plain.Get(), tagged.Get());
  EXPECT_NE(plain.Get(), building.Get());
  EXPECT_EQ(world.dictionary.Count(), 3u);
  EXPECT_EQ(world.dictionary.Find(KV_OBJECT_ID(2, 50)).Get(), building.Get());
  EXPECT_EQ(world.dictionary.Find(KV_OBJECT_ID(3, 50, 1)).Get(), tagged.Get());
}

TEST(ObjectDictionary, LaterRegistrationOfATypeIsFoundFirst) {
  struct Other : WATCHED {};
  World world;
  // World has already registered CreateWatched for rovers, so the newer creator has to win over an
  // existing one.
  world.factory.Register(OBJECT_TYPE_ROVER, [] { return static_cast<KV_OBJECT_BASE*>(new Other); });
  KV_REFERENCE rover = world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 1));
  EXPECT_NE(dynamic_cast<Other*>(rover.Get()), nullptr);
}

TEST(ObjectDictionary, TableGrowsPastItsBucketCount) {
  World world;
  EXPECT_EQ(world.dictionary.BucketCount(), 193u);
  std::vector<KV_REFERENCE> held;
  // The references are kept in held because a released object would take its entry out and the
  // table would never fill.
  for (uint32_t n = 1; n <= 193; ++n) held.push_back(world.dictionary.FindOrCreate(KV_OBJECT_ID(3, n)));
  EXPECT_EQ(world.dictionary.BucketCount(), 193u);
  // 193 objects in 193 buckets do not grow the table; the 194th does.
  held.push_back(world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 194)));
  EXPECT_EQ(world.dictionary.BucketCount(), 389u);
  // The same rule again: 389 objects still fit 389 buckets, and only the last insertion, number
  // 390, moves the table to 769.
  for (uint32_t n = 195; n <= 390; ++n) held.push_back(world.dictionary.FindOrCreate(KV_OBJECT_ID(3, n)));
  EXPECT_EQ(world.dictionary.BucketCount(), 769u);
  EXPECT_EQ(world.dictionary.Count(), 390u);
  // Growing redistributes the entries, so each id must still lead to the object it had before. Ids
  // start at 1 and the vector at 0, hence n - 1.
  for (uint32_t n = 1; n <= 390; ++n) EXPECT_EQ(world.dictionary.Find(KV_OBJECT_ID(3, n)).Get(), held[n - 1].Get());
}

TEST(ObjectDictionary, RemoveLeavesTheObjectToItsReferences) {
  World world;
  const int before = WATCHED::live;
  const KV_OBJECT_ID id(1, 8);
  KV_REFERENCE old = world.dictionary.FindOrCreate(id);
  world.dictionary.Remove(id);
  EXPECT_EQ(world.dictionary.Count(), 0u);
  EXPECT_FALSE(world.dictionary.Find(id));
  // Remove takes out the entry without touching the count, which is still the one held by old.
  EXPECT_EQ(old->GetCount(), 1);
  // A new object of the same id survives the old one's last release.
  KV_REFERENCE fresh = world.dictionary.FindOrCreate(id);
  EXPECT_NE(fresh.Get(), old.Get());
  // The id now belongs to fresh, so this release must delete old without removing the entry. A
  // removal that went by id alone would lose fresh.
  old.Release();
  EXPECT_EQ(WATCHED::live, before + 1);
  EXPECT_EQ(world.dictionary.Find(id).Get(), fresh.Get());
  EXPECT_EQ(world.dictionary.Count(), 1u);
}

TEST(ObjectDictionary, ReleaseOfANeverReferencedObjectDeletesIt) {
  World world;
  const int before = WATCHED::live;
  KV_OBJECT_BASE* rover;
  {
    KV_REFERENCE reference = world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 3));
    rover = reference.Get();
    world.dictionary.AddRef(rover);  // a count of its own, given back below
  }
  EXPECT_EQ(rover->GetCount(), 1);
  // Takes the count from 1 to 0, which deletes the object and its entry. rover dangles from here
  // on and must not be read.
  world.dictionary.Release(rover);
  EXPECT_EQ(WATCHED::live, before);
  EXPECT_EQ(world.dictionary.Count(), 0u);
  // Both calls accept null and do nothing.
  world.dictionary.Release(nullptr);
  world.dictionary.AddRef(nullptr);
}

TEST(ObjectDictionary, ClearOnAnEmptyDictionaryLogsOneLine) {
  World world;
  test_support::LogCapture log;
  world.dictionary.Clear();
  ASSERT_EQ(log.Count(), 1u);
  EXPECT_NE(log.Lines()[0].find(") : Clearing ALL dictionary contents.\n"), std::string::npos);
}

TEST(ObjectDictionary, ClearLogsEachIdInBucketOrderAndDeletesNothing) {
  World world;
  const int before = WATCHED::live;
  std::vector<KV_REFERENCE> held;
  // Numbers 200 and 7 fall into buckets 7 and 7 of 193; 5 into bucket 5; the later insertion of a
  // bucket is at the front of its chain.
  for (uint32_t n : {7u, 200u, 5u}) held.push_back(world.dictionary.FindOrCreate(KV_OBJECT_ID(3, n)));
  held.push_back(world.dictionary.FindOrCreate(KV_OBJECT_ID(6, 5)));
  test_support::LogCapture log;
  world.dictionary.Clear();
  std::vector<std::string> ids;
  for (const std::string& line : log.Lines()) {
    auto at = line.find(") : ");
    // Skips the four characters of the separator, leaving just the message without its varying
    // prefix.
    ids.push_back(line.substr(at + 4));
  }
  // Bucket 5 comes first, with armor before rover because armor was inserted later. Bucket 7
  // follows, with 200 (193 + 7) before 7 for the same reason.
  EXPECT_EQ(ids, (std::vector<std::string>{"Clearing ALL dictionary contents.\n", "id = ID(armor:5)\n",
                                           "id = ID(rover:5)\n", "id = ID(rover:200)\n", "id = ID(rover:7)\n"}));
  EXPECT_EQ(world.dictionary.Count(), 0u);
  EXPECT_EQ(WATCHED::live, before + 4);
  // The objects live on while referenced; their last release finds no entry and deletes them.
  held.clear();
  EXPECT_EQ(WATCHED::live, before);
}

TEST(ObjectDictionary, ContextIsCarried) {
  World world;
  EXPECT_EQ(world.dictionary.GetContext(), nullptr);
  auto* context = reinterpret_cast<KV_CONTEXT*>(&world);  // only stored and handed back
  world.dictionary.SetContext(context);
  // The context is set before the object is created, and the object reports that of its
  // dictionary.
  KV_REFERENCE rover = world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 1));
  EXPECT_EQ(rover->GetContext(), context);
}

// The main thread creates and releases objects while two other threads find them and let them go:
// every count, lookup and deletion must stay consistent (the sanitizers watch memory).
TEST(ObjectDictionary, ConcurrentLookupsAndReleases) {
  World world;
  const int before = WATCHED::live;
  // Few ids for many rounds, so that the three threads keep meeting on the same objects.
  constexpr uint32_t kIds = 16;
  constexpr int kRounds = 20000;
  std::atomic<bool> done{false};
  // n is a copy for each thread. 1 + n % 16 runs through ids 1 to 16, with one finder starting at
  // id 1 and the other at id 8.
  auto find = [&](uint32_t n) {
    while (!done.load()) {
      KV_REFERENCE reference = world.dictionary.Find(KV_OBJECT_ID(3, 1 + n++ % kIds));
      if (reference) {
        KV_REFERENCE copy = reference;
        EXPECT_EQ(copy->GetId().GetType(), 3);
      }
    }
  };
  std::thread finder(find, 0u), second_finder(find, 7u);
  for (int round = 0; round < kRounds; ++round) {
    // The reference ends with the round, so unless another thread holds the object at that moment
    // it is deleted here and made anew when its id comes round again.
    KV_REFERENCE reference = world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 1 + round % kIds));
    // An ASSERT would return while the threads are still joinable, and their destructors would
    // then terminate the process.
    EXPECT_TRUE(reference);
    if (round % 3 == 0) {
      // Holds two objects at once. The ids are 5 apart modulo 16 and so never the same.
      KV_REFERENCE second = world.dictionary.FindOrCreate(KV_OBJECT_ID(3, 1 + (round + 5) % kIds));
    }
  }
  // Must be set before the joins, or the finders would loop forever. The checks wait for both
  // joins because a finder may hold the last reference to an object.
  done = true;
  finder.join();
  second_finder.join();
  EXPECT_EQ(world.dictionary.Count(), 0u);
  EXPECT_EQ(WATCHED::live, before);
}

}  // namespace
