#include "korvan_shared/engine_mesh.h"

ENGINE_MESH_CALLS& EngineMeshCalls() {
  static ENGINE_MESH_CALLS calls;
  return calls;
}
