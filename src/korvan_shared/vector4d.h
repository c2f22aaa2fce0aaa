#pragma once
// A point or direction of the world: four doubles. Points and directions carry w = 1.

struct VECTOR4D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 1.0;
};
