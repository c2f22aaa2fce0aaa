/*
 * Checks the engine's small building blocks (counted allocation, linked lists, hash tables, a
 * fixed-size heap, tree walking and debug output) through their result codes and through the raw
 * fields of lists, tables and heaps. Helpers such as Walk and FreeBlocks follow a structure's
 * links forwards and backwards, so a broken back link fails even where the forward order is right.
 * Several tests read the allocation total first and expect the same number at the end, which makes
 * a lost node or block show up as a difference. List and tree callbacks receive their recording
 * struct through the user argument, while the debug recorders write to globals that their test
 * clears first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/ge_errors.h"
#include "engine/ut_alloc.h"
#include "engine/ut_debug.h"
#include "engine/ut_hash.h"
#include "engine/ut_heap.h"
#include "engine/ut_list.h"
#include "engine/ut_tree.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"

namespace {

int32_t Allocated() {
  int32_t total = 0;
  utGetAllocatedBytes(&total);
  return total;
}

TEST(UtAlloc, BlocksAreZeroedAndCountedUntilFreed) {
  // Later totals are compared with this starting value, since other tests in the same process may
  // have left something counted.
  int32_t start = Allocated();
  void* block = nullptr;
  ASSERT_EQ(utAlloc(100, &block), kGeNoError);
  ASSERT_NE(block, nullptr);
  // Only a lower bound is checked, so the allocator is free to count more than was asked for.
  EXPECT_GE(Allocated() - start, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<unsigned char*>(block)[i], 0);
  // The pattern tells kept bytes from fresh ones: after growing, bytes 0 to 99 must still be 0xab
  // and bytes 100 to 4999 must be 0.
  std::memset(block, 0xab, 100);

  // The block is passed by address because growing may move it, so a pointer into it has to be
  // taken after this call.
  ASSERT_EQ(utRealloc(5000, &block), kGeNoError);
  EXPECT_GE(Allocated() - start, 5000);
  auto* bytes = static_cast<unsigned char*>(block);
  EXPECT_EQ(bytes[99], 0xab);
  // ASSERT stops at the first wrong byte instead of reporting up to 4900 failures.
  for (int i = 100; i < 5000; ++i) ASSERT_EQ(bytes[i], 0) << i;

  ASSERT_EQ(utFree(block), kGeNoError);
  EXPECT_EQ(Allocated(), start);
  EXPECT_EQ(utFree(nullptr), kGeNullPtrParam);
  EXPECT_EQ(utAlloc(4, nullptr), kGeNullPtrParam);
}

TEST(UtAlloc, InitResetsTheTotal) {
  void* block = nullptr;
  utAlloc(10, &block);
  utInitAllocCounters();
  EXPECT_EQ(Allocated(), 0);
  // This block was counted before the reset, so freeing it takes its size off a total that no
  // longer includes it. The second reset puts the total back to 0 for whatever runs next.
  utFree(block);
  utInitAllocCounters();
}

// A list holding the given items in order.
utList* MakeList(std::vector<int>& items) {
  utList* list = nullptr;
  EXPECT_EQ(utCreateList(&list), kGeNoError);
  // The nodes keep the addresses of the vector's elements, so the vector must outlive the list and
  // must not be resized meanwhile.
  for (int& item : items) EXPECT_EQ(utAppendToList(list, &item), kGeNoError);
  return list;
}

// Gathers the items through the iteration calls, then checks them against the raw previous links
// and the stored count. Tests therefore verify the whole list structure just by comparing the
// returned values.
std::vector<int> Walk(utList* list) {
  std::vector<int> seen;
  utListNode* node = nullptr;
  void* item = nullptr;
  utGetFirstInList(list, &node, &item);
  // The end is signalled by a null node and not by a result code, and the item is only meaningful
  // while the node is not null.
  while (node) {
    seen.push_back(*static_cast<int*>(item));
    utGetNextInList(&node, &item);
  }
  // The links backwards must agree with the links forwards.
  std::vector<int> back;
  // Inserting at the front undoes the backward order, so the two vectors can be compared directly.
  for (utListNode* n = list->last; n; n = n->previous) back.insert(back.begin(), *static_cast<int*>(n->item));
  EXPECT_EQ(back, seen);
  EXPECT_EQ(list->count, static_cast<int32_t>(seen.size()));
  return seen;
}

TEST(UtList, AppendPrependRemoveAndPopKeepLinksAndCount) {
  std::vector<int> items = {1, 2, 3};
  utList* list = MakeList(items);
  int zero = 0, four = 4;
  utListNode* node_zero = nullptr;
  ASSERT_EQ(utPrependToList(list, &zero, &node_zero), kGeNoError);
  utListNode* node_four = nullptr;
  ASSERT_EQ(utAppendToList(list, &four, &node_four), kGeNoError);
  EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 3, 4}));

  // Middle, first and last nodes.
  EXPECT_EQ(utRemoveNode(list, list->first->next->next), kGeNoError);
  // The third node, holding 2, is gone, so the nodes of 1 and 3 must now point at each other in
  // both directions.
  EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(utRemoveNode(list, node_zero), kGeNoError);
  EXPECT_EQ(utRemoveNode(list, node_four), kGeNoError);
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 3}));

  void* item = nullptr;
  // Popping takes from the front: 1 comes out before 3.
  EXPECT_EQ(utPopFromList(list, &item), kGeNoError);
  EXPECT_EQ(*static_cast<int*>(item), 1);
  EXPECT_EQ(utPopFromList(list, &item), kGeNoError);
  EXPECT_EQ(*static_cast<int*>(item), 3);
  EXPECT_EQ(list->count, 0);
  // Both ends must be cleared with the last node, or the next append or walk would follow a node
  // that is no longer in the list.
  EXPECT_EQ(list->first, nullptr);
  EXPECT_EQ(list->last, nullptr);
  EXPECT_EQ(utPopFromList(list, &item), kGeEmptyList);

  // An empty list gives a null node and leaves the item alone.
  utListNode* node = reinterpret_cast<utListNode*>(1);
  void* untouched = &zero;
  EXPECT_EQ(utGetFirstInList(list, &node, &untouched), kGeNoError);
  // The node started as a non-null dummy, so null here proves that the call wrote it.
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(untouched, &zero);
  node = nullptr;
  // Asking for the successor of a null node is an error, not a quiet end of list, which is why
  // loops test the node before advancing.
  EXPECT_EQ(utGetNextInList(&node, &untouched), kGeNullPtrParam);
  EXPECT_EQ(utDestroyList(list), kGeNoError);
}

struct WalkRecord {
  std::vector<int> seen;
  // The default -1 matches none of the items used here, so such a walk runs to the end.
  int32_t stopAt = -1;  // the item value whose call answers `answer`
  int32_t answer = 0;
};

// Records the value before choosing the answer, so the item that stops the walk is itself in the
// record: stopping at 20 leaves {10, 20}.
int32_t RecordItem(void* item, intptr_t user) {
  auto* record = reinterpret_cast<WalkRecord*>(user);
  int value = *static_cast<int*>(item);
  record->seen.push_back(value);
  return value == record->stopAt ? record->answer : 0;
}

TEST(UtList, ForEachStopsOnANonZeroAnswerAndCancelMeansSuccess) {
  std::vector<int> items = {10, 20, 30};
  utList* list = MakeList(items);
  struct Case {
    int32_t stopAt, answer, result;
    std::vector<int> seen;
  };
  // The cancel code is turned into success, while other non-zero answers, the suspend code among
  // them, come back unchanged.
  const Case cases[] = {
      {-1, 0, kGeNoError, {10, 20, 30}},
      {20, kGeCancelCallback, kGeNoError, {10, 20}},
      {20, kGeIndexOutOfRange, kGeIndexOutOfRange, {10, 20}},
      {10, kGeSuspendCallback, kGeSuspendCallback, {10}},
  };
  for (const Case& c : cases) {
    WalkRecord record;
    record.stopAt = c.stopAt;
    record.answer = c.answer;
    EXPECT_EQ(utForEachInList(list, RecordItem, reinterpret_cast<intptr_t>(&record)), c.result);
    EXPECT_EQ(record.seen, c.seen);
  }
  utList* empty = nullptr;
  utCreateList(&empty);
  WalkRecord record;
  EXPECT_EQ(utForEachInList(empty, RecordItem, reinterpret_cast<intptr_t>(&record)), kGeNoError);
  EXPECT_TRUE(record.seen.empty());
  utDestroyList(empty);
  utDestroyList(list);
}

TEST(UtList, ArraysCopiesEmptyingAndDestroyingWithItems) {
  int32_t start = Allocated();
  struct Pair {
    int32_t a, b;
  };
  utList* list = nullptr;
  utCreateList(&list);
  for (int32_t i = 0; i < 3; ++i) {
    void* block = nullptr;
    utAlloc(sizeof(Pair), &block);
    *static_cast<Pair*>(block) = {i, i * 10};
    utAppendToList(list, block);
  }
  void* copy = nullptr;
  // Copies the leading bytes of each item into one packed array. With 4 bytes taken from each
  // 8-byte Pair, the result holds the a fields 0, 1, 2 and skips the b fields 0, 10, 20. The
  // caller frees the array.
  ASSERT_EQ(utCopyListItems(list, sizeof(int32_t), &copy), kGeNoError);
  auto* firsts = static_cast<int32_t*>(copy);
  EXPECT_EQ(firsts[0], 0);
  EXPECT_EQ(firsts[1], 1);
  EXPECT_EQ(firsts[2], 2);
  utFree(copy);

  void** pointers = nullptr;
  // This array holds the item pointers themselves, so freeing it leaves the items alone.
  ASSERT_EQ(utGetListItemArray(list, &pointers), kGeNoError);
  EXPECT_EQ(pointers[0], list->first->item);
  EXPECT_EQ(pointers[2], list->last->item);
  utFree(pointers);

  int32_t count = 0;
  EXPECT_EQ(utGetCount(list, &count), kGeNoError);
  EXPECT_EQ(count, 3);

  // Emptying frees only the nodes; the items stay the caller's.
  std::vector<void*> held;
  // The addresses are saved before the nodes go, as nothing else here still refers to the blocks.
  for (utListNode* n = list->first; n; n = n->next) held.push_back(n->item);
  EXPECT_EQ(utEmptyList(list), kGeNoError);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->first, nullptr);
  // An emptied list is still usable; refilling it hands the same blocks to the destroying call
  // below.
  for (void* item : held) utAppendToList(list, item);
  EXPECT_EQ(utDestroyListAndItems(list), kGeNoError);
  // Matches only if the list, its nodes, the three blocks and both arrays have all been given
  // back.
  EXPECT_EQ(Allocated(), start);
}

TEST(UtHash, KeysAreTheirBytesAndOnlyEightCountForTheBucket) {
  int32_t start = Allocated();
  utHashTable* table = nullptr;
  EXPECT_EQ(utCreateHashTable(255, &table), kGeUnimplemented);
  ASSERT_EQ(utCreateHashTable(256, &table), kGeNoError);
  EXPECT_EQ(table->bucketCount, 256);

  int one = 1, two = 2, three = 3;
  // Starts at a value the call does not give here, so a 0 afterwards was really written.
  int32_t found = -1;
  // Nine-byte keys that differ in their ninth byte share a bucket and stay apart.
  ASSERT_EQ(utInsertHash(table, "abcdefgh1", 9, &one, &found), kGeNoError);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(utInsertHash(table, "abcdefgh2", 9, &two, &found), kGeNoError);
  EXPECT_EQ(found, 0);
  // The letters add up to 804, and 804 % 256 is 36. The ninth byte is left out of the sum, so both
  // keys land in bucket 36.
  int bucket = ('a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h') % 256;
  EXPECT_EQ(table->buckets[bucket]->count, 2);
  // Case matters.
  ASSERT_EQ(utInsertHash(table, "ABCDEFGH1", 9, &three, &found), kGeNoError);
  // The capitals add up to 548, which is also 36 modulo 256. This key shares the bucket too, and
  // only the comparison of the bytes keeps it apart.
  EXPECT_EQ(found, 0);

  void* value = nullptr;
  utFindHash(table, "abcdefgh1", 9, &value);
  EXPECT_EQ(value, &one);
  utFindHash(table, "abcdefgh2", 9, &value);
  EXPECT_EQ(value, &two);
  utFindHash(table, "ABCDEFGH1", 9, &value);
  EXPECT_EQ(value, &three);
  // A prefix is another key.
  EXPECT_EQ(utFindHash(table, "abcdefgh", 8, &value), kGeNoError);
  // A missing key is not an error for a lookup: the result is success and the value becomes null.
  // The eight-byte prefix has the same bucket sum, so the key length must take part in the
  // comparison.
  EXPECT_EQ(value, nullptr);

  // Present already: found, and the value stays.
  ASSERT_EQ(utInsertHash(table, "abcdefgh1", 9, &three, &found), kGeNoError);
  EXPECT_EQ(found, 1);
  utFindHash(table, "abcdefgh1", 9, &value);
  EXPECT_EQ(value, &one);

  // Keys with bytes above 127 land in a bucket inside the table.
  const unsigned char high[] = {0xff, 0xfe, 0x80};
  ASSERT_EQ(utInsertHash(table, high, 3, &one, &found), kGeNoError);
  // 255 + 254 + 128 is 637, giving bucket 125. Summed as signed bytes it would be -131, whose
  // remainder is negative and would index before the array.
  EXPECT_EQ(table->buckets[(0xff + 0xfe + 0x80) % 256]->count, 1);

  EXPECT_EQ(utRemoveHash(table, "abcdefgh1", 9), kGeNoError);
  // Removing an absent key does report an error, unlike looking one up.
  EXPECT_EQ(utRemoveHash(table, "abcdefgh1", 9), kGeNotFound);
  utFindHash(table, "abcdefgh1", 9, &value);
  EXPECT_EQ(value, nullptr);
  utFindHash(table, "abcdefgh2", 9, &value);
  EXPECT_EQ(value, &two);
  // The three remaining entries are removed so that the table is empty when it is destroyed.
  utRemoveHash(table, "abcdefgh2", 9);
  utRemoveHash(table, "ABCDEFGH1", 9);
  utRemoveHash(table, high, 3);
  EXPECT_EQ(utDestroyHashTable(table), kGeNoError);
  EXPECT_EQ(Allocated(), start);
}

// The free blocks in free-list order, as (offset, size) pairs, checking both directions.
std::vector<std::pair<uint32_t, uint32_t>> FreeBlocks(utHeap* heap) {
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  // A free block starts with three 32-bit words: its size with bit 0 as the free mark, the offset
  // of the previous free block, and the offset of the next. Offsets count from the heap's start
  // and 0xffffffff ends the list. A free block of 100 bytes thus stores 101 and is reported as
  // 100. The words are copied out with memcpy, which avoids reading them through a cast pointer.
  for (uint8_t* b = heap->firstFree; b;) {
    uint32_t size, next;
    std::memcpy(&size, b, 4);
    EXPECT_EQ(size & 1u, 1u) << "a listed block is marked free";
    blocks.push_back({static_cast<uint32_t>(b - heap->block), size & ~1u});
    std::memcpy(&next, b + 8, 4);
    b = next == 0xffffffffu ? nullptr : heap->block + next;
    // The limit keeps a damaged, circular list from hanging the test.
    if (blocks.size() > 1000) break;
  }
  size_t count = 0;
  for (uint8_t* b = heap->lastFree; b; ++count) {
    uint32_t previous;
    std::memcpy(&previous, b + 4, 4);
    b = previous == 0xffffffffu ? nullptr : heap->block + previous;
    if (count > 1000) break;
  }
  // The backward pass compares only the number of blocks, not their order.
  EXPECT_EQ(count, blocks.size());
  return blocks;
}

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(UtHeap, FirstFitSplitsAndKeepsTheTwelveByteMinimum) {
  utHeap* heap = nullptr;
  ASSERT_EQ(utCreateHeap(100, &heap), kGeNoError);
  EXPECT_EQ(heap->size, 100u);
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{0, 100}}));

  void* a = nullptr;
  ASSERT_EQ(utAllocFromHeap(1, heap, &a), kGeNoError);
  EXPECT_EQ(static_cast<uint8_t*>(a), heap->block + 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 4, 0u);
  // 1 byte plus the 4-byte size word is 5, raised to the minimum of 12, so 88 of the 100 bytes
  // remain. A block needs 12 bytes because, once free, it has to hold its size and two list
  // offsets.
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{12, 88}}));

  void* b = reinterpret_cast<void*>(1);
  // 90 + 4 is 94, rounded up to 96, which exceeds the 88 left. The failure must also overwrite the
  // dummy pointer with null.
  EXPECT_EQ(utAllocFromHeap(90, heap, &b), kGeOutOfMemory);  // 96 needed
  EXPECT_EQ(b, nullptr);

  // 80 bytes need 84 of the 88: the remainder 4 is below 12, so the whole block goes.
  void* c = nullptr;
  ASSERT_EQ(utAllocFromHeap(80, heap, &c), kGeNoError);
  EXPECT_TRUE(FreeBlocks(heap).empty());
  uint32_t size_word;
  std::memcpy(&size_word, static_cast<uint8_t*>(c) - 4, 4);
  // The size word records the full 88 rather than the 84 needed, so freeing later gives back the
  // slack as well. Bit 0 is clear because the block is in use.
  EXPECT_EQ(size_word, 88u);
  // The caller may use every byte it asked for.
  std::memset(c, 0x5a, 80);
  std::memset(a, 0x5a, 1);
  EXPECT_EQ(utDestroyHeap(heap), kGeNoError);
}

TEST(UtHeap, FreeingMergesForwardOnlyAndEndBlocksGoFirst) {
  utHeap* heap = nullptr;
  ASSERT_EQ(utCreateHeap(101, &heap), kGeNoError);  // rounded up to 104
  EXPECT_EQ(heap->size, 104u);
  void *a, *b, *c, *d;
  utAllocFromHeap(8, heap, &a);   // 12 bytes at 0
  utAllocFromHeap(8, heap, &b);   // 12 at 12
  utAllocFromHeap(16, heap, &c);  // 20 at 24
  utAllocFromHeap(8, heap, &d);   // 12 at 44; 48 free at 56
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{56, 48}}));

  // b's successor c is in use: b goes to the back alone.
  EXPECT_EQ(utFreeToHeap(heap, b), kGeNoError);
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{56, 48}, {12, 12}}));
  // c's successor d is in use; its free predecessor b is not merged with it.
  EXPECT_EQ(utFreeToHeap(heap, c), kGeNoError);
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{56, 48}, {12, 12}, {24, 20}}));
  // a merges forward with b and c into one block of 44.
  EXPECT_EQ(utFreeToHeap(heap, a), kGeNoError);
  // The absorbed blocks have to leave the free list too; an entry still at 12 or 24 would overlap
  // the merged 44 bytes.
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{56, 48}, {0, 44}}));
  // d merges with the end block and, reaching the heap's end, goes to the front.
  EXPECT_EQ(utFreeToHeap(heap, d), kGeNoError);
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{44, 60}, {0, 44}}));
  // The next fitting allocation is served from the front block.
  void* e = nullptr;
  ASSERT_EQ(utAllocFromHeap(4, heap, &e), kGeNoError);
  // 4 + 4 bytes are raised to 12 and cut from the block at 44, so the caller's part starts at 48.
  // The block at 0 would fit as well but stands second in the list.
  EXPECT_EQ(static_cast<uint8_t*>(e), heap->block + 48);

  EXPECT_EQ(utResetHeap(heap), kGeNoError);
  // A reset drops every allocation at once, e included, so earlier pointers into the heap must not
  // be used afterwards.
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{0, 104}}));
  utDestroyHeap(heap);
}

TEST(UtHeap, AnEndBlockFreedGoesToTheFrontAheadOfEarlierFreeBlocks) {
  utHeap* heap = nullptr;
  utCreateHeap(48, &heap);
  void *a, *b, *c;
  utAllocFromHeap(8, heap, &a);  // 0..12
  utAllocFromHeap(8, heap, &b);  // 12..24
  utAllocFromHeap(20, heap, &c); // 24..48, the whole rest
  EXPECT_TRUE(FreeBlocks(heap).empty());
  utFreeToHeap(heap, a);
  utFreeToHeap(heap, c);
  // The block at 0 was freed first into an empty list; the one at 24 ends at 48, the heap's end,
  // and so takes the front place.
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{24, 24}, {0, 12}}));
  void* next = nullptr;
  utAllocFromHeap(8, heap, &next);
  EXPECT_EQ(static_cast<uint8_t*>(next), heap->block + 28) << "served from the end block, not the first hole";
  utDestroyHeap(heap);
}

TEST(UtHeap, TinyHeapsHaveNoBlocksAndTheHeapIsCounted) {
  int32_t start = Allocated();
  utHeap* heap = nullptr;
  ASSERT_EQ(utCreateHeap(0, &heap), kGeNoError);
  EXPECT_EQ(heap->size, 0u);
  void* p = nullptr;
  // A heap of size 0 has no free block to search, so even one byte is refused.
  EXPECT_EQ(utAllocFromHeap(1, heap, &p), kGeOutOfMemory);
  utDestroyHeap(heap);
  ASSERT_EQ(utCreateHeap(131072, &heap), kGeNoError);
  EXPECT_GE(Allocated() - start, 131072);
  // With its size word the request is 0xfffffff4, which still fits in 32 bits. The comparison has
  // to be unsigned, since as a signed number it would be negative and seem to fit.
  EXPECT_EQ(utAllocFromHeap(0xfffffff0u, heap, &p), kGeOutOfMemory);
  utDestroyHeap(heap);
  EXPECT_EQ(Allocated(), start);
  EXPECT_EQ(utCreateHeap(10, nullptr), kGeNullPtrParam);
  EXPECT_EQ(utFreeToHeap(nullptr, &p), kGeNullPtrParam);
}

TEST(UtHeap, ManyBlocksRoundTripWithoutLosingSpace) {
  utHeap* heap = nullptr;
  utCreateHeap(4096, &heap);
  std::vector<void*> blocks;
  // Request sizes cycle from 1 to 29 until the heap refuses one, which covers each rounding case:
  // 29 bytes need 33 and take at least 36.
  for (uint32_t i = 0;; ++i) {
    void* p = nullptr;
    if (utAllocFromHeap(1 + i % 29, heap, &p) != kGeNoError) break;
    std::memset(p, static_cast<int>(i), 1 + i % 29);
    uint32_t size_word;
    std::memcpy(&size_word, static_cast<uint8_t*>(p) - 4, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
    EXPECT_EQ(size_word % 4, 0u);
    EXPECT_GE(size_word, 12u);
    EXPECT_GE(size_word, 4 + 1 + i % 29);
    blocks.push_back(p);
  }
  // Guards against the loop ending early. Even if every block took 36 bytes, 113 of them would fit
  // into 4096.
  ASSERT_GT(blocks.size(), 100u);
  // Free in reverse: each freed block merges with everything after it.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) utFreeToHeap(heap, *it);
  // The order matters because merging looks forward only: freed from front to back, each block
  // would find its successor still in use and stay separate.
  EXPECT_EQ(FreeBlocks(heap), (Blocks{{0, 4096}}));
  utDestroyHeap(heap);
}

// A tree: inner node 0 with children 1 (leaf) and 2 (inner, with leaves 3 and 4).
struct TreeFixture {
  // The nodes point at one another inside this array, so a copied fixture would still refer to the
  // original's nodes.
  utTreeNode nodes[5] = {};
  utTree tree = {&nodes[0]};
  TreeFixture() {
    // The third value becomes word2, which the tests use as the node's number; the last two
    // pointers are its children.
    nodes[0] = {0, 0, 0, nullptr, &nodes[1], &nodes[2]};
    nodes[1] = {7, 0, 1, nullptr, nullptr, nullptr};
    nodes[2] = {2, 0, 2, nullptr, &nodes[3], &nodes[4]};
    nodes[3] = {9, 0, 3, nullptr, nullptr, nullptr};
    nodes[4] = {9, 0, 4, &nodes[4], nullptr, nullptr};
  }
};

struct TreeWalk {
  std::vector<int> visited;
  // These are the choices handed to the walk: 1 and 2 pick a child and 0 picks none.
  int32_t first = 1, second = 2;
  intptr_t stopAt = -1;
};

// Gets the walk as a plain pointer while Visit gets it as an integer, because the tree walk
// carries a separate user value for each callback.
int32_t Choose(const utNodeInfo*, int32_t* first, int32_t* second, void* user) {
  auto* walk = static_cast<TreeWalk*>(user);
  *first = walk->first;
  *second = walk->second;
  return 0;
}

int32_t Visit(const utNodeInfo* info, intptr_t user) {
  auto* walk = reinterpret_cast<TreeWalk*>(user);
  walk->visited.push_back(static_cast<int>(info->word2));
  return info->word2 == walk->stopAt ? kGeCancelCallback : 0;
}

TEST(UtTree, WalkOrderFollowsTheChoices) {
  TreeFixture f;
  struct Case {
    int32_t first, second;
    intptr_t stopAt;
    int32_t result;
    std::vector<int> visited;
  };
  // The first chosen child's subtree comes before the node and the second one's after it. With 1
  // and 2, node 0 yields leaf 1, itself, then node 2's subtree as 3, 2, 4. The cancel code is
  // returned unchanged here, unlike in the list walk.
  const Case cases[] = {
      {1, 2, -1, kGeNoError, {1, 0, 3, 2, 4}},  // in order
      {2, 1, -1, kGeNoError, {4, 2, 3, 0, 1}},  // reversed
      {0, 0, -1, kGeNoError, {0}},              // no children
      {1, 1, -1, kGeNoError, {1, 0, 1}},        // the same child twice
      {1, 2, 3, kGeCancelCallback, {1, 0, 3}},  // a visit answer ends the walk as it is
  };
  for (const Case& c : cases) {
    TreeWalk walk;
    walk.first = c.first;
    walk.second = c.second;
    walk.stopAt = c.stopAt;
    EXPECT_EQ(utWalkTree(&f.tree, Visit, Choose, reinterpret_cast<intptr_t>(&walk), &walk), c.result);
    EXPECT_EQ(walk.visited, c.visited);
  }
  utNodeInfo info;
  ASSERT_EQ(utGetNodeInfo(&f.nodes[4], &info), kGeNoError);
  EXPECT_EQ(info.node, &f.nodes[4]);
  EXPECT_EQ(info.kind, 9);
  EXPECT_EQ(info.word2, 4);
  EXPECT_EQ(info.data, &f.nodes[4]);
}

int32_t RefuseChoice(const utNodeInfo*, int32_t*, int32_t*, void*) { return kGeNotFound; }

TEST(UtTree, AChooseFailureEndsTheWalk) {
  TreeFixture f;
  TreeWalk walk;
  EXPECT_EQ(utWalkTree(&f.tree, Visit, RefuseChoice, reinterpret_cast<intptr_t>(&walk), &walk), kGeNotFound);
  // The choice is asked for before the node is visited, so a refusal at the root leaves nothing
  // recorded.
  EXPECT_TRUE(walk.visited.empty());
  utTree empty = {nullptr};
  // A tree without a root succeeds without a visit, so the 0 passed as Visit's user value is never
  // turned into a pointer.
  EXPECT_EQ(utWalkTree(&empty, Visit, Choose, 0, &walk), kGeNoError);
  EXPECT_EQ(utWalkTree(nullptr, Visit, Choose, 0, &walk), kGeNullPtrParam);
}

std::vector<std::string> g_debug_lines;
void RecordDebug(const char* text) { g_debug_lines.push_back(text); }
std::vector<platform::MessageBoxRequest> g_boxes;
void RecordBox(const platform::MessageBoxRequest& request) { g_boxes.push_back(request); }

TEST(UtDebug, OutputsFormatAndCutLongMessagesAt255) {
  g_debug_lines.clear();
  g_boxes.clear();
  auto previous_sink = platform::set_debug_output_sink(RecordDebug);
  auto previous_note = platform::set_message_box_note(RecordBox);

  utDebugPrintf("Setting display mode to %d by %d by %d\n", 640, 480, 16);
  std::string long_text(1000, 'q');
  utDebugPrintf("%s%s", long_text.c_str(), "tail");
  utMessageBox("Could not access DirectDraw.  %s", "You need to have at least DirectX 5 installed.");
  utMessageBox("%s!", long_text.c_str());

  // The earlier hooks are put back before the first ASSERT, which would leave the test on failure
  // and keep the recorders installed.
  platform::set_debug_output_sink(previous_sink);
  platform::set_message_box_note(previous_note);
  ASSERT_EQ(g_debug_lines.size(), 2u);
  EXPECT_EQ(g_debug_lines[0], "Setting display mode to 640 by 480 by 16\n");
  // The formatted text is 1004 characters long, so the cut falls inside the run of q and "tail" is
  // lost.
  EXPECT_EQ(g_debug_lines[1], std::string(255, 'q'));
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "Could not access DirectDraw.  You need to have at least DirectX 5 installed.");
  EXPECT_EQ(g_boxes[0].title, "");
  EXPECT_EQ(g_boxes[0].buttons, platform::MessageBoxButtons::Ok);
  EXPECT_EQ(g_boxes[1].text, std::string(255, 'q'));
}

}  // namespace
