/*
 * Checks the kernel's list, hash table, tree, colour conversion and vector types on small cases
 * worked out by hand. The list, hash table and tree are intrusive: the test types derive from the
 * node types and are linked in place, so an object must keep its address while it is chained. The
 * helpers follow the links themselves, which exposes a broken chain even where the container's
 * calls answer correctly. The hash table takes its size from a count that its user must set before
 * inserting. The colour tests compare exact fixed-point results in each direction, then convert
 * there and back with a small tolerance.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared_kernel/color.h"
#include "shared_kernel/hash_table.h"
#include "shared_kernel/ilist.h"
#include "shared_kernel/tree_node.h"
#include "shared_kernel/vector4d.h"

namespace {

struct Named : ILIST_NODE {
  explicit Named(char n) : name(n) {}
  char name;
};

// Collects the letters from front to back. The cast down from ILIST_NODE holds because these tests
// link nothing but Named objects.
std::string Walk(const ILIST& list) {
  std::string out;
  for (ILIST_NODE* n = list.First(); !ILIST::IsEnd(n); n = n->next) out += static_cast<Named*>(n)->name;
  return out;
}

// Follows prev from the last node and stops at the one whose prev is null, which is the list's own
// front end and carries no letter. Comparing both directions catches an insertion that set only
// one of a node's two links.
std::string WalkBackwards(const ILIST& list) {
  std::string out;
  for (ILIST_NODE* n = list.Last(); n->prev; n = n->prev) out += static_cast<Named*>(n)->name;
  return out;
}

TEST(IlistTest, PushAndPopKeepOrder) {
  Named a('A'), b('B'), c('C');
  ILIST list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(ILIST::IsEnd(list.First()));
  list.PushBack(&a);
  list.PushBack(&b);
  list.PushFront(&c);
  // A null node is ignored: the order below is still CAB.
  list.PushFront(nullptr);
  EXPECT_EQ(Walk(list), "CAB");
  EXPECT_EQ(WalkBackwards(list), "BAC");
  EXPECT_EQ(list.PopFront(), &c);
  EXPECT_EQ(list.PopFront(), &a);
  EXPECT_EQ(list.PopFront(), &b);
  EXPECT_EQ(list.PopFront(), nullptr);
  EXPECT_TRUE(list.IsEmpty());
  // Popped nodes are self-linked.
  EXPECT_EQ(c.next, &c);
  EXPECT_EQ(c.prev, &c);
}

TEST(IlistTest, UnlinkAndInsertAroundANode) {
  Named a('A'), b('B'), c('C'), d('D');
  ILIST list;
  list.PushBack(&a);
  list.PushBack(&b);
  // The node already in the list is the one called and the new node is the argument; the list
  // itself is not needed.
  b.InsertBefore(&c);  // A C B
  b.InsertAfter(&d);   // A C B D
  EXPECT_EQ(Walk(list), "ACBD");
  EXPECT_EQ(c.Unlink(), &c);
  EXPECT_FALSE(c.IsLinked());
  EXPECT_EQ(Walk(list), "ABD");
  EXPECT_EQ(d.Unlink(), &d);  // the last node: the list's end follows B again
  EXPECT_EQ(a.Unlink(), &a);  // the first node
  EXPECT_EQ(Walk(list), "B");
  EXPECT_EQ(WalkBackwards(list), "B");
  EXPECT_EQ(b.Unlink(), &b);
  EXPECT_TRUE(list.IsEmpty());
}

// The key is set once, before insertion, because the table picks the bucket from it.
struct Entry : HASH_NODE {
  explicit Entry(uint32_t k) { key = k; }
};

// Looks for the object by address, not by an equal key. Bucket answers null until the first
// insertion, so the table must have had one before this dereferences the result.
bool Holds(const HASH_TABLE& table, const Entry* entry) {
  for (HASH_NODE* n = *table.Bucket(entry->key); n; n = n->next)
    if (n == entry) return true;
  return false;
}

TEST(HashTableTest, GrowsWithTheCountAndKeepsEveryNode) {
  HASH_TABLE table;
  EXPECT_EQ(table.Bucket(5), nullptr);
  std::vector<Entry> entries;
  // The table chains pointers into this vector. All entries are built before the first insertion,
  // so none moves while it is linked.
  entries.reserve(300);
  for (uint32_t i = 0; i < 300; ++i) entries.emplace_back(i * 37 + 11);

  struct Step {
    int count;      // nodes after the insertion
    uint32_t buckets;  // bucket count right after it
  };
  // The count is raised before each insertion; the 5th node in a table of one bucket grows it to 7.
  const Step expected[] = {{1, 1}, {4, 1}, {5, 7}, {28, 7}, {29, 31}, {124, 31}, {125, 127}, {300, 127}};
  // Index of the next expected step; counts between the listed ones are inserted without a size
  // check.
  size_t next = 0;
  for (int i = 0; i < 300; ++i) {
    // Insert does not raise the count itself but sizes the array by it. The steps show growth once
    // the count passes four nodes a bucket: 28 nodes still fit 7 buckets, and the 29th brings 31.
    table.count = i + 1;
    ASSERT_TRUE(table.Insert(&entries[i]));
    if (next < std::size(expected) && expected[next].count == i + 1) {
      EXPECT_EQ(table.GetBucketCount(), expected[next].buckets) << "after node " << i + 1;
      ++next;
    }
  }
  // Proves that every listed step was reached, so none was passed over in silence.
  EXPECT_EQ(next, std::size(expected));
  for (const Entry& e : entries) EXPECT_TRUE(Holds(table, &e)) << e.key;
}

TEST(HashTableTest, ShrinksWhenTheCountFalls) {
  HASH_TABLE table;
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < 40; ++i) entries.emplace_back(i);
  for (int i = 0; i < 40; ++i) {
    table.count = i + 1;
    table.Insert(&entries[i]);
  }
  // The 29th node brought 31 buckets, and 40 is still well below the 124 at which they would be
  // full.
  EXPECT_EQ(table.GetBucketCount(), 31u);
  // The user lowered the count (as after removals): the next insertion shrinks the array and keeps
  // every node that is still chained.
  table.count = 10;  // below half of 31
  Entry extra(99);
  table.Insert(&extra);
  // A count of 10 falls in the range 4 to 15, for which BucketCountFor gives 7.
  EXPECT_EQ(table.GetBucketCount(), 7u);
  EXPECT_TRUE(Holds(table, &extra));
  EXPECT_TRUE(Holds(table, &entries[39]));
}

TEST(HashTableTest, BucketCountTable) {
  // The pairs sit on both sides of each limit: 4, 16, 64, 256 and 1024, each four times the one
  // before. The last pair shows that the size stops growing at 2047.
  const std::pair<int, uint32_t> cases[] = {{0, 1},    {3, 1},      {4, 7},      {15, 7},     {16, 31},
                                            {63, 31},  {64, 127},   {255, 127},  {256, 511},  {1023, 511},
                                            {1024, 2047}, {100000, 2047}};
  for (auto [count, buckets] : cases) EXPECT_EQ(HASH_TABLE::BucketCountFor(count), buckets) << count;
}

// Writes its name to the log when destroyed, so the log holds the order of deletion. The log must
// outlive the tree.
struct Tracked : TREE_NODE {
  Tracked(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  ~Tracked() override { log_->push_back(name_); }
  // Appends at the end of the sibling chain, since the parent points only to its first child.
  // Returning the child lets the caller build the next level under it.
  Tracked* Add(Tracked* child) {
    has_children = true;
    if (!first_child) {
      first_child = child;
    } else {
      TREE_NODE* last = first_child;
      while (last->next_sibling) last = last->next_sibling;
      last->next_sibling = child;
    }
    return child;
  }
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(TreeNodeTest, DeleteTreeDeletesChildrenFirstInSiblingOrder) {
  std::vector<std::string> deleted;
  // The nodes come from new because DeleteTree deletes them; the test must not touch root
  // afterwards.
  auto* root = new Tracked(&deleted, "root");
  Tracked* a = root->Add(new Tracked(&deleted, "a"));
  a->Add(new Tracked(&deleted, "a1"));
  a->Add(new Tracked(&deleted, "a2"));
  root->Add(new Tracked(&deleted, "b"));
  TREE_NODE::DeleteTree(root);
  EXPECT_EQ(deleted, (std::vector<std::string>{"a1", "a2", "a", "b", "root"}));
  // A null tree is accepted and does nothing.
  TREE_NODE::DeleteTree(nullptr);
}

TEST(ColorTest, HsvToRgb) {
  struct Case {
    uint16_t h, s, v;
    uint8_t r, g, b;
  };
  // Hue is a full circle in 16 bits, so green at 21845 and blue at 43690 are one and two thirds of
  // it. Value is the 8-bit level times 256: 65280 / 256 = 255 and 0x8000 / 256 = 128. Half
  // saturation leaves 127.5 in the other channels, which is cut to 127.
  const Case cases[] = {
      {0, 0, 0x8000, 128, 128, 128},     // grey: no saturation
      {12345, 0, 0xFFFF, 255, 255, 255},  // hue does not matter without saturation
      {0, 65535, 65280, 255, 0, 0},       // red
      {21845, 65535, 65280, 0, 255, 0},   // green
      {43690, 65535, 65280, 0, 0, 255},   // blue
      {10923, 65535, 65280, 254, 255, 0},  // yellow, start of sector 1: the fixed point rounds red down
      {0, 32768, 65280, 255, 127, 127},   // half saturated red
  };
  for (const Case& c : cases) {
    uint8_t out[3];
    ColorHSVToRGB(c.h, c.s, c.v, out);
    EXPECT_EQ(out[0], c.r) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(out[1], c.g) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(out[2], c.b) << c.h << "," << c.s << "," << c.v;
  }
}

TEST(ColorTest, RgbToHsv) {
  struct Case {
    uint8_t r, g, b;
    uint16_t h, s, v;
  };
  // Value is the largest channel times 256, so grey 100 gives 25600. Where all channels are equal
  // there is no hue to compute, and both hue and saturation are 0.
  const Case cases[] = {
      {255, 0, 0, 0, 65535, 65280},
      {0, 255, 0, 21845, 65535, 65280},
      {0, 0, 255, 43690, 65535, 65280},
      {0, 0, 0, 0, 0, 0},
      {100, 100, 100, 0, 0, 25600},
      {255, 0, 255, 54612, 65535, 65280},  // magenta: red wins the tie, hue wraps below 65536
      {255, 255, 0, 10922, 65535, 65280},  // yellow: red wins the tie with green
  };
  for (const Case& c : cases) {
    const uint8_t in[3] = {c.r, c.g, c.b};
    // Starting from 1 shows that the zeros expected for black and grey are really written.
    uint16_t h = 1, s = 1, v = 1;
    ColorRGBToHSV(in, &h, &s, &v);
    EXPECT_EQ(h, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(s, c.s) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(v, c.v) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(ColorTest, RoundTripStaysClose) {
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51) {
        const uint8_t in[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        uint16_t h, s, v;
        ColorRGBToHSV(in, &h, &s, &v);
        uint8_t out[3];
        ColorHSVToRGB(h, s, v, out);
        // Steps of 51 give six levels a channel, 216 colours in all. Both conversions round in
        // fixed point, so a channel may come back up to 2 off.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], in[i], 2) << r << "," << g << "," << b << " channel " << i;
      }
}

TEST(Vector4dTest, HoldsFourDoubles) {
  VECTOR4D p(1.5, -2.0, 3.25, 1.0);
  EXPECT_EQ(p.x, 1.5);
  EXPECT_EQ(p.y, -2.0);
  EXPECT_EQ(p.z, 3.25);
  EXPECT_EQ(p.w, 1.0);
  // The size rules out padding or a hidden pointer: the object is just its four doubles.
  EXPECT_EQ(sizeof(VECTOR4D), 4 * sizeof(double));
}

}  // namespace
