/*
 * Finds the cell holding a point by walking the tree plane by plane, and derives visibility flags
 * and frame stamps from the answer. geUpdateVisibleCells has to run first: it sets the current
 * cell the box test requires and leaves the camera's position as the query point
 * geMarkCellPolygons measures against. Box tests look up their own corners and overwrite that
 * point, so marking has to come before them.
 */
#include "engine/ge_cell_tree.h"

#include "engine/ge_camera.h"
#include "engine/ge_errors.h"

namespace {

// Passed through the walk as user data for both callbacks: Choose reads the point, Visit writes
// the cell.
struct Search {
  geVector point;
  utTreeNode* cell;
};

bool IsCell(int32_t kind) { return kind == kGeCellKind || kind == kGeLeafCellKind; }

int32_t Choose(const utNodeInfo* info, int32_t* first, int32_t* second, void* user) {
  auto* search = static_cast<Search*>(user);
  int32_t side = kGeInFront;
  int32_t result = geClassifyPointToPlane(&search->point, &static_cast<geCellSplit*>(info->data)->plane, &side);
  if (result != kGeNoError) return result;
  *first = side == kGeBehind ? 1 : 2;
  *second = 0;
  return kGeNoError;
}

// A later visited cell replaces an earlier one; if no cell is visited the result stays null.
int32_t Visit(const utNodeInfo* info, intptr_t user) {
  if (IsCell(info->kind)) reinterpret_cast<Search*>(user)->cell = info->node;
  return kGeNoError;
}

geCellData* Data(utTreeNode* cell) { return static_cast<geCellData*>(cell->data); }

void SetVisible(utTreeNode* cell, int32_t on) {
  if (!cell || !Data(cell)->visible) return;
  for (utListNode* node = Data(cell)->visible->first; node; node = node->next)
    Data(static_cast<utTreeNode*>(node->item))->visibleFlag = on;
}

// The stamp sits on the owner, so polygons sharing an owner, or listed by several cells, are
// stamped once per frame.
int32_t Stamp(const geCellTreeData* data, geCellPolygon* polygon) {
  geCellPolygon* owner = polygon->owner ? polygon->owner : polygon;
  if (owner->frameStamp == data->frameStamp) return kGeNoError;
  if (!owner->mesh) return kGeInvalidPolygonPtr;
  const geVector to{data->point.x - owner->point.x, data->point.y - owner->point.y, data->point.z - owner->point.z};
  // A query point on the plane gives 0 and counts as facing. With normal (0, 0, 1) and a polygon
  // point at z 2, a query at z 5 gives 3 and is stamped; one at z 1 gives -1 and is skipped with
  // success.
  if (to.x * owner->normal.x + to.y * owner->normal.y + to.z * owner->normal.z < 0) return kGeNoError;
  // Every corner is checked before anything is written, so a bad index leaves this polygon and its
  // vertices unstamped.
  for (int32_t i = 0; i < owner->cornerCount; ++i)
    if (owner->corners[i] < 0 || owner->corners[i] >= owner->mesh->vertexCount) return kGeVertexIndexOutOfRange;
  owner->frameStamp = data->frameStamp;
  for (int32_t i = 0; i < owner->cornerCount; ++i) owner->mesh->vertexStamps[owner->corners[i]] = data->frameStamp;
  return kGeNoError;
}

}  // namespace

int32_t geFindCell(geCellTree* tree, const geVector* point, utTreeNode** cell) {
  if (!tree || !tree->data || !point || !cell) return kGeNullPtrParam;
  Search search{*point, nullptr};
  if (tree->data->placement) {
    int32_t result = geTransformPoint(tree->data->placement, point, &search.point);
    if (result != kGeNoError) return result;
  }
  tree->data->point = search.point;
  int32_t result = utWalkTree(&tree->tree, Visit, Choose, reinterpret_cast<intptr_t>(&search), &search);
  if (result != kGeNoError) return result;
  *cell = search.cell;
  return kGeNoError;
}

int32_t geUpdateVisibleCells(geCellTree* tree, geCamera* camera, utTreeNode** cell) {
  if (!tree || !tree->data || !camera || !cell) return kGeNullPtrParam;
  utTreeNode* found = nullptr;
  int32_t result = geFindCell(tree, &camera->position, &found);
  if (result != kGeNoError) return result;
  if (found != tree->data->currentCell) {
    // Clearing comes before setting, so a cell visible from both the old and the new cell ends up
    // flagged.
    SetVisible(tree->data->currentCell, 0);
    SetVisible(found, 1);
    tree->data->currentCell = found;
  }
  *cell = found;
  return kGeNoError;
}

int32_t geMarkCellPolygons(geCellTree* tree, utTreeNode* cell) {
  if (!tree || !tree->data || !cell) return kGeNullPtrParam;
  if (!IsCell(cell->kind) || !Data(cell)->visible) return kGeNoError;
  for (utListNode* seen = Data(cell)->visible->first; seen; seen = seen->next) {
    geCellData* data = Data(static_cast<utTreeNode*>(seen->item));
    if (!data->polygons) continue;
    for (utListNode* node = data->polygons->first; node; node = node->next) {
      int32_t result = Stamp(tree->data, static_cast<geCellPolygon*>(node->item));
      if (result != kGeNoError) return result;
    }
  }
  return kGeNoError;
}

int32_t geIsBoxInVisibleCell(geCellTree* tree, const float* box, int32_t* visible) {
  if (!tree || !tree->data || !box || !visible) return kGeNullPtrParam;
  if (!tree->data->currentCell) return kGeNoCurrentCell;
  for (int corner = 0; corner < 8; ++corner) {
    // The bits of corner pick minimum or maximum per axis: corner 5, binary 101, takes box[3],
    // box[1] and box[5].
    const geVector p{box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1], box[(corner & 4) ? 5 : 2]};
    utTreeNode* cell = nullptr;
    int32_t result = geFindCell(tree, &p, &cell);
    if (result != kGeNoError) return result;
    if (cell && Data(cell)->visibleFlag) {
      *visible = 1;
      return kGeNoError;
    }
  }
  *visible = 0;
  return kGeNoError;
}
