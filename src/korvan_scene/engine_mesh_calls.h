#pragma once
// The engine's calls through which the game model builds a building's collision boxes from the
// parts of its model (ENGINE_MESH_CALLS): the model is read from the archives like the scene's own
// models, and only by a name that stays below the model folder.
void InstallEngineMeshCalls();
// Takes them back: the game model reads no model any more.
void RemoveEngineMeshCalls();
