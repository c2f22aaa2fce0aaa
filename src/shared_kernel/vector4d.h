#pragma once
// A point or direction as four doubles; points carry w = 1.0.
struct VECTOR4D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;

  VECTOR4D() = default;
  VECTOR4D(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
};
