#pragma once
// The engine's result codes. Every engine function answers 0 or one of these codes; the numbers are
// fixed because the client logs and compares them. Codes 30, 33, 35, 51 and 75 are reserved: no
// function answers them and they have no name.
#include <cstdint>

constexpr int32_t kGeNoError = 0;
constexpr int32_t kGeInternalError = 1;
constexpr int32_t kGeOutOfMemory = 2;
constexpr int32_t kGeInsufficientStorage = 3;
constexpr int32_t kGeAlreadyInitialized = 4;
constexpr int32_t kGeNotInitialized = 5;
constexpr int32_t kGeNullPtrParam = 6;
constexpr int32_t kGeIndexOutOfRange = 7;
constexpr int32_t kGeIllegalIndex = 8;
constexpr int32_t kGeSizeOutOfRange = 9;
constexpr int32_t kGePathNameTooLong = 10;
constexpr int32_t kGeStringTooLong = 11;
constexpr int32_t kGeGammaOutOfRange = 12;  // unnamed: a camera gamma component outside 0.1..10
constexpr int32_t kGeVideoDeviceOutOfRange = 13;
constexpr int32_t kGeGraphicsDeviceOutOfRange = 14;
constexpr int32_t kGeEmulationDeviceNotFound = 15;  // unnamed: no such Direct3D emulation device
constexpr int32_t kGeTextureNameTooLong = 16;
constexpr int32_t kGeNoCompatibleTextureFormat = 17;
constexpr int32_t kGeInvalidTexturePtr = 18;
constexpr int32_t kGeTextureWidthNotPowerOfTwo = 19;   // unnamed: software textures are 1..256 wide
constexpr int32_t kGeTextureHeightNotPowerOfTwo = 20;  // unnamed: and 1..256 high, powers of two
constexpr int32_t kGeCantFindFile = 21;
constexpr int32_t kGeCantReadFromFile = 22;
constexpr int32_t kGeCantWriteToFile = 23;
constexpr int32_t kGeCantOpenFile = 24;
constexpr int32_t kGeCantParseFile = 25;
constexpr int32_t kGeFileEol = 26;
constexpr int32_t kGeFileEof = 27;
constexpr int32_t kGeFileBufferFull = 28;
constexpr int32_t kGeUnknownFileExtension = 29;
constexpr int32_t kGeNoCurrentCell = 31;  // unnamed: the cell tree has no current cell
constexpr int32_t kGeNoCurrentRenderer = 32;
constexpr int32_t kGeRendererOptionUnsupported = 34;  // unnamed: a software renderer with an option
constexpr int32_t kGeMeshIsInHierarchy = 36;
constexpr int32_t kGeMeshHasParent = 37;
constexpr int32_t kGeMeshHasChildren = 38;
constexpr int32_t kGeMeshNotInHierarchy = 39;
constexpr int32_t kGeMeshHasNoBspTree = 40;
constexpr int32_t kGeMeshHasNoGeometry = 41;
constexpr int32_t kGeMeshNotFound = 42;
constexpr int32_t kGeMeshCountMismatch = 43;       // unnamed: animation moved to a different mesh count
constexpr int32_t kGeObjectIsInstance = 44;        // unnamed: object operation on an instance
constexpr int32_t kGeObjectStillReferenced = 45;   // unnamed: destroying a referenced object
constexpr int32_t kGeObjectHasNoAnimation = 46;    // unnamed: moving an animation that is not there
constexpr int32_t kGeZeroVector = 47;
constexpr int32_t kGeSegmentHasNoLength = 48;
constexpr int32_t kGeNotUniformScale = 49;  // unnamed: not a uniform scale of a rotation
constexpr int32_t kGeDirectXError = 50;
constexpr int32_t kGeNotFound = 52;
constexpr int32_t kGeUnimplemented = 53;
constexpr int32_t kGeNoHwAcceleration = 54;
constexpr int32_t kGeNoOrientationSet = 55;
constexpr int32_t kGeEmptyList = 56;
constexpr int32_t kGeParentHasLeftChild = 57;
constexpr int32_t kGeParentHasRightChild = 58;
constexpr int32_t kGeTreeHasRoot = 59;
constexpr int32_t kGeTreeNodeIsNotACell = 60;
constexpr int32_t kGeNonEmptyBTreeNode = 61;
constexpr int32_t kGeNotEditingMesh = 62;
constexpr int32_t kGeEditingMesh = 63;
constexpr int32_t kGeInvalidPolygonPtr = 64;
constexpr int32_t kGeVertexIndexOutOfRange = 65;
constexpr int32_t kGeMaterialIndexOutOfRange = 66;
constexpr int32_t kGePolygonIsNotConvex = 67;
constexpr int32_t kGePolygonIsCollinear = 68;
constexpr int32_t kGePolygonHasCollinearEdges = 69;
constexpr int32_t kGePolygonHasTooManySides = 70;
constexpr int32_t kGePolygonDoesNotHaveUV = 71;
constexpr int32_t kGePolyhedronIsEmpty = 72;
constexpr int32_t kGeInconsistentEdgeList = 73;
constexpr int32_t kGePolygonHasNoArea = 74;
constexpr int32_t kGeDistanceCantBeNegative = 76;
constexpr int32_t kGeNoUniqueIntersection = 77;
constexpr int32_t kGeNoIntersection = 78;
constexpr int32_t kGeInvalidVertexPtr = 79;
constexpr int32_t kGePvsAlreadyCreated = 80;
constexpr int32_t kGeNoPvsCreated = 81;
constexpr int32_t kGeSuspendCallback = 82;
constexpr int32_t kGeCancelCallback = 83;

// The name of a result code as the client logs it ("kGeDirectXError" for 50); a code without a
// name, or outside the list, gives "Unknown Graphics Engine Error.".
const char* GeErrorName(int32_t code);
