#pragma once
// The widget tree: owners of ordered child lists (the front child is drawn last and hit first),
// containers, and containers that confine their children to their frame.
#include "gui/widget.h"
#include "shared_kernel/ilist.h"

class CHILD_OWNER {
 public:
  virtual ~CHILD_OWNER() = default;
  // Puts the widget at the front of the children.
  virtual void AddChild(WIDGET* widget);
  virtual void RemoveChild(WIDGET* widget);
  // The widget the list belongs to; none for the desktop. (A widget's own GetOwnerWidget asks
  // its owner this.)
  virtual CONTAINER_WIDGET* GetListOwner() = 0;

  ILIST& Children() { return children_; }
  // The front and back child, or none; Behind and InFrontOf walk the list (none past its ends).
  WIDGET* FrontChild() const;
  WIDGET* BackChild() const;
  static WIDGET* Behind(WIDGET* child);
  static WIDGET* InFrontOf(WIDGET* child);

 private:
  ILIST children_;
};

class CONTAINER_WIDGET : public WIDGET, public CHILD_OWNER {
 public:
  CONTAINER_WIDGET(CHILD_OWNER* owner, const RECT& frame, EVENT_HANDLER* listener, intptr_t value);
  // Deletes the children, front first.
  ~CONTAINER_WIDGET() override;

  WIDGET* WidgetAtPoint(POINT point) override;
  WIDGET* FindTarget(WIDGET_EVENT* event) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void GetVisibleRect(RECT& out) override;
  CONTAINER_WIDGET* GetListOwner() override { return this; }
  using WIDGET::GetOwnerWidget;
  // rect in the container's local space: moved into the owner's space and passed up.
  virtual void InvalidateChildRect(RECT rect);

 protected:
  // Draws the visible children back to front with the origin moved to the frame's.
  void DrawChildren(DRAW_PORT* port, RECT rect);
};

class CLIP_CONTAINER : public CONTAINER_WIDGET {
 public:
  using CONTAINER_WIDGET::CONTAINER_WIDGET;

  WIDGET* WidgetAtPoint(POINT point) override;
  void Draw(DRAW_PORT* port, RECT rect) override;
  void GetVisibleRect(RECT& out) override;
  void InvalidateChildRect(RECT rect) override;
};
