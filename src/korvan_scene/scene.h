#pragma once
// SCENE: the actors bound to game objects, drawn by the current view. The global scene is emptied
// at shutdown.
#include <cstddef>
#include <vector>

class ACTOR;

class SCENE {
 public:
  // Empties the actor list and the tracking records.
  void Clear();
  size_t ActorCount() const { return actors_.size(); }

  // The global scene.
  static SCENE& Global();

 private:
  std::vector<ACTOR*> actors_;
};
