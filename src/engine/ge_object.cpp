/*
 * Manages mesh trees and the objects that own them: linking, detaching, swapping, copying, placing
 * and measuring. Edits to a tree go through a few internal helpers that keep sibling links,
 * subtree counts, pre-order indices, owners and the object's mesh count in step, and then let the
 * renderers follow. World matrices and object bounds are cached and computed on demand, so
 * whatever changes a matrix or the tree must first clear each mesh's worldReference and the
 * object's boundsValid. An instance has a placement and shape of its own but uses its master's
 * tree, which is why operations on the tree refuse an object that has a master.
 */
#include "engine/ge_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/ae_animation.h"
#include "engine/ge_direct3d.h"
#include "engine/ge_engine.h"
#include "engine/ge_errors.h"
#include "engine/ge_software.h"
#include "engine/ut_alloc.h"
#include "engine/ut_text.h"

namespace {

// Gives every mesh of the subtree its pre-order index, the owner and the root.
void Number(geMesh* mesh, geObject* owner, geMesh* root, int32_t* counter) {
  // The counter is shared by the whole recursion, which gives pre-order numbers: a root with
  // children A and B, where A has one child, yields root 0, A 1, A's child 2, B 3.
  mesh->index = (*counter)++;
  mesh->object = owner;
  mesh->root = root;
  for (geMesh* child = mesh->firstChild; child; child = child->next) Number(child, owner, root, counter);
}

// Climbs to the mesh without a parent, which returns the mesh itself when it is already the top.
// It works on detached trees too, since it does not rely on the stored root field.
geMesh* TopOf(geMesh* mesh) {
  while (mesh->parent) mesh = mesh->parent;
  return mesh;
}

// Starts again from zero for the whole tree, because linking or removing a mesh shifts the index
// of the meshes that follow it in pre-order. `top` must be the top of its tree, as it is also
// written as everyone's root. A null owner marks the tree as belonging to no object.
void Renumber(geMesh* top, geObject* owner) {
  int32_t counter = 0;
  Number(top, owner, top, &counter);
}

// Keeps the subtree count of every ancestor from `mesh` up exact.
void AdjustSubtreeCounts(geMesh* mesh, int32_t delta) {
  // A null mesh makes this a no-op, so callers may pass the parent of a root.
  for (; mesh; mesh = mesh->parent) mesh->subtreeCount += delta;
}

// Strict test: the search starts at the parent, so a mesh does not count as its own ancestor.
bool IsAncestor(const geMesh* ancestor, const geMesh* mesh) {
  for (const geMesh* m = mesh->parent; m; m = m->parent)
    if (m == ancestor) return true;
  return false;
}

// To be called after a change of placement, shape or tree. Both caches have to go together,
// because the bounds are built from the world matrices. An object without a tree has only its
// bounds to drop.
void TreeMoved(geObject* object) {
  if (object->root) geMarkMeshesOutOfDate(object->root);
  object->boundsValid = 0;
}

enum class Place { kFirst, kLast, kAfter };

// Links a parentless, sibling-less mesh under `parent` and brings counts, owner, root and indices
// up to date.
void Link(geMesh* parent, geMesh* child, Place place, geMesh* sibling) {
  // Turning "after the last child" into "last" guarantees that sibling->next is non-null in the
  // kAfter case, which dereferences it, and that lastChild gets updated.
  if (place == Place::kAfter && sibling == parent->lastChild) place = Place::kLast;
  switch (place) {
    case Place::kFirst:
      child->next = parent->firstChild;
      if (parent->firstChild) parent->firstChild->previous = child;
      parent->firstChild = child;
      if (!parent->lastChild) parent->lastChild = child;
      break;
    case Place::kLast:
      child->previous = parent->lastChild;
      if (parent->lastChild) parent->lastChild->next = child;
      parent->lastChild = child;
      if (!parent->firstChild) parent->firstChild = child;
      break;
    case Place::kAfter:
      child->previous = sibling;
      child->next = sibling->next;
      sibling->next->previous = child;
      sibling->next = child;
      break;
  }
  child->parent = parent;
  ++parent->childCount;
  // The child brings its whole subtree: attaching a mesh with subtreeCount 3 adds 3 to the parent
  // and to everything above it, while childCount above grows by one.
  AdjustSubtreeCounts(parent, child->subtreeCount);
  geObject* owner = parent->object;
  if (owner) {
    owner->meshCount += child->subtreeCount;
    owner->boundsValid = 0;
  }
  // The whole tree is numbered again, not just the child, since later meshes move up in pre-order.
  // This is also what gives the child's subtree its new owner and root.
  Renumber(TopOf(parent), owner);
  geMarkMeshesOutOfDate(child);
}

// Brings the renderer parts of the subtree's meshes in line with the object they are in now: a
// renderer holding that object holds them too, and no other renderer does.
int32_t FollowMeshParts(geMesh* subtree) {
  // Runs after the owner fields have been rewritten, because the parts are matched to the object
  // each mesh now belongs to. For a given mesh the software renderer is asked only if the Direct3D
  // one succeeded.
  return geWalkSubtree(subtree, [](geMesh* m) {
    const int32_t result = geDirect3dFollowMesh(m);
    return result != kGeNoError ? result : geSoftwareFollowMesh(m);
  });
}

// The common gate for the three public ways of adding a child. Link itself checks nothing, so
// every precondition it has is enforced here before a pointer changes.
int32_t LinkChecked(geMesh* parent, geMesh* child, Place place, geMesh* sibling) {
  if (!parent || !child) return kGeNullPtrParam;
  if (child->parent) return kGeMeshHasParent;
  // Siblings without a parent would be lost or wrongly carried along, since Link overwrites the
  // sibling pointers of the child.
  if (child->next || child->previous) return kGeInternalError;
  // A mesh cannot go below itself, and an object's root stays its object's.
  if (child == TopOf(parent) || child->object) return kGeMeshIsInHierarchy;
  Link(parent, child, place, sibling);
  return FollowMeshParts(child);
}

// The children of a parent in sibling order, and back.
std::vector<geMesh*> Children(geMesh* parent) {
  // A snapshot of the pointers, so that the links can be rewritten afterwards without disturbing
  // the traversal.
  std::vector<geMesh*> list;
  for (geMesh* c = parent->firstChild; c; c = c->next) list.push_back(c);
  return list;
}

// Rewrites the parent and sibling links from the list alone. childCount and the subtree counts are
// left as they are, so the list must have the old length and the caller must correct subtree
// counts itself.
void Relink(geMesh* parent, const std::vector<geMesh*>& list) {
  parent->firstChild = list.empty() ? nullptr : list.front();
  parent->lastChild = list.empty() ? nullptr : list.back();
  for (size_t i = 0; i < list.size(); ++i) {
    list[i]->parent = parent;
    list[i]->previous = i > 0 ? list[i - 1] : nullptr;
    list[i]->next = i + 1 < list.size() ? list[i + 1] : nullptr;
  }
}

// Hands the subtree's mesh parts to `to` in every renderer slot in which `holder` has a part.
int32_t MoveMeshParts(geMesh* subtree, geObject* holder, geObject* to) {
  // The first error is kept, but the second slot is still handled, so a failure in one renderer
  // does not stop the other from being told.
  int32_t first = kGeNoError;
  for (int slot = 0; slot < 2; ++slot) {
    if (!holder->rendererParts[slot]) continue;
    int32_t result = geWalkSubtree(subtree, [&](geMesh* m) {
      return slot == 0 ? geDirect3dMoveMeshPart(m, to) : geSoftwareMoveMeshPart(m, to);
    });
    if (first == kGeNoError) first = result;
  }
  return first;
}

// The mesh's pre-order index serves as the node number, so this may only run after the tree has
// been renumbered. An object without an animation has nothing to enter.
int32_t EnterAnimationNodes(geObject* object, geMesh* subtree) {
  if (!object->animation) return kGeNoError;
  return geWalkSubtree(subtree, [&](geMesh* m) { return aeSetAnimationNode(object->animation, m->index, m); });
}

// The longest side of the box: for minimum 0, 0, 0 and maximum 2, 5, 3 it is 5. This is what the
// size functions below mean by an object's size.
float LargestExtent(const float* box) {
  return std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
}

void UniformScaleMatrix(float s, geMatrix* m) {
  geSetIdentity(m);
  m->m[0] = m->m[5] = m->m[10] = s;
}

// Copies the descendants of `from` below `to` in the same sibling order. Each copy is appended
// before its own children are copied, so counts, indices and owner are kept up by Link at every
// step.
int32_t CopyChildren(const geMesh* from, geMesh* to) {
  for (const geMesh* child = from->firstChild; child; child = child->next) {
    geMesh* copy = nullptr;
    int32_t result = geCopyMesh(child, &copy);
    if (result != kGeNoError) return result;
    if ((result = geAppendMeshChild(to, copy)) != kGeNoError) {
      geDestroyMesh(copy);
      return result;
    }
    // Nothing is destroyed here on failure: the copy already hangs under `to` and goes when the
    // caller destroys that tree.
    if ((result = CopyChildren(child, copy)) != kGeNoError) return result;
  }
  return kGeNoError;
}

}  // namespace

// Only the matrices and coloursChanged are set here, while other functions test root, name,
// animation and master for null. The block must therefore come zeroed from utAlloc.
int32_t geCreateObject(geObject** out) {
  if (!out) return kGeNullPtrParam;
  void* block = nullptr;
  int32_t result = utAlloc(sizeof(geObject), &block);
  if (result != kGeNoError) return result;
  auto* object = static_cast<geObject*>(block);
  object->coloursChanged = 1;
  if ((result = geCreateMatrix(&object->placement)) != kGeNoError ||
      (result = geCreateMatrix(&object->shape)) != kGeNoError) {
    // The shape is created last, so on failure the placement is the only matrix that can exist.
    if (object->placement) geDestroyMatrix(object->placement);
    utFree(object);
    return result;
  }
  *out = object;
  return kGeNoError;
}

int32_t geDestroyObject(geObject* object) {
  if (!object) return kGeNullPtrParam;
  // Instances reach the tree through their master, so a master has to outlive all of them.
  if (object->instanceCount != 0) return kGeObjectStillReferenced;
  int32_t result;
  // The renderers let go of the object before it goes.
  if (object->rendererParts[0] && (result = geDirect3dRemoveObject(object)) != kGeNoError) return result;
  // A renderer that refuses ends the call early, with the object's own memory and tree still
  // intact. Past this point there is no way back.
  if (object->rendererParts[1] && (result = geSoftwareRemoveObject(object)) != kGeNoError) return result;
  int32_t first = kGeNoError;
  // From here everything is released whatever happens, and the first error is what the caller
  // gets.
  auto keep = [&first](int32_t r) {
    if (first == kGeNoError) first = r;
  };
  if (object->root) keep(geDestroyMesh(object->root));
  keep(geDestroyMatrix(object->placement));
  keep(geDestroyMatrix(object->shape));
  if (object->animation) keep(aeDestroyAnimationInstance(object->animation));
  if (object->name) keep(utFree(object->name));
  keep(utFree(object));
  return first;
}

int32_t geDestroyObjectInstance(geObject* object) {
  if (!object) return kGeNullPtrParam;
  // Read before the destruction, because the object's memory is gone afterwards. The master's
  // count drops only when the instance was really destroyed, as a refused one still refers to it.
  geObject* master = object->master;
  int32_t result = geDestroyObject(object);
  if (result == kGeNoError && master) --master->instanceCount;
  return result;
}

// The copy is independent of the source: meshes, name and matrices are duplicated. The animation
// instance and the renderer parts are not carried over, and an instance cannot be copied because
// it has no tree of its own to duplicate.
int32_t geCopyObject(geObject* source, geObject** out) {
  if (!source || !out) return kGeNullPtrParam;
  if (source->master) return kGeObjectIsInstance;
  geObject* object = nullptr;
  int32_t result = geCreateObject(&object);
  if (result != kGeNoError) return result;
  object->orientationSet = source->orientationSet;
  std::memcpy(object->axes, source->axes, sizeof(object->axes));
  object->visibilityMode = source->visibilityMode;
  object->alwaysVisible = source->alwaysVisible;
  object->cellLink = source->cellLink;
  object->shadingModel = source->shadingModel;
  *object->placement = *source->placement;
  *object->shape = *source->shape;
  if (source->name) {
    if ((result = utCopyText(source->name, std::strlen(source->name), &object->name)) != kGeNoError) goto failed;
  }
  if (source->root) {
    geMesh* root = nullptr;
    if ((result = geCopyMesh(source->root, &root)) != kGeNoError) goto failed;
    if ((result = geAddMeshToObject(object, root)) != kGeNoError) {
      geDestroyMesh(root);
      goto failed;
    }
    // The root is already in the object at this point, so every child appended below it also
    // raises the object's mesh count.
    if ((result = CopyChildren(source->root, root)) != kGeNoError) goto failed;
  }
  *out = object;
  return kGeNoError;
failed:
  geDestroyObject(object);
  return result;
}

// Makes `tree` the object's new root. An existing root is not replaced but pushed down to become
// the first child of the new one, so `tree` must be a detached top without siblings.
int32_t geAddMeshToObject(geObject* object, geMesh* tree) {
  if (!object || !tree) return kGeNullPtrParam;
  if (tree->parent) return kGeMeshHasParent;
  if (object->master) return kGeObjectIsInstance;
  if (tree->next || tree->previous) return kGeInternalError;
  if (tree->object) return kGeMeshIsInHierarchy;  // already some object's root
  geMesh* old_root = object->root;
  if (old_root) {
    // The old root becomes the first child of the new one; counts move with it below.
    old_root->object = nullptr;
    // `tree` has no owner yet, so Link touches no mesh count here. It only adds the old tree to
    // tree->subtreeCount, from which meshCount is then taken: a new root of 1 above an old tree of
    // 4 gives 5.
    Link(tree, old_root, Place::kFirst, nullptr);
  }
  object->meshCount = tree->subtreeCount;
  object->root = tree;
  Renumber(tree, object);
  geMarkMeshesOutOfDate(tree);
  object->boundsValid = 0;
  return FollowMeshParts(tree);
}

int32_t geAddMeshChild(geMesh* parent, geMesh* child) { return LinkChecked(parent, child, Place::kFirst, nullptr); }

int32_t geAppendMeshChild(geMesh* parent, geMesh* child) { return LinkChecked(parent, child, Place::kLast, nullptr); }

int32_t geInsertMeshAfter(geMesh* parent, geMesh* sibling, geMesh* child) {
  if (!parent || !sibling || !child) return kGeNullPtrParam;
  // Link takes the neighbours from the sibling, so it has to be a child of this very parent.
  if (sibling->parent != parent) return kGeInternalError;
  return LinkChecked(parent, child, Place::kAfter, sibling);
}

// Takes a mesh and its subtree out of its parent or object without destroying anything; the caller
// then owns the detached tree. A mesh that is already loose passes through unchanged apart from
// the renderer check.
int32_t geDetachMesh(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  geObject* owner = mesh->object;
  geMesh* parent = mesh->parent;
  if (!parent) {
    if (owner && owner->root == mesh) {
      owner->root = nullptr;
      owner->meshCount = 0;
      owner->boundsValid = 0;
      // Clears the owner throughout the subtree, so that the tree can be added to an object again
      // and the renderers see that it has left.
      Renumber(mesh, nullptr);
      geMarkMeshesOutOfDate(mesh);
    }
    return FollowMeshParts(mesh);
  }
  // The ends of the parent's list are moved while the mesh's own sibling pointers still hold; they
  // are cleared only after the neighbours have been joined.
  if (parent->firstChild == mesh) parent->firstChild = mesh->next;
  if (parent->lastChild == mesh) parent->lastChild = mesh->previous;
  if (mesh->previous) mesh->previous->next = mesh->next;
  if (mesh->next) mesh->next->previous = mesh->previous;
  --parent->childCount;
  AdjustSubtreeCounts(parent, -mesh->subtreeCount);
  mesh->parent = mesh->next = mesh->previous = nullptr;
  Renumber(mesh, nullptr);
  geMarkMeshesOutOfDate(mesh);
  if (owner) {
    owner->meshCount -= mesh->subtreeCount;
    owner->boundsValid = 0;
  }
  // What stays behind is numbered again to close the gap the subtree left in the pre-order
  // indices.
  Renumber(TopOf(parent), owner);
  return FollowMeshParts(mesh);
}

// Exchanges the places of two meshes together with their subtrees, within one object or between
// two. Both must belong to an object, and neither may lie inside the other.
int32_t geSwapMeshes(geMesh* a, geMesh* b) {
  if (!a || !b) return kGeNullPtrParam;
  geObject* oa = a->object;
  geObject* ob = b->object;
  if (!oa || !ob) return kGeMeshNotInHierarchy;
  if (a == b) return kGeNoError;
  // A mesh cannot take the place of a mesh of its own subtree.
  if (IsAncestor(a, b) || IsAncestor(b, a)) return kGeInternalError;
  const int32_t sa = a->subtreeCount, sb = b->subtreeCount;
  geMesh* pa = a->parent;
  geMesh* pb = b->parent;
  // Both places are taken by position in their sibling lists, so neighbours swap cleanly too.
  if (pa && pa == pb) {
    std::vector<geMesh*> list = Children(pa);
    // One pass handles both names at once. Replacing a by b and then b by a would leave a in both
    // places.
    for (geMesh*& m : list) m = m == a ? b : m == b ? a : m;
    Relink(pa, list);
  } else {
    // Both lists are taken before either is relinked, because Relink rewrites the sibling pointers
    // of the very meshes that the other list runs through.
    std::vector<geMesh*> la, lb;
    if (pa) {
      la = Children(pa);
      std::replace(la.begin(), la.end(), a, b);
    }
    if (pb) {
      lb = Children(pb);
      std::replace(lb.begin(), lb.end(), b, a);
    }
    if (pa) {
      Relink(pa, la);
    } else {
      // A mesh without a parent was its object's root, so its replacement becomes the root and
      // must lose the links of its former place.
      oa->root = b;
      b->parent = b->next = b->previous = nullptr;
    }
    if (pb) {
      Relink(pb, lb);
    } else {
      ob->root = a;
      a->parent = a->next = a->previous = nullptr;
    }
    // With sa 3 and sb 5, a's old ancestors gain 2 and b's lose 2. An ancestor common to both gets
    // both changes and ends up unchanged.
    AdjustSubtreeCounts(pa, sb - sa);
    AdjustSubtreeCounts(pb, sa - sb);
  }
  if (oa != ob) {
    oa->meshCount += sb - sa;
    ob->meshCount += sa - sb;
  }
  Renumber(oa->root, oa);
  if (ob != oa) Renumber(ob->root, ob);
  TreeMoved(oa);
  TreeMoved(ob);
  int32_t result = kGeNoError;
  if (oa != ob) {
    // The renderers that hold a part of a's old object move their mesh parts along.
    result = MoveMeshParts(a, oa, ob);
    int32_t other = MoveMeshParts(b, oa, oa);
    if (result == kGeNoError) result = other;
    // A part no renderer of the new object could take goes, and one it lacks is made.
    if (result == kGeNoError) result = FollowMeshParts(a);
    if (result == kGeNoError) result = FollowMeshParts(b);
  }
  if (result != kGeNoError) return result;
  if (sa != sb) return kGeUnimplemented;
  if ((result = EnterAnimationNodes(b->object, b)) != kGeNoError) return result;
  return EnterAnimationNodes(a->object, a);
}

int32_t geGetObjectNumMeshes(geObject* object, int32_t* out) {
  if (!object || !out) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  *out = object->meshCount;
  return kGeNoError;
}

int32_t geGetObjectRootMesh(geObject* object, geMesh** out) {
  if (!object || !out) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  *out = object->root;
  return kGeNoError;
}

int32_t geGetMeshFirstChild(geMesh* mesh, geMesh** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  *out = mesh->firstChild;
  return kGeNoError;
}

int32_t geGetMeshNextSibling(geMesh* mesh, geMesh** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  *out = mesh->next;
  return kGeNoError;
}

int32_t geWalkMeshes(geMesh* start, geMeshCallback callback, intptr_t user) {
  if (!callback) return kGeNullPtrParam;
  // A null start still calls the callback once, with a null mesh, so callbacks must be ready for
  // it.
  if (!start) return callback(nullptr, user);
  return geWalkSubtree(start, [&](geMesh* m) { return callback(m, user); });
}

int32_t geForEachMeshInObject(geObject* object, geMeshCallback callback, intptr_t user) {
  if (!object || !callback) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  int32_t result = geWalkMeshes(object->root, callback, user);
  // kGeCancelCallback is how a callback ends the walk early by choice, so it is reported as
  // success.
  return result == kGeCancelCallback ? kGeNoError : result;
}

// `out` must have room for meshCount pointers. An empty object succeeds without writing anything.
int32_t geGetObjectMeshList(geObject* object, geMesh** out) {
  if (!object || !out) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  if (!object->root) return kGeNoError;
  int32_t n = 0;
  return geWalkSubtree(object->root, [&](geMesh* m) {
    // Guards the caller's array should the stored count and the tree ever disagree.
    if (n >= object->meshCount) return kGeInternalError;
    out[n++] = m;
    return kGeNoError;
  });
}

int32_t geFindMeshByName(geObject* object, const char* name, geMesh** out, int32_t exact) {
  if (!object || !name || !out) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  *out = nullptr;
  if (!object->root) return kGeMeshNotFound;
  // The walk's own result is ignored because a hit ends it with the cancel code; whether something
  // was found is read from *out. Meshes without a name never match.
  geWalkSubtree(object->root, [&](geMesh* m) {
    if (!m->name) return kGeNoError;
    bool match = exact ? std::strcmp(m->name, name) == 0 : utEqualIgnoringCase(m->name, name);
    if (!match) return kGeNoError;
    *out = m;
    return kGeCancelCallback;
  });
  return *out ? kGeNoError : kGeMeshNotFound;
}

int32_t geGetObjectMatrix(geObject* object, geMatrix** out) {
  if (!object || !out) return kGeNullPtrParam;
  *out = object->placement;
  // The caches are cleared at the time of the call only. A caller that keeps the pointer and
  // writes through it after the bounds or matrices were used again has to fetch it anew.
  TreeMoved(object);  // the caller may change it through the pointer
  return kGeNoError;
}

int32_t geTranslateObject(geObject* object, const float* v, int32_t mode) {
  if (!object || !v) return kGeNullPtrParam;
  geVector t{v[0], v[1], v[2]};
  int32_t result = geTranslateMatrix(object->placement, &t, mode);
  TreeMoved(object);
  return result;
}

int32_t geGetObjectPosition(geObject* object, float* out) {
  if (!object || !out) return kGeNullPtrParam;
  // Points are row vectors here, so the translation sits in elements 12 to 14.
  std::memcpy(out, object->placement->m + 12, 3 * sizeof(float));
  return kGeNoError;
}

int32_t geScaleObject(geObject* object, float s) {
  if (!object || !object->root) return kGeNullPtrParam;
  geMatrix scale;
  UniformScaleMatrix(s, &scale);
  // The scale is applied after the shape, so the translation within the shape is scaled along with
  // the meshes.
  geMultiplyMatrices(object->shape, &scale, object->shape);
  TreeMoved(object);
  return kGeNoError;
}

int32_t geGetObjectSize(geObject* object, float* out) {
  if (!object || !out || !object->root) return kGeNullPtrParam;
  float box[6];
  int32_t result = geGetObjectBoundingBox(object, box);
  if (result != kGeNoError) return result;
  *out = LargestExtent(box);
  return kGeNoError;
}

int32_t geScaleObjectToSize(geObject* object, float size) {
  float current = 0.0f;
  int32_t result = geGetObjectSize(object, &current);
  if (result != kGeNoError) return result;
  // A flat point of an object has no size to scale from.
  if (!(current > 0.0f)) return kGeZeroVector;
  geMatrix scale;
  // A current size of 8 and a wanted size of 2 give a factor of 0.25.
  UniformScaleMatrix(size / current, &scale);
  // The scale goes in front of the shape, unlike in geScaleObject, so the shape's own translation
  // keeps its length.
  geMultiplyMatrices(&scale, object->shape, object->shape);
  TreeMoved(object);
  return kGeNoError;
}

int32_t geFitObjectToSize(geObject* object, const float* point, float size) {
  if (!object || !point || !object->root) return kGeNullPtrParam;
  float box[6];
  int32_t result = geGetObjectBoundingBox(object, box);
  if (result != kGeNoError) return result;
  float e = LargestExtent(box);
  if (!(e > 0.0f)) return kGeZeroVector;
  float s = size / e;
  geMatrix m;
  UniformScaleMatrix(s, &m);
  // Scaling moves the box centre to s times itself, and this offset brings it to the point. With
  // an identity placement, x from 2 to 6 as the longest side, size 2 and point 10: s is 0.5, the
  // offset is 10 - 0.5 * 8 * 0.5 = 8, and the centre 4 lands on 4 * 0.5 + 8 = 10.
  for (int k = 0; k < 3; ++k) m.m[12 + k] = point[k] - s * (box[k] + box[3 + k]) * 0.5f;
  geMultiplyMatrices(object->shape, &m, object->shape);
  TreeMoved(object);
  return kGeNoError;
}

int32_t geGetObjectCenterAndSize(geObject* object, float* centre, float* size) {
  if (!object || !centre || !size) return kGeNullPtrParam;
  float box[6];
  int32_t result = geGetObjectBoundingBox(object, box);
  if (result != kGeNoError) return result;
  for (int k = 0; k < 3; ++k) centre[k] = (box[k] + box[3 + k]) * 0.5f;
  *size = LargestExtent(box);
  return kGeNoError;
}

// Returns the cached world box, rebuilding it from the meshes' boxes when it is out of date. An
// instance walks its master's tree but passes itself as the placement, so the box is its own and
// is stored in its own record.
int32_t geGetObjectBoundingBox(geObject* object, float* box) {
  if (!object || !box) return kGeNullPtrParam;
  if (!object->boundsValid) {
    geObject* tree = object;
    if (object->master) {
      if (object->master->master) return kGeObjectIsInstance;
      tree = object->master;
    }
    if (!tree->root) return kGeNullPtrParam;
    float limit = 0.0f;
    geGetBoundsLimit(&limit);
    // Starts inside out, with the minimum at the upper limit and the maximum at the lower, so that
    // the first mesh box replaces both.
    float b[6] = {limit, limit, limit, -limit, -limit, -limit};
    int32_t result = geWalkSubtree(tree->root, [&](geMesh* m) {
      float mb[6];
      int32_t r = geGetMeshWorldBoundingBox(m, object, mb);
      if (r != kGeNoError) return r;
      for (int k = 0; k < 3; ++k) {
        b[k] = std::min(b[k], mb[k]);
        b[3 + k] = std::max(b[3 + k], mb[3 + k]);
      }
      return kGeNoError;
    });
    // A failed walk leaves the stored box and its flag untouched, so the next call tries again.
    if (result != kGeNoError) return result;
    std::memcpy(object->box, b, sizeof(b));
    object->boundsValid = 1;
  }
  std::memcpy(box, object->box, sizeof(object->box));
  return kGeNoError;
}

int32_t geGetBoxDistance(geObject* object, const float* p, float* out) {
  if (!object || !p || !out) return kGeNullPtrParam;
  float box[6];
  int32_t result = geGetObjectBoundingBox(object, box);
  if (result != kGeNoError) return result;
  // One distance per axis, zero where the point lies within the box's span. For a span of 2 to 6,
  // a point at 1 gives 1, at 4 gives 0 and at 9 gives 3.
  for (int k = 0; k < 3; ++k) out[k] = p[k] < box[k] ? box[k] - p[k] : p[k] > box[3 + k] ? p[k] - box[3 + k] : 0.0f;
  return kGeNoError;
}

// Has to cover the whole subtree: a mesh whose reference still matches is taken as current without
// a look at its parents, so a child left marked valid would keep its old place.
int32_t geMarkMeshesOutOfDate(geMesh* mesh) {
  if (!mesh) return kGeNullPtrParam;
  return geWalkSubtree(mesh, [](geMesh* m) {
    m->worldReference = nullptr;
    return kGeNoError;
  });
}

namespace {

// After a caller may have changed one of the mesh's own matrices.
void MeshMoved(geMesh* mesh) {
  geMarkMeshesOutOfDate(mesh);
  if (mesh->object) mesh->object->boundsValid = 0;
}

}  // namespace

int32_t geSetMeshMatrix(geMesh* mesh, const float* m) {
  if (!mesh || !m) return kGeNullPtrParam;
  std::memcpy(mesh->local->m, m, sizeof(mesh->local->m));
  MeshMoved(mesh);
  return kGeNoError;
}

int32_t geGetMeshMatrix(geMesh* mesh, geMatrix** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  *out = mesh->local;
  // The matrix is handed out for writing, so it counts as changed even if the caller only reads
  // it.
  MeshMoved(mesh);
  return kGeNoError;
}

int32_t geSetMeshPoseMatrix(geMesh* mesh, const float* m) {
  if (!mesh || !m) return kGeNullPtrParam;
  std::memcpy(mesh->pose->m, m, sizeof(mesh->pose->m));
  MeshMoved(mesh);
  return kGeNoError;
}

int32_t geGetMeshPoseMatrix(geMesh* mesh, geMatrix** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  *out = mesh->pose;
  MeshMoved(mesh);
  return kGeNoError;
}

// Computes world and inverse world for the given placement, or for the mesh's own object when none
// is given. The chain is pose, local, each parent in turn, then the object's shape and placement.
int32_t geUpdateMeshWorldMatrix(geMesh* mesh, geObject* placement) {
  if (!mesh) return kGeNullPtrParam;
  geObject* o = placement ? placement : mesh->object;
  // Only one result is kept per mesh, tagged with the object it was made for. Asking for different
  // instances in turn therefore recomputes each time, and a tree without any object is never
  // treated as cached.
  if (o && mesh->worldReference == o) return kGeNoError;
  geMultiplyMatrices(mesh->pose, mesh->local, mesh->world);
  if (mesh->parent) {
    // The parent is brought up to date for the same object first, since its stored matrix may have
    // been made for another instance.
    int32_t result = geUpdateMeshWorldMatrix(mesh->parent, o);
    if (result != kGeNoError) return result;
    geMultiplyMatrices(mesh->world, mesh->parent->world, mesh->world);
  } else if (o) {
    // Only the top of the tree applies shape and placement; the meshes below receive them through
    // their parent's world matrix.
    geMultiplyMatrices(mesh->world, o->shape, mesh->world);
    geMultiplyMatrices(mesh->world, o->placement, mesh->world);
  }
  geInvertAffineMatrix(mesh->world, mesh->inverseWorld);
  float scale = 0.0f;
  if (geGetMatrixUniformScale(mesh->world, &scale) == kGeNoError) {
    mesh->uniformScale = 1;
    mesh->scale = scale;
    mesh->reciprocalScale = 1.0f / scale;
  } else {
    // scale and reciprocalScale keep their former values here, so they may be read only while
    // uniformScale is 1.
    mesh->uniformScale = 0;
  }
  mesh->worldReference = o;
  return kGeNoError;
}

// The result points at the mesh's own cached matrix, which a later update for another placement
// overwrites. geCopyMeshWorldMatrix is the one to use for values that must last.
int32_t geGetMeshWorldMatrix(geMesh* mesh, geObject* placement, geMatrix** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  int32_t result = geUpdateMeshWorldMatrix(mesh, placement);
  if (result != kGeNoError) return result;
  *out = mesh->world;
  return kGeNoError;
}

int32_t geCopyMeshWorldMatrix(geMesh* mesh, geObject* placement, float* out) {
  if (!mesh || !out) return kGeNullPtrParam;
  int32_t result = geUpdateMeshWorldMatrix(mesh, placement);
  if (result != kGeNoError) return result;
  std::memcpy(out, mesh->world->m, sizeof(mesh->world->m));
  return kGeNoError;
}

int32_t geGetMeshInverseWorldMatrix(geMesh* mesh, geObject* placement, geMatrix** out) {
  if (!mesh || !out) return kGeNullPtrParam;
  int32_t result = geUpdateMeshWorldMatrix(mesh, placement);
  if (result != kGeNoError) return result;
  *out = mesh->inverseWorld;
  return kGeNoError;
}

namespace {

// The axis-aligned box around the eight corners of `box` (minimum x, y, z, maximum x, y, z)
// transformed by `m`.
void BoxAroundCorners(const float* box, const geMatrix* m, float* out) {
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of the corner number choose minimum or maximum per axis: corner 5, binary
    // 101, takes maximum x, minimum y and maximum z. Since `out` is written while `box` is still
    // being read, the two must not overlap.
    const geVector p{box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1], box[corner & 4 ? 5 : 2]};
    geVector w;
    geTransformPoint(m, &p, &w);
    const float q[3] = {w.x, w.y, w.z};
    for (int k = 0; k < 3; ++k) {
      // The first corner fills both ends of the box, so `out` needs no starting values.
      if (corner == 0 || q[k] < out[k]) out[k] = q[k];
      if (corner == 0 || q[k] > out[3 + k]) out[3 + k] = q[k];
    }
  }
}

}  // namespace

int32_t geGetMeshWorldBoundingBox(geMesh* mesh, geObject* placement, float* box) {
  if (!mesh || !box) return kGeNullPtrParam;
  int32_t result = geUpdateMeshWorldMatrix(mesh, placement);
  if (result != kGeNoError) return result;
  BoxAroundCorners(mesh->box, mesh->world, box);
  return kGeNoError;
}

// Gives the mesh's box in the frame of an ancestor, without the object's shape and placement.
// `corners` receives six floats, minimum then maximum; a null ancestor stands for the top of the
// tree.
int32_t geGetMeshWorldBoxCorners(geMesh* mesh, geMesh* ancestor, float* corners) {
  if (!mesh || !corners) return kGeNullPtrParam;
  if (!ancestor) {
    ancestor = mesh;
    while (ancestor->parent) ancestor = ancestor->parent;
  }
  geMatrix into;
  geSetIdentity(&into);
  // Stops before the ancestor, whose own pose and local matrix are left out. When the ancestor is
  // the mesh itself, the matrix stays the identity and the box comes back unchanged.
  for (geMesh* at = mesh; at != ancestor; at = at->parent) {
    // Running past the top means the given mesh is not an ancestor.
    if (!at) return kGeMeshNotFound;
    geMatrix step;
    geMultiplyMatrices(at->pose, at->local, &step);
    geMultiplyMatrices(&into, &step, &into);
  }
  BoxAroundCorners(mesh->box, &into, corners);
  return kGeNoError;
}

int32_t geRotateVector(const float* m, const float* v, float* out) {
  if (!m || !v || !out) return kGeNullPtrParam;
  // The sum goes to a local array first so that `v` and `out` may be the same, which
  // geExtractRootTranslation uses.
  float r[3];
  for (int c = 0; c < 3; ++c) r[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c];
  std::memcpy(out, r, sizeof(r));
  return kGeNoError;
}

// Takes the movement out of the root's pose and returns it, turned by the root's local matrix and
// the object's shape but not by the placement. The pose keeps its rotation, and a second call
// without a new pose yields zero.
int32_t geExtractRootTranslation(geObject* object, float* out) {
  if (!object || !out) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  geMesh* root = object->root;
  if (!root) return kGeNullPtrParam;
  float t[3] = {root->pose->m[12], root->pose->m[13], root->pose->m[14]};
  root->pose->m[12] = root->pose->m[13] = root->pose->m[14] = 0.0f;
  MeshMoved(root);
  geRotateVector(root->local->m, t, t);
  return geRotateVector(object->shape->m, t, out);
}

int32_t geReorientObject(geObject* object, int32_t x, int32_t y, int32_t z) {
  if (!object) return kGeNullPtrParam;
  // The former state is saved before the new codes overwrite it, as it decides below what the
  // shape is turned towards.
  const int32_t had = object->orientationSet;
  const int32_t before[3] = {object->axes[0], object->axes[1], object->axes[2]};
  object->axes[0] = x;
  object->axes[1] = y;
  object->axes[2] = z;
  object->orientationSet = 1;
  int32_t world[3];
  // Without a world orientation the codes are only recorded, and the shape stays as it is.
  if (geGetWorldOrientation(&world[0], &world[1], &world[2]) != kGeNoError) return kGeNoError;
  // Turned once already: the codes recorded then are the frame the shape is in now.
  const int32_t* target = had ? before : world;
  geMatrix from, to, t;
  geSetIdentity(&from);
  geSetIdentity(&to);
  geAxisOrderMatrix(x, y, z, &from);
  geAxisOrderMatrix(target[0], target[1], target[2], &to);
  // Transposing stands in for inverting, which holds for a matrix that only reorders or flips
  // axes. When the given codes equal the target, the two matrices cancel and the shape does not
  // change.
  geTransposeMatrix(&from, &from);
  geMultiplyMatrices(&from, &to, &t);
  geMultiplyMatrices(&t, object->shape, object->shape);
  TreeMoved(object);
  return kGeNoError;
}

int32_t geSetObjectShadingModel(geObject* object, int32_t model) {
  if (!object) return kGeNullPtrParam;
  // Model 1 is stored as 2, so the getter returns 2 after a call with 1.
  object->shadingModel = model == 1 ? 2 : model;
  object->coloursChanged = 1;
  return kGeNoError;
}

int32_t geGetObjectShadingModel(geObject* object, int32_t* out) {
  if (!object || !out) return kGeNullPtrParam;
  *out = object->shadingModel;
  return kGeNoError;
}

int32_t geSetObjectAlpha(geObject* object, float alpha) {
  if (!object) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  // The walk calls the operation once on an empty tree, which refuses the null mesh.
  if (!object->root) return kGeNullPtrParam;
  int32_t result = geWalkSubtree(object->root, [alpha](geMesh* m) { return geSetMeshAlpha(m, alpha); });
  if (result != kGeNoError) return result;
  object->coloursChanged = 1;
  return kGeNoError;
}

int32_t geReplaceObjectTexture(geObject* object, const char* oldName, const char* newName) {
  if (!object || !oldName || !newName) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  // The walk calls the operation once on an empty tree, which refuses the null mesh.
  if (!object->root) return kGeNullPtrParam;
  return geWalkSubtree(object->root, [&](geMesh* m) { return geReplaceMeshTexture(m, oldName, newName); });
}

// Only the pointer is replaced; an instance attached earlier is not destroyed here. The object
// owns whichever one is attached when geDestroyObject runs.
int32_t geSetObjectAnimationInstance(geObject* object, aeAnimationInstance* instance) {
  if (!object) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  object->animation = instance;
  return kGeNoError;
}

int32_t geGetObjectAnimationInstance(geObject* object, aeAnimationInstance** out) {
  if (!object || !out) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  *out = object->animation;
  return kGeNoError;
}

int32_t geSetObjectRendererPart(geObject* object, int32_t slot, void* part) {
  if (!object) return kGeNullPtrParam;
  if (object->master) return kGeObjectIsInstance;
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  object->rendererParts[slot] = part;
  return kGeNoError;
}

int32_t geGetObjectRendererPart(geObject* object, int32_t slot, void** out) {
  if (!object || !out) return kGeNullPtrParam;
  if (slot < 0 || slot > 1) return kGeIndexOutOfRange;
  *out = (object->master ? object->master : object)->rendererParts[slot];
  return kGeNoError;
}

int32_t geGetObjectVisibilityMode(geObject* object, int32_t* out) {
  if (!object || !out) return kGeNullPtrParam;
  *out = object->visibilityMode;
  return kGeNoError;
}
