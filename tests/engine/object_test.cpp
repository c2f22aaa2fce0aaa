// Object hierarchies: building, detaching and swapping keep the tree's invariants; world matrices
// are cached per object; bounds, placement, re-orientation and the object-wide setters.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "engine/ae_animation.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_mesh_merge.h"
#include "engine/ge_object.h"
#include "engine/ut_alloc.h"
#include "engine_fixture.h"
#include "mesh_fixtures.h"

namespace engine_test {
namespace {

// Owns the engine objects a test makes through NewObject and destroys them after the test body.
// Meshes that a test detaches, or that an attach call refuses, are no longer reached that way, so
// the tests destroy those themselves.
class ObjectTest : public EngineTest {
 protected:
  void TearDown() override {
    // Each destroy has to succeed. A master that still has instances is refused, and an object
    // destroyed in the test body would go twice, so a test that does either must first put
    // objects_ right.
    for (geObject* o : objects_) EXPECT_EQ(geDestroyObject(o), kGeNoError);
    EngineTest::TearDown();
  }
  geObject* NewObject() {
    geObject* o = nullptr;
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns a pointer.
    EXPECT_EQ(geCreateObject(&o), kGeNoError);
    objects_.push_back(o);
    return o;
  }
  // root with children A (with child A1) and B.
  geObject* Tree() {
    // Depth-first the meshes are root 0, A 1, A1 2 and B 3, four in all. Several tests rely on
    // these indices and on the order of the names.
    geObject* o = NewObject();
    geMesh* root = Named(Triangle(), "root");
    geMesh* a = Named(Triangle(), "A");
    EXPECT_EQ(geAddMeshToObject(o, root), kGeNoError);
    // From here on the meshes join a tree that already belongs to the object, so each append has
    // to renumber and to raise the counts up to the object.
    EXPECT_EQ(geAppendMeshChild(root, a), kGeNoError);
    EXPECT_EQ(geAppendMeshChild(a, Named(Triangle(), "A1")), kGeNoError);
    EXPECT_EQ(geAppendMeshChild(root, Named(Triangle(), "B")), kGeNoError);
    return o;
  }
  // In order of creation. Tests that destroy an object early depend on this: the first one made is
  // at begin(), the latest at the back.
  std::vector<geObject*> objects_;
};

// Checks every invariant of the tree below `top` for `owner`; answers the number of meshes.
int32_t CheckTree(geMesh* top, geObject* owner) {
  // Shared by the whole recursion, so a mesh's index must equal its place in a depth-first walk,
  // parent before children, starting from 0 at the top.
  int32_t counter = 0;
  // A std::function because the lambda calls itself, which it cannot do through an auto variable.
  std::function<int32_t(geMesh*)> visit = [&](geMesh* m) -> int32_t {
    EXPECT_EQ(m->index, counter++);
    EXPECT_EQ(m->object, owner);
    EXPECT_EQ(m->root, top);
    int32_t below = 0, children = 0;
    // Trails one child behind the loop. After the loop it is the last child, or null for a leaf,
    // which is what lastChild must hold.
    geMesh* previous = nullptr;
    for (geMesh* c = m->firstChild; c; c = c->next) {
      EXPECT_EQ(c->parent, m);
      EXPECT_EQ(c->previous, previous);
      previous = c;
      ++children;
      below += visit(c);
    }
    EXPECT_EQ(m->lastChild, previous);
    EXPECT_EQ(m->childCount, children);
    // The count includes the mesh itself: in Tree a leaf has 1, A has 2 and root has 4.
    EXPECT_EQ(m->subtreeCount, below + 1) << "mesh " << m->index;
    return below + 1;
  };
  // The top stands alone, also when it has just been detached: a parent or sibling link left over
  // from its former place fails here.
  EXPECT_EQ(top->parent, nullptr);
  EXPECT_EQ(top->next, nullptr);
  EXPECT_EQ(top->previous, nullptr);
  return visit(top);
}

// An object without meshes has a null root and is handled first, because CheckTree dereferences
// its top. Otherwise the meshes counted by the walk must equal the object's own count.
void CheckObject(geObject* o) {
  if (!o->root) {
    EXPECT_EQ(o->meshCount, 0);
    return;
  }
  EXPECT_EQ(CheckTree(o->root, o), o->meshCount);
}

TEST_F(ObjectTest, SecondTreeTakesTheOldRootAsItsFirstChild) {
  geObject* o = Tree();
  geMesh* old_root = o->root;
  geMesh* top = Named(Triangle(), "top");
  // With T1 already below top, the test can tell whether the old root goes in front of the
  // existing children or behind them.
  ASSERT_EQ(geAppendMeshChild(top, Named(Triangle(), "T1")), kGeNoError);
  ASSERT_EQ(geAddMeshToObject(o, top), kGeNoError);
  EXPECT_EQ(o->root, top);
  EXPECT_EQ(top->firstChild, old_root);
  // Four meshes of Tree plus top and T1.
  EXPECT_EQ(o->meshCount, 6);
  EXPECT_EQ(Names(o), (std::vector<std::string>{"top", "root", "A", "A1", "B", "T1"}));
  CheckObject(o);
}

TEST_F(ObjectTest, DetachingKeepsBothTreesNumbered) {
  geObject* o = Tree();
  // A takes A1 with it, so two of the four meshes leave and B's index falls from 3 to 1.
  geMesh* a = o->root->firstChild;
  ASSERT_EQ(geDetachMesh(a), kGeNoError);
  EXPECT_EQ(Names(o), (std::vector<std::string>{"root", "B"}));
  CheckObject(o);
  // The detached tree is numbered again from 0 and no mesh in it still names the object as its
  // owner.
  EXPECT_EQ(CheckTree(a, nullptr), 2);
  geMesh* b = o->root->firstChild;
  ASSERT_EQ(geDetachMesh(b), kGeNoError);  // a leaf
  CheckObject(o);
  EXPECT_EQ(o->meshCount, 1);
  geMesh* root = o->root;
  // Detaching the root is the case without a parent to unlink from: the object itself must let go
  // of the tree and end up empty.
  ASSERT_EQ(geDetachMesh(root), kGeNoError);
  EXPECT_EQ(o->root, nullptr);
  EXPECT_EQ(o->meshCount, 0);
  EXPECT_EQ(root->object, nullptr);
  // The three trees belong to no object now, so TearDown would not free them.
  geDestroyMesh(b);
  geDestroyMesh(a);
  geDestroyMesh(root);
}

TEST_F(ObjectTest, AttachRefusesMeshesThatAreAlreadyPlaced) {
  geObject* o = Tree();
  geMesh* a = o->root->firstChild;
  geMesh* loose = Triangle();
  geMesh* sibling = Triangle();
  // The mesh to be attached is the second argument. A already hangs below root, so it is refused
  // both as a child and as an object's new root.
  EXPECT_EQ(geAddMeshChild(loose, a), kGeMeshHasParent);
  EXPECT_EQ(geAddMeshToObject(o, a), kGeMeshHasParent);
  ASSERT_EQ(geAppendMeshChild(loose, sibling), kGeNoError);
  // loose has no parent, so the parent test alone would let it through. Attaching it to itself or
  // below its own child would close a loop.
  EXPECT_EQ(geAddMeshChild(loose, loose), kGeMeshIsInHierarchy);
  EXPECT_EQ(geAddMeshChild(sibling, loose), kGeMeshIsInHierarchy);  // its own subtree
  EXPECT_EQ(geAddMeshChild(loose, o->root), kGeMeshIsInHierarchy);  // an object's root
  // A fresh mesh without links, so the refusal can only be due to a, the mesh to insert after. The
  // caller keeps a refused mesh and destroys it.
  geMesh* refused = Triangle();
  EXPECT_EQ(geInsertMeshAfter(loose, a, refused), kGeInternalError);  // a is not loose's child
  geDestroyMesh(refused);
  geMesh* other = Triangle();
  // A mesh without a parent but with a sibling link is malformed and is refused as well. The link
  // is cleared again before the destroy, since sibling really belongs to loose's tree.
  other->next = sibling;
  EXPECT_EQ(geAddMeshChild(o->root, other), kGeInternalError);
  other->next = nullptr;
  geDestroyMesh(other);
  geDestroyMesh(loose);
  // None of the refused calls may have left a half-made link in the object's tree.
  CheckObject(o);
}

TEST_F(ObjectTest, SeededRandomEditsKeepEveryInvariant) {
  // A fixed seed gives the same edits in each run, so the step number in a failure message is
  // enough to find it again.
  std::mt19937 random(24);
  // n must not be 0, which is why the cases below leave early when there is no mesh to choose.
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  geObject* objects[3] = {NewObject(), NewObject(), NewObject()};
  std::vector<geMesh*> loose;  // detached trees
  auto all_meshes = [&]() {
    std::vector<geMesh*> meshes;
    for (geObject* o : objects)
      for (geMesh* m : MeshList(o)) meshes.push_back(m);
    return meshes;
  };
  for (int step = 0; step < 600; ++step) {
    // Gathered anew in each step, because the edit before may have moved meshes into or out of the
    // objects.
    std::vector<geMesh*> meshes = all_meshes();
    switch (pick(5)) {
      case 0:  // a new mesh (or a loose tree) as a new root
      case 1: {
        // A loose tree is taken up again about half the time when there is one, otherwise a new
        // triangle is made.
        geMesh* tree = loose.empty() || pick(2) ? Triangle() : loose.back();
        // Once attached the tree must leave the list, or it would be checked as ownerless and
        // destroyed a second time at the end.
        if (!loose.empty() && tree == loose.back()) loose.pop_back();
        ASSERT_EQ(geAddMeshToObject(objects[pick(3)], tree), kGeNoError);
        break;
      }
      case 2: {  // a child somewhere, in one of the three places
        if (meshes.empty()) break;
        geMesh* parent = meshes[pick(meshes.size())];
        geMesh* child = loose.empty() || pick(2) ? Triangle() : loose.back();
        if (!loose.empty() && child == loose.back()) loose.pop_back();
        // Inserting after the first child needs a child to be there; without one the mesh goes to
        // the front or the back. The parent is in an object and the child is not, so no loop can
        // arise and each call must succeed.
        int32_t r = parent->firstChild && pick(2) ? geInsertMeshAfter(parent, parent->firstChild, child)
                                                  : pick(2) ? geAddMeshChild(parent, child) : geAppendMeshChild(parent, child);
        ASSERT_EQ(r, kGeNoError);
        break;
      }
      case 3: {  // detach
        if (meshes.empty()) break;
        geMesh* m = meshes[pick(meshes.size())];
        // The choice may fall on a root, which empties its object, or on an inner mesh, which
        // takes its subtree along.
        ASSERT_EQ(geDetachMesh(m), kGeNoError);
        loose.push_back(m);
        break;
      }
      case 4: {  // swap, within or between objects
        if (meshes.size() < 2) break;
        geMesh* a = meshes[pick(meshes.size())];
        geMesh* b = meshes[pick(meshes.size())];
        int32_t r = geSwapMeshes(a, b);
        // True when one mesh is an ancestor of the other. Such a swap would hang a tree below
        // itself and must be refused. Different roots rule it out without walking up.
        bool related = a != b && (a->root == b->root) && [&] {
          for (geMesh* m = a->parent; m; m = m->parent)
            if (m == b) return true;
          for (geMesh* m = b->parent; m; m = m->parent)
            if (m == a) return true;
          return false;
        }();
        // a and b may also be the same mesh, which counts as unrelated. kGeUnimplemented is
        // accepted because a swap of subtrees of different sizes gives that answer although it is
        // carried out.
        if (related)
          EXPECT_EQ(r, kGeInternalError);
        else
          EXPECT_TRUE(r == kGeNoError || r == kGeUnimplemented) << r;
        break;
      }
    }
    // All trees are examined after each step, not just the edited ones, so an edit that disturbs
    // another object or a loose tree is caught at once.
    for (geObject* o : objects) CheckObject(o);
    for (geMesh* m : loose) CheckTree(m, nullptr);
    // The EXPECTs in the helpers do not end the test. Stopping here keeps later steps from working
    // on a broken tree and names the first bad one.
    if (HasFailure()) FAIL() << "after step " << step;
  }
  for (geMesh* m : loose) geDestroyMesh(m);
}

TEST_F(ObjectTest, SwappingSubtreesBetweenObjectsMovesOwnersAndCounts) {
  geObject* one = Tree();
  geObject* two = Tree();
  geMesh* a = one->root->firstChild;        // A with A1: two meshes
  geMesh* b = two->root->firstChild->next;  // B: one mesh
  EXPECT_EQ(geSwapMeshes(a, b), kGeUnimplemented);  // done, but of different sizes
  // Four meshes less the two of A and A1 plus B gives 3; the other object has 4 - 1 + 2 = 5.
  EXPECT_EQ(one->meshCount, 3);
  EXPECT_EQ(two->meshCount, 5);
  EXPECT_EQ(Names(one), (std::vector<std::string>{"root", "B", "B"}));
  EXPECT_EQ(Names(two), (std::vector<std::string>{"root", "A", "A1", "A", "A1"}));
  CheckObject(one);
  CheckObject(two);
  // Neighbours swap too.
  geMesh* first = two->root->firstChild;
  // Adjacent siblings point at each other, so a plain exchange of links would make a mesh its own
  // neighbour. Both subtrees have two meshes here, hence the plain success.
  ASSERT_EQ(geSwapMeshes(first, first->next), kGeNoError);
  CheckObject(two);
  geMesh* loose = Triangle();
  EXPECT_EQ(geSwapMeshes(loose, first), kGeMeshNotInHierarchy);
  geDestroyMesh(loose);
}

TEST_F(ObjectTest, SwapEntersMovedMeshesInTheAnimations) {
  geObject* one = Tree();
  geObject* two = Tree();
  aeAnimation animation{};
  aeAnimationDescriptor play{0, 0, 0, 0, 0};
  ASSERT_EQ(aeSetObjectAnimation(&animation, one, &play, 0), kGeNoError);
  // b comes from the object that has no animation. After the swap it stands in A1's place in one,
  // at index 2, so the animation must hold it in slot 2 and have bit 4 of nodeMask set.
  geMesh* b = two->root->firstChild->next;
  geMesh* a1 = one->root->firstChild->firstChild;
  ASSERT_EQ(geSwapMeshes(a1, b), kGeNoError);
  EXPECT_EQ(animation.meshes[b->index], b);
  EXPECT_NE(animation.nodeMask & (1u << b->index), 0u);
  // The animation is a local of this test, so the object playing it must go before the test ends.
  // It was made first, hence the erase at begin(), without which TearDown would destroy it again.
  geDestroyObject(one);
  objects_.erase(objects_.begin());
  utFree(animation.meshes);
}

TEST_F(ObjectTest, WorldMatrixIsComputedOncePerObject) {
  geObject* o = Tree();
  geMesh* a = o->root->firstChild;
  geMesh* a1 = a->firstChild;
  // Row-vector layout: the translation is in elements 12 to 14, here 2 along y.
  const float up2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
  ASSERT_EQ(geSetMeshMatrix(a, up2), kGeNoError);
  const float v[3] = {5, 0, 0};
  ASSERT_EQ(geTranslateObject(o, v, 0), kGeNoError);
  geMatrix* world = nullptr;
  ASSERT_EQ(geGetMeshWorldMatrix(a1, nullptr, &world), kGeNoError);
  // 5 along x comes from the object's placement, 2 along y from A; A1 itself has not been moved.
  ExpectNear3(world->m + 12, {5, 2, 0});
  // worldReference names the frame the cached matrix belongs to. With a null reference that is the
  // object, and A is filled in too because the way to A1 leads through it.
  EXPECT_EQ(a1->worldReference, o);
  EXPECT_EQ(a->worldReference, o);
  // A second request for the same object reuses the cache: a mark left in it survives.
  world->m[12] = 99.0f;
  ASSERT_EQ(geGetMeshWorldMatrix(a1, nullptr, &world), kGeNoError);
  EXPECT_EQ(world->m[12], 99.0f);
  // Moving the parent puts the child out of date; the next request recomputes.
  const float up3[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1};
  ASSERT_EQ(geSetMeshMatrix(a, up3), kGeNoError);
  // The cache is dropped when the parent's matrix is set, before anyone asks for A1 again.
  EXPECT_EQ(a1->worldReference, nullptr);
  ASSERT_EQ(geGetMeshWorldMatrix(a1, nullptr, &world), kGeNoError);
  ExpectNear3(world->m + 12, {5, 3, 0});
  geMatrix* inverse = nullptr;
  ASSERT_EQ(geGetMeshInverseWorldMatrix(a1, nullptr, &inverse), kGeNoError);
  // The inverse of a pure translation is its negative. It has to follow the recomputed matrix, not
  // the one with 2 along y.
  ExpectNear3(inverse->m + 12, {-5, -3, 0});
}

// A part's box in the frame of an ancestor: the poses and local matrices between them carry its
// corners, those of the ancestor, the object's shape and its placement do not. The triangles'
// boxes run from (0, 0, 0) to (1, 1, 0).
TEST_F(ObjectTest, APartsBoxIsCarriedIntoItsAncestorsFrame) {
  geObject* o = Tree();
  geMesh* root = o->root;
  geMesh* a = root->firstChild;
  geMesh* a1 = a->firstChild;
  geMesh* b = a->next;
  const float root_moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
  const float up2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
  const float right1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  const float half_turn[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The distances tell the sources apart: a 100 in x would mean the root's own matrix had leaked
  // into a box, a 5 the object's placement.
  ASSERT_EQ(geSetMeshMatrix(root, root_moved), kGeNoError);
  ASSERT_EQ(geSetMeshMatrix(a, up2), kGeNoError);
  ASSERT_EQ(geSetMeshMatrix(a1, right1), kGeNoError);
  const float placed[3] = {5, 5, 5};
  ASSERT_EQ(geTranslateObject(o, placed, 0), kGeNoError);
  struct Case {
    const char* name;
    geMesh* mesh;
    geMesh* ancestor;
    // Lowest x, y, z first, then the highest.
    std::array<float, 6> box;
  } cases[] = {
      {"the root in its own frame", root, nullptr, {0, 0, 0, 1, 1, 0}},
      {"A1 in the root's", a1, nullptr, {1, 2, 0, 2, 3, 0}},
      {"A1 in A's", a1, a, {1, 0, 0, 2, 1, 0}},
      {"A1 in its own", a1, a1, {0, 0, 0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float box[6];
    // A null ancestor stands for the root's frame. For A1 that adds its own (1, 0, 0) and A's (0,
    // 2, 0); with A as the ancestor only the former counts.
    ASSERT_EQ(geGetMeshWorldBoxCorners(c.mesh, c.ancestor, box), kGeNoError);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], c.box[static_cast<size_t>(k)], 1e-5f) << k;
  }
  // A pose turning A1 half round about z comes before its place: (0, 0)..(1, 1) becomes
  // (-1, -1)..(0, 0), then moved by (1, 0) and (0, 2).
  ASSERT_EQ(geSetMeshPoseMatrix(a1, half_turn), kGeNoError);
  float box[6];
  ASSERT_EQ(geGetMeshWorldBoxCorners(a1, nullptr, box), kGeNoError);
  const float turned[6] = {0, 1, 0, 1, 2, 0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(box[k], turned[k], 1e-5f) << k;
  EXPECT_EQ(geGetMeshWorldBoxCorners(a1, b, box), kGeMeshNotFound) << "B is not above A1";
  EXPECT_EQ(geGetMeshWorldBoxCorners(nullptr, nullptr, box), kGeNullPtrParam);
}

TEST_F(ObjectTest, UniformScaleIsRecognised) {
  struct Case {
    float sx, sy, sz;
    int32_t uniform;
  } cases[] = {{2, 2, 2, 1}, {1, 2, 1, 0}};
  for (const Case& c : cases) {
    geObject* o = NewObject();
    geMesh* mesh = Triangle();
    geAddMeshToObject(o, mesh);
    geMatrix* placement = nullptr;
    geGetObjectMatrix(o, &placement);
    const geVector axis{0, 0, 1};
    // The turn puts values off the diagonal, so the scale has to come from the lengths of the
    // rows. The diagonal alone would give about 1.76 instead of 2 for the first case.
    geRotationMatrixAxisAngle(0.5, &axis, placement);
    const geVector s{c.sx, c.sy, c.sz};
    geScaleMatrixRows(placement, &s);
    geMatrix* world = nullptr;
    ASSERT_EQ(geGetMeshWorldMatrix(mesh, nullptr, &world), kGeNoError);
    EXPECT_EQ(mesh->uniformScale, c.uniform);
    // An uneven scale has no single factor, so the two values are compared for the uniform case
    // alone.
    if (c.uniform) {
      EXPECT_NEAR(mesh->scale, 2.0f, 1e-5f);
      EXPECT_NEAR(mesh->reciprocalScale, 0.5f, 1e-5f);
    }
  }
}

TEST_F(ObjectTest, BoxStartsFromTheBoundsLimit) {
  geObject* o = NewObject();
  float box[6], size, centre[3];
  const float point[3] = {0, 0, 0};
  // Without meshes there is no box, and whatever needs one answers with the null-parameter error.
  EXPECT_EQ(geGetObjectBoundingBox(o, box), kGeNullPtrParam);
  EXPECT_EQ(geGetObjectSize(o, &size), kGeNullPtrParam);
  EXPECT_EQ(geFitObjectToSize(o, point, 1), kGeNullPtrParam);
  EXPECT_EQ(geScaleObject(o, 2), kGeNullPtrParam);
  EXPECT_EQ(geGetObjectCenterAndSize(o, centre, &size), kGeNullPtrParam);
  geAddMeshToObject(o, BuildMesh({{70000, 0, 0, 0, 0}, {70000, 1, 0, 0, 0}, {70000, 0, 1, 0, 0}}, {{{0, 1, 2}}}));
  ASSERT_EQ(geGetObjectBoundingBox(o, box), kGeNoError);
  // The search for the lowest value starts at 65536, and 70000 is not below that, so the start
  // value stays. The highest x is found as usual.
  EXPECT_EQ(box[0], 65536.0f);
  EXPECT_EQ(box[3], 70000.0f);
  EXPECT_EQ(box[1], 0.0f);
  EXPECT_EQ(box[4], 1.0f);
  const float p[3] = {70010, 0.5f, -3};
  float distance[3];
  ASSERT_EQ(geGetBoxDistance(o, p, distance), kGeNoError);
  // One distance per axis, without sign: 70010 lies 10 beyond the upper x, 0.5 is inside the y
  // range and gives 0, -3 lies 3 below the lower z.
  ExpectNear3(distance, {10, 0, 3});
}

TEST_F(ObjectTest, FittingPutsTheBoxCentreAtThePointWithTheSize) {
  geObject* o = NewObject();
  // The box runs from (0, 0, 0) to (4, 2, 1). Its centre is not the origin, so fitting must allow
  // for the offset as well as the scale.
  geAddMeshToObject(o, BuildMesh({{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {0, 2, 0, 0, 0}, {0, 0, 1, 0, 0}}, {{{0, 1, 2}}, {{0, 1, 3}}}));
  const float point[3] = {10, 20, 30};
  ASSERT_EQ(geFitObjectToSize(o, point, 2.0f), kGeNoError);
  float centre[3], size = 0;
  ASSERT_EQ(geGetObjectCenterAndSize(o, centre, &size), kGeNoError);
  ExpectNear3(centre, {10, 20, 30});
  EXPECT_NEAR(size, 2.0f, 1e-5f);
  // This sets the size outright, whatever it was before. geScaleObject below multiplies instead: 6
  // times 0.5 is 3.
  ASSERT_EQ(geScaleObjectToSize(o, 6.0f), kGeNoError);
  ASSERT_EQ(geGetObjectSize(o, &size), kGeNoError);
  EXPECT_NEAR(size, 6.0f, 1e-4f);
  ASSERT_EQ(geScaleObject(o, 0.5f), kGeNoError);
  ASSERT_EQ(geGetObjectSize(o, &size), kGeNoError);
  EXPECT_NEAR(size, 3.0f, 1e-4f);
}

TEST_F(ObjectTest, ReorientationTurnsTheShapeFromTheFileAxesToTheWorlds) {
  geObject* o = NewObject();
  geAddMeshToObject(o, Triangle());
  // Without a world orientation the codes are only recorded.
  ASSERT_EQ(geReorientObject(o, 0, 2, 1), kGeNoError);
  EXPECT_EQ(o->orientationSet, 1);
  // Still the identity: exchanging the second and third row would have put a 0 here.
  EXPECT_EQ(o->shape->m[5], 1.0f);
  geObject* same = NewObject();
  geObject* swapped = NewObject();
  // Has to follow the part above, which needs the world orientation unset.
  ASSERT_EQ(geSetWorldOrientation(0, 1, 2), kGeNoError);
  for (geObject* x : {same, swapped}) {
    float* s = x->shape->m;
    for (int i = 0; i < 16; ++i) s[i] = static_cast<float>(i + 1);  // rows tell themselves apart
  }
  ASSERT_EQ(geReorientObject(same, 0, 1, 2), kGeNoError);
  ASSERT_EQ(geReorientObject(swapped, 0, 2, 1), kGeNoError);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(same->shape->m[i], static_cast<float>(i + 1));
  // Codes 0, 2, 1 against the world's 0, 1, 2 exchange the second and third row, so 9 to 12 come
  // before 5 to 8. The first and last rows stay.
  const float want[16] = {1, 2, 3, 4, 9, 10, 11, 12, 5, 6, 7, 8, 13, 14, 15, 16};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(swapped->shape->m[i], want[i]) << i;
}

TEST_F(ObjectTest, InstancesAreRefusedAndMastersWithInstancesStay) {
  geObject* master = Tree();
  geObject* instance = NewObject();
  // The instance is set up by hand. Both sides must agree, because destroying the instance counts
  // the master's instanceCount back down to 0.
  instance->master = master;
  master->instanceCount = 1;
  int32_t n;
  geMesh* mesh = nullptr;
  geObject* copy = nullptr;
  aeAnimationInstance* animation = nullptr;
  float t[3];
  const std::pair<const char*, std::function<int32_t()>> refused[] = {
      {"num meshes", [&] { return geGetObjectNumMeshes(instance, &n); }},
      {"root", [&] { return geGetObjectRootMesh(instance, &mesh); }},
      {"copy", [&] { return geCopyObject(instance, &copy); }},
      {"add", [&] { return geAddMeshToObject(instance, mesh = Triangle()); }},
      {"find", [&] { return geFindMeshByName(instance, "A", &mesh, 1); }},
      {"for each", [&] { return geForEachMeshInObject(instance, [](geMesh*, intptr_t) { return 0; }, 0); }},
      {"alpha", [&] { return geSetObjectAlpha(instance, 0.5f); }},
      {"texture", [&] { return geReplaceObjectTexture(instance, "a", "b"); }},
      {"animation", [&] { return geGetObjectAnimationInstance(instance, &animation); }},
      {"root translation", [&] { return geExtractRootTranslation(instance, t); }},
  };
  for (const auto& [what, call] : refused) EXPECT_EQ(call(), kGeObjectIsInstance) << what;
  // The refused add left its new triangle with the caller.
  geDestroyMesh(mesh);
  EXPECT_EQ(geDestroyObject(master), kGeObjectStillReferenced);
  // The instance is last in the list and goes through its own destroy call, so it must leave the
  // list. The master stays for TearDown, which can destroy it once the count is 0.
  objects_.pop_back();
  ASSERT_EQ(geDestroyObjectInstance(instance), kGeNoError);
  EXPECT_EQ(master->instanceCount, 0);
}

TEST_F(ObjectTest, FindingByNameFollowsTheExactFlag) {
  geObject* o = Tree();
  geSetMeshName(o->root->firstChild->next, "Head");
  geMesh* found = nullptr;
  EXPECT_EQ(geFindMeshByName(o, "HEAD", &found, 0), kGeNoError);
  EXPECT_EQ(found, o->root->firstChild->next);
  EXPECT_EQ(geFindMeshByName(o, "HEAD", &found, 1), kGeMeshNotFound);
  // A failed search clears the result, so the mesh found earlier does not linger.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(geFindMeshByName(o, "Head", &found, 1), kGeNoError);
}

TEST_F(ObjectTest, WalksStopAtTheFirstResult) {
  geObject* o = Tree();
  std::vector<int32_t> seen;
  auto record = [](geMesh* m, intptr_t user) {
    // The callback is a plain function pointer and cannot capture, so the list travels as an
    // address in the user value.
    auto* list = reinterpret_cast<std::vector<int32_t>*>(user);
    list->push_back(m->index);
    return m->index == 2 ? kGeCancelCallback : 0;
  };
  // The object-wide call takes a cancel for an ordinary end and reports success, while
  // geWalkMeshes below passes the callback's answer on. B, with index 3, is not visited.
  EXPECT_EQ(geForEachMeshInObject(o, record, reinterpret_cast<intptr_t>(&seen)), kGeNoError);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
  seen.clear();
  EXPECT_EQ(geWalkMeshes(o->root, record, reinterpret_cast<intptr_t>(&seen)), kGeCancelCallback);
  int calls = 0;
  // A null start still calls the callback once, with a null mesh, and its 6 comes back as the
  // result.
  EXPECT_EQ(geWalkMeshes(nullptr, [](geMesh* m, intptr_t c) { ++*reinterpret_cast<int*>(c); return m ? 0 : 6; },
                         reinterpret_cast<intptr_t>(&calls)),
            kGeNullPtrParam);
  EXPECT_EQ(calls, 1);
}

TEST_F(ObjectTest, CopyKeepsShapeOrderAndSettings) {
  geObject* o = Tree();
  geSetObjectShadingModel(o, 1);
  int32_t model = 0;
  geGetObjectShadingModel(o, &model);
  // Model 1 reads back as 2, and the copy must carry this stored value.
  EXPECT_EQ(model, 2);
  geScaleObject(o, 3.0f);
  geObject* copy = nullptr;
  ASSERT_EQ(geCopyObject(o, &copy), kGeNoError);
  // geCopyObject made this one, not NewObject, so it is entered by hand to be destroyed in
  // TearDown.
  objects_.push_back(copy);
  EXPECT_EQ(Names(copy), Names(o));
  CheckObject(copy);
  EXPECT_EQ(copy->shadingModel, 2);
  EXPECT_EQ(copy->shape->m[0], 3.0f);
  EXPECT_NE(copy->root, o->root);
}

TEST_F(ObjectTest, RootTranslationLeavesThePoseAndTurnsWithTheModel) {
  geObject* o = NewObject();
  geMesh* root = Triangle();
  geAddMeshToObject(o, root);
  const float quarter_turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // x becomes y
  geSetMeshMatrix(root, quarter_turn);
  geMatrix* pose = nullptr;
  geGetMeshPoseMatrix(root, &pose);
  pose->m[12] = 1.0f;
  float t[3];
  ASSERT_EQ(geExtractRootTranslation(o, t), kGeNoError);
  // The pose's (1, 0, 0) is turned by the root's local matrix into (0, 1, 0).
  ExpectNear3(t, {0, 1, 0});
  EXPECT_EQ(pose->m[12], 0.0f);
}

TEST_F(ObjectTest, AlphaReachesEveryMeshAndMaterial) {
  geObject* o = Tree();
  // Cleared first, so that the 1 at the end can only come from setting alpha.
  o->coloursChanged = 0;
  ASSERT_EQ(geSetObjectAlpha(o, 0.25f), kGeNoError);
  for (geMesh* m : MeshList(o)) {
    EXPECT_EQ(m->alpha, 0.25f);
    EXPECT_EQ(m->materials[0]->alpha, 0.25f);
  }
  EXPECT_EQ(o->coloursChanged, 1);
}

// The object-wide walks call their operation once on an empty tree, and the operation refuses the
// null mesh: an object without meshes answers 6, and alpha leaves the colours-changed flag.
TEST_F(ObjectTest, WalksOverAnEmptyObjectAnswerTheNullMeshRefusal) {
  geObject* o = NewObject();
  o->coloursChanged = 0;
  EXPECT_EQ(geOptimizeObject(o), kGeNullPtrParam);
  EXPECT_EQ(geSetObjectAlpha(o, 0.5f), kGeNullPtrParam);
  EXPECT_EQ(o->coloursChanged, 0);
  EXPECT_EQ(geReplaceObjectTexture(o, "a.bmp", "b.bmp"), kGeNullPtrParam);
}

}  // namespace
}  // namespace engine_test
