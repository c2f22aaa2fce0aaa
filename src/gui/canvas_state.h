#pragma once
// The saved settings of a draw port: taken when made, put back when it goes out of scope. Every
// piece of toolkit drawing that changes a draw port's settings runs inside one.
#include <cstdint>

#include "gui/draw_port.h"

class CANVAS_STATE {
 public:
  explicit CANVAS_STATE(DRAW_PORT* port);
  ~CANVAS_STATE();
  CANVAS_STATE(const CANVAS_STATE&) = delete;
  CANVAS_STATE& operator=(const CANVAS_STATE&) = delete;

 private:
  DRAW_PORT* port_;
  uint32_t fore_ = 0;
  uint32_t back_ = 0;
  uint32_t key_ = 0;
  RECT clip_;
  POINT origin_;
  int32_t transfer_mode_ = 0;
  FONT* font_ = nullptr;
  POINT pen_;
  int16_t text_style_ = 0;
};
