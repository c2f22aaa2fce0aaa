/*
 * Turns a result code into the text the client logs, by using the code as an index into a constant
 * table of literals. The position in the table is the only link between a code and its name, so
 * entries must stay in numeric order, and a nameless code still takes a null entry to keep the
 * later ones aligned.
 */
#include "engine/ge_errors.h"

namespace {

// Indexed by code; null where the code has no name.
constexpr const char* kNames[] = {
    "kGeNoError",
    "kGeInternalError",
    "kGeOutOfMemory",
    "kGeInsufficientStorage",
    "kGeAlreadyInitialized",
    "kGeNotInitialized",
    "kGeNullPtrParam",
    "kGeIndexOutOfRange",
    "kGeIllegalIndex",
    "kGeSizeOutOfRange",
    "kGePathNameTooLong",
    "kGeStringTooLong",
    nullptr,  // 12
    "kGeVideoDeviceOutOfRange",
    "kGeGraphicsDeviceOutOfRange",
    nullptr,  // 15
    "kGeTextureNameTooLong",
    "kGeNoCompatibleTextureFormat",
    "kGeInvalidTexturePtr",
    nullptr,  // 19
    nullptr,  // 20
    "kGeCantFindFile",
    "kGeCantReadFromFile",
    "kGeCantWriteToFile",
    "kGeCantOpenFile",
    "kGeCantParseFile",
    "kGeFileEol",
    "kGeFileEof",
    "kGeFileBufferFull",
    "kGeUnknownFileExtension",
    nullptr,  // 30
    nullptr,  // 31
    "kGeNoCurrentRenderer",
    nullptr,  // 33
    nullptr,  // 34
    nullptr,  // 35
    "kGeMeshIsInHierarchy",
    "kGeMeshHasParent",
    "kGeMeshHasChildren",
    "kGeMeshNotInHierarchy",
    "kGeMeshHasNoBspTree",
    "kGeMeshHasNoGeometry",
    "kGeMeshNotFound",
    nullptr,  // 43
    nullptr,  // 44
    nullptr,  // 45
    nullptr,  // 46
    "kGeZeroVector",
    "kGeSegmentHasNoLength",
    nullptr,  // 49
    "kGeDirectXError",
    nullptr,  // 51
    "kGeNotFound",
    "kGeUnimplemented",
    "kGeNoHwAcceleration",
    "kGeNoOrientationSet",
    "kGeEmptyList",
    "kGeParentHasLeftChild",
    "kGeParentHasRightChild",
    "kGeTreeHasRoot",
    "kGeTreeNodeIsNotACell",
    "kGeNonEmptyBTreeNode",
    "kGeNotEditingMesh",
    "kGeEditingMesh",
    "kGeInvalidPolygonPtr",
    "kGeVertexIndexOutOfRange",
    "kGeMaterialIndexOutOfRange",
    "kGePolygonIsNotConvex",
    "kGePolygonIsCollinear",
    "kGePolygonHasCollinearEdges",
    "kGePolygonHasTooManySides",
    "kGePolygonDoesNotHaveUV",
    "kGePolyhedronIsEmpty",
    "kGeInconsistentEdgeList",
    "kGePolygonHasNoArea",
    nullptr,  // 75
    "kGeDistanceCantBeNegative",
    "kGeNoUniqueIntersection",
    "kGeNoIntersection",
    "kGeInvalidVertexPtr",
    "kGePvsAlreadyCreated",
    "kGeNoPvsCreated",
    "kGeSuspendCallback",
    "kGeCancelCallback",
};

}  // namespace

const char* GeErrorName(int32_t code) {
  // Taken from the table itself, so an added entry extends the accepted range; with the last entry
  // at 83 the count is 84.
  constexpr int32_t count = static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]));
  // The range tests run before the table is read, so a negative or too large code never indexes
  // it. Code 50 passes all three tests, 51 stops at its null entry and 84 at the count.
  if (code < 0 || code >= count || kNames[code] == nullptr) return "Unknown Graphics Engine Error.";
  // A string literal: it stays valid for the whole run and the caller must not free it.
  return kNames[code];
}
