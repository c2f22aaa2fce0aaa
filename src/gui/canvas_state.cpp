/*
 * Reads nine settings of a draw port in the constructor and writes them back in the destructor, so
 * the code in between may change them freely; character spacing is not among them, and with a null
 * port both do nothing.
 */
#include "gui/canvas_state.h"

CANVAS_STATE::CANVAS_STATE(DRAW_PORT* port) : port_(port) {
  if (!port_) return;
  fore_ = port_->GetForeColor();
  back_ = port_->GetBackColor();
  key_ = port_->GetKeyColor();
  clip_ = port_->GetClip();
  origin_ = port_->GetOrigin();
  transfer_mode_ = port_->GetTransferMode();
  font_ = port_->GetFont();
  pen_ = port_->GetPenPos();
  text_style_ = port_->GetTextStyle();
}

CANVAS_STATE::~CANVAS_STATE() {
  if (!port_) return;
  port_->SetForeColor(fore_);
  port_->SetBackColor(back_);
  port_->SetKeyColor(key_);
  // The origin goes back before the clip, which is taken relative to it.
  port_->SetOrigin(origin_.x, origin_.y);
  port_->SetClip(clip_);
  port_->SetTransferMode(transfer_mode_);
  port_->SetFont(font_);
  port_->MoveTo(pen_.x, pen_.y);
  port_->SetTextStyle(text_style_);
}
