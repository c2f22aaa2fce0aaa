// Drag and drop, invalidation and repainting: the drop-target traces, the windows' dirty
// rectangles (one per back buffer on the screen window), what a repaint hands to Draw, and what a
// window or dialog that goes leaves to be repainted behind it.
#include "gui/framed_dialog.h"
#include "gui_fixture.h"

namespace {

using namespace gui_test;

TEST_F(GuiTest, DragAndDropFindsTheTargetUpTheOwnerChain) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecContainer* box = Child<RecContainer>(w, "box", RECT{100, 100, 50, 50});
  Child(box, "x", RECT{10, 10, 10, 10});
  Child(w, "bin", RECT{0, 100, 50, 50});
  Child(w, "y", RECT{0, 0, 50, 50});
  int payload = 42;
  POINT seen;
  // box takes drops over its own frame; bin never does.
  box->accepts = [&](void* p, intptr_t value, POINT point) {
    seen = point;
    return p == &payload && value == 9 && RECT{0, 0, 50, 50}.Contains(POINT{point.x - 100, point.y - 100});
  };
  box->hook = [&](WIDGET_EVENT* e) {
    if (e->code == kEventDROP) {
      EXPECT_EQ(GuiGetDragPayload(), &payload);
      EXPECT_EQ(e->value, 9);
    }
  };
  w->SetVisible(true, false);
  MoveTo(115, 115);  // over x, inside box
  trace.Take();
  struct Step {
    const char* what;
    std::function<void()> act;
    Lines trace;
    WIDGET* target;
  };
  const Step steps[] = {
      {"begin over x: x refuses, box accepts", [&] { GuiBeginDrag(&payload, 9); }, {"box DENT"}, box},
      {"move within x", [&] { MoveTo(118, 118); GuiUpdateDrag(); }, {"x MOVE", "box DMOV"}, box},
      {"move over y: every widget refuses, so DLEA without DENT",
       [&] { MoveTo(10, 10); GuiUpdateDrag(); },
       {"x LEAV", "y ENTR", "box DLEA"},
       nullptr},
      {"over bin: still nothing", [&] { MoveTo(10, 110); GuiUpdateDrag(); }, {"y LEAV", "bin ENTR"}, nullptr},
      {"back over x", [&] { MoveTo(119, 119); GuiUpdateDrag(); }, {"bin LEAV", "x ENTR", "box DENT"}, box},
      {"drop", [&] { GuiEndDrag(); }, {"box DROP"}, nullptr},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(trace.Take(), s.trace) << s.what;
    EXPECT_EQ(GuiGetDropTarget(), s.target) << s.what;
  }
  EXPECT_EQ(seen, (POINT{119, 119})) << "box is asked with the pointer in its frame's space";
  EXPECT_EQ(GuiGetDragPayload(), nullptr);
  // Dropping with no target sends nothing.
  MoveTo(10, 10);
  GuiBeginDrag(&payload, 9);
  GuiEndDrag();
  EXPECT_EQ(trace.Take(), (Lines{"x LEAV", "y ENTR"}));
}

// A widget lies under another window where a shown sibling in front of it holds the point; one
// behind it, or hidden, covers nothing.
TEST_F(GuiTest, AWidgetIsCoveredWhereAShownSiblingInFrontOfItHoldsThePoint) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* under = Child(w, "under", RECT{0, 0, 200, 200});
  RecWidget* front = Child(w, "front", RECT{100, 100, 50, 50});
  RecWidget* back = Child(w, "back", RECT{0, 0, 50, 50});
  back->SendToBack();
  EXPECT_TRUE(under->IsCoveredAt(POINT{120, 120}));
  EXPECT_FALSE(under->IsCoveredAt(POINT{160, 120})) << "beside the front widget";
  EXPECT_FALSE(under->IsCoveredAt(POINT{10, 10})) << "the widget behind covers nothing";
  EXPECT_FALSE(front->IsCoveredAt(POINT{120, 120})) << "nothing in front of the front widget";
  front->SetVisible(false, false);
  EXPECT_FALSE(under->IsCoveredAt(POINT{120, 120})) << "hidden";
  EXPECT_FALSE(w->IsCoveredAt(POINT{120, 120})) << "a window on the desktop";
}

TEST_F(GuiTest, ADragWithoutAnActiveWindowFindsNoTarget) {
  RecWindow* w = Window("W", RECT{0, 0, 200, 200});
  RecWidget* a = Child(w, "a", RECT{0, 0, 200, 200});
  a->accepts = [](void*, intptr_t, POINT) { return true; };
  int payload = 1;
  GuiBeginDrag(&payload, 1);
  EXPECT_EQ(GuiGetDropTarget(), nullptr);
  GuiEndDrag();
  EXPECT_EQ(trace.Take(), Lines{});
}

TEST_F(GuiTest, AWindowMergesInvalidationsIntoOneDirtyRectangleClippedToItsFrame) {
  RecWindow* w = Window("W", RECT{100, 100, 200, 100});
  RecContainer* c = Child<RecContainer>(w, "c", RECT{10, 10, 100, 50});
  RecClip* k = Child<RecClip>(w, "k", RECT{150, 0, 40, 40});
  RecWidget* e = Child(c, "e", RECT{5, 5, 10, 10});
  RecWidget* ke = Child(k, "ke", RECT{30, 30, 20, 20});
  struct Step {
    const char* what;
    std::function<void()> act;
    RECT dirty;
  };
  const Step steps[] = {
      {"nothing yet", [] {}, RECT{}},
      {"a child's frame climbs into desktop coordinates", [&] { e->InvalidateSelf(); }, RECT{115, 115, 10, 10}},
      {"a second area grows it to hold both", [&] { c->InvalidateRect(RECT{50, 40, 10, 10}); },
       RECT{115, 115, 45, 35}},
      {"clipped to the window's frame", [&] { w->InvalidateRect(RECT{0, 0, 150, 120}); }, RECT{100, 100, 60, 50}},
      {"an area outside the frame marks nothing", [&] { w->InvalidateRect(RECT{400, 0, 10, 10}); },
       RECT{100, 100, 60, 50}},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(w->GetDirtyRect(), s.dirty) << s.what;
  }
  // A clip container clips its children's areas to its own frame.
  TestDrawPort port;
  RecWindow* w2 = Window("W2", RECT{0, 0, 200, 100}, nullptr, &port);
  RecClip* k2 = Child<RecClip>(w2, "k2", RECT{150, 0, 40, 40});
  RecWidget* ke2 = Child(k2, "ke2", RECT{30, 30, 20, 20});
  ke2->InvalidateSelf();
  EXPECT_EQ(w2->GetDirtyRect(), (RECT{180, 30, 10, 10}));
  (void)ke;
  (void)k;
}

TEST_F(GuiTest, RepaintDrawsTheDirtyAreaOnceWithTheClipAndRestoresThePort) {
  TestDrawPort port;
  port.fore = 0x123456;
  port.origin = POINT{3, 4};
  port.clip = RECT{0, 0, 640, 480};
  RecWindow* w = Window("W", RECT{0, 0, 200, 100}, nullptr, &port);
  RecContainer* c = Child<RecContainer>(w, "c", RECT{10, 20, 100, 50});
  RecWidget* e = Child(c, "e", RECT{5, 5, 10, 10});
  RecWidget* hidden = Child(c, "hidden", RECT{0, 0, 10, 10});
  hidden->SetVisible(false, false);
  std::vector<std::string> drawn;
  auto record = [&](const std::string& name) {
    return [&drawn, name](DRAW_PORT* p, RECT rect) {
      const RECT clip = p->GetClip();
      drawn.push_back(name + " origin " + std::to_string(p->GetOrigin().x) + "," + std::to_string(p->GetOrigin().y) +
                      " rect " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " clip " +
                      std::to_string(clip.x) + "," + std::to_string(clip.y) + "," + std::to_string(clip.width) + "," +
                      std::to_string(clip.height));
      p->SetForeColor(0xFFFFFF);  // drawing changes settings; the repaint puts them back
    };
  };
  w->on_draw = record("W");
  e->on_draw = record("e");
  hidden->on_draw = record("hidden");

  w->Repaint();
  EXPECT_TRUE(drawn.empty()) << "a hidden window repaints nothing";
  w->SetVisible(true, false);
  w->Repaint();
  EXPECT_TRUE(drawn.empty()) << "nothing dirty";

  e->InvalidateRect(RECT{5, 5, 4, 4});  // 15,25 in the window
  w->Repaint();
  // The window draws with origin 0,0 and the dirty area as clip; the container moves the origin
  // and the rect into its own space for its visible children.
  EXPECT_EQ(drawn, (Lines{"W origin 0,0 rect 15,25 clip 15,25,4,4", "e origin 10,20 rect 5,5 clip 5,5,4,4"}));
  EXPECT_TRUE(w->GetDirtyRect().IsEmpty());
  EXPECT_EQ(port.fore, 0x123456u);
  EXPECT_EQ(port.origin, (POINT{3, 4}));
  EXPECT_EQ(port.clip, (RECT{0, 0, 640, 480}));
  drawn.clear();
  w->Repaint();
  EXPECT_TRUE(drawn.empty()) << "drawn once";
}

TEST_F(GuiTest, TheScreenWindowKeepsOneDirtyRectanglePerBackBufferAndRotatesThem) {
  TestDrawPort port;
  RecScreen* s = Window<RecScreen>("S", RECT{0, 0, 640, 480}, nullptr, &port);
  s->SetVisible(true, false);
  std::vector<RECT> drawn;
  s->on_draw = [&](DRAW_PORT* p, RECT rect) {
    drawn.push_back(rect);
    EXPECT_EQ(p->GetClip(), IntersectRect(rect, RECT{0, 0, 640, 480}));
  };
  const RECT a{10, 10, 20, 20};
  const RECT b{100, 100, 10, 10};
  const RECT ab{10, 10, 100, 100};
  const RECT none{};
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<RECT> buffers;  // the dirty rectangles of the four buffers
    std::vector<RECT> drawn;
  };
  const Step steps[] = {
      {"before the buffer count is set, invalidations are ignored", [&] { s->InvalidateRect(a); },
       {none, none, none, none}, {}},
      {"and nothing is repainted", [&] { s->Repaint(); }, {none, none, none, none}, {}},
      {"three buffers", [&] { s->SetBufferCount(3); }, {none, none, none, none}, {}},
      {"an area goes to every buffer in use", [&] { s->InvalidateRect(a); }, {a, a, a, none}, {}},
      {"a second one grows each", [&] { s->InvalidateRect(b); }, {ab, ab, ab, none}, {}},
      {"repaint draws the first buffer's area and empties it", [&] { s->Repaint(); }, {none, ab, ab, none}, {ab}},
      {"after the flip the next buffer's area comes first", [&] { s->RotateDirtyRects(); }, {ab, ab, none, none}, {}},
      {"an area invalidated now joins every buffer", [&] { s->InvalidateRect(b); }, {ab, ab, b, none}, {}},
      {"repaint and flip", [&] { s->Repaint(); s->RotateDirtyRects(); }, {ab, b, none, none}, {ab}},
      {"repaint and flip", [&] { s->Repaint(); s->RotateDirtyRects(); }, {b, none, none, none}, {ab}},
      {"repaint and flip", [&] { s->Repaint(); s->RotateDirtyRects(); }, {none, none, none, none}, {b}},
      {"then nothing is left to draw", [&] { s->Repaint(); s->RotateDirtyRects(); }, {none, none, none, none}, {}},
      {"not clipped to the frame when marked", [&] { s->InvalidateRect(RECT{600, 400, 100, 100}); },
       {RECT{600, 400, 100, 100}, RECT{600, 400, 100, 100}, RECT{600, 400, 100, 100}, none}, {}},
      {"a count above four is four", [&] { s->SetBufferCount(9); s->InvalidateRect(a); },
       {RECT{10, 10, 690, 490}, RECT{10, 10, 690, 490}, RECT{10, 10, 690, 490}, a}, {}},
  };
  for (const Step& st : steps) {
    drawn.clear();
    st.act();
    std::vector<RECT> buffers;
    for (int i = 0; i < SCREEN_WINDOW::kMaxBuffers; ++i) buffers.push_back(s->GetBufferDirtyRect(i));
    EXPECT_EQ(buffers, st.buffers) << st.what;
    EXPECT_EQ(drawn, st.drawn) << st.what;
  }
  // The children's invalidations reach every buffer too.
  s->SetBufferCount(2);
  s->Repaint();
  s->RotateDirtyRects();
  s->RotateDirtyRects();
  RecWidget* child = Child(s, "child", RECT{50, 60, 5, 5});
  EXPECT_EQ(s->GetBufferDirtyRect(0), none);
  child->InvalidateSelf();
  EXPECT_EQ(s->GetBufferDirtyRect(0), (RECT{50, 60, 5, 5}));
  EXPECT_EQ(s->GetBufferDirtyRect(1), (RECT{50, 60, 5, 5}));
  // All windows invalidate their whole frame after a size change.
  s->Repaint();
  s->RotateDirtyRects();
  s->RotateDirtyRects();
  GuiInvalidateAllWindows();
  EXPECT_EQ(s->GetBufferDirtyRect(0), (RECT{0, 0, 640, 480}));
}

// What goes off the screen leaves its area to be repainted by what lies under it: a container
// that keeps its invalidations to itself (a dialog drawn into its own image) invalidates its owner
// where it stood when it is hidden with redraw, moved or deleted; a window's invalidations, its
// own hiding among them, reach the windows behind it that draw on the same port (a page of a
// see-through window over the game's window), and no window drawing elsewhere or in front.
TEST_F(GuiTest, WhatAClosedWindowOrDialogUncoveredIsRepaintedBehindIt) {
  TestDrawPort screen, elsewhere;
  RecScreen* other = Window<RecScreen>("other", RECT{0, 0, 640, 480}, nullptr, &elsewhere);
  RecScreen* back = Window<RecScreen>("back", RECT{0, 0, 640, 480}, nullptr, &screen);
  RecScreen* front = Window<RecScreen>("front", RECT{0, 0, 640, 480}, nullptr, &screen);
  for (RecScreen* w : {other, back, front}) {
    w->SetBufferCount(1);
    w->SetVisible(true, false);
  }
  auto* dialog = new BUFFERED_CONTAINER(back, RECT{100, 50, 40, 30}, nullptr, 0);
  auto* page = new BUFFERED_CONTAINER(front, RECT{200, 100, 60, 20}, nullptr, 0);
  auto* gone = new BUFFERED_CONTAINER(back, RECT{10, 10, 5, 5}, nullptr, 0);
  auto* kept_hidden = new BUFFERED_CONTAINER(back, RECT{20, 20, 5, 5}, nullptr, 0);
  const RECT none{};
  struct Step {
    const char* what;
    std::function<void()> act;
    RECT back, front, other;  // what each window has to repaint afterwards
  };
  const Step steps[] = {
      {"a dialog's own change stays in it", [&] { dialog->InvalidateSelf(); }, none, none, none},
      {"hidden with redraw, the dialog leaves its area to its window", [&] { dialog->SetVisible(false, true); },
       RECT{100, 50, 40, 30}, none, none},
      {"shown again it paints itself", [&] { dialog->SetVisible(true, true); }, none, none, none},
      {"moved, it leaves its old place", [&] { dialog->SetFrame(RECT{120, 50, 40, 30}); }, RECT{100, 50, 40, 30},
       none, none},
      {"hidden without redraw, nothing", [&] { kept_hidden->SetVisible(false, false); }, none, none, none},
      {"deleted while shown, it leaves its area", [&] { delete gone; }, RECT{10, 10, 5, 5}, none, none},
      {"deleted while hidden, nothing", [&] { delete kept_hidden; }, none, none, none},
      {"a page of the window in front hidden: that window and the one behind repaint there",
       [&] { page->SetVisible(false, true); }, RECT{200, 100, 60, 20}, RECT{200, 100, 60, 20}, none},
      {"the window behind does not pass its areas forward", [&] { back->InvalidateRect(RECT{0, 0, 8, 8}); },
       RECT{0, 0, 8, 8}, none, none},
      {"the window in front hidden: the one behind repaints its frame", [&] { front->SetVisible(false, true); },
       RECT{0, 0, 640, 480}, RECT{0, 0, 640, 480}, none},
  };
  for (const Step& st : steps) {
    for (RecScreen* w : {other, back, front}) w->RotateDirtyRects();
    st.act();
    EXPECT_EQ(back->GetBufferDirtyRect(0), st.back) << st.what;
    EXPECT_EQ(front->GetBufferDirtyRect(0), st.front) << st.what;
    EXPECT_EQ(other->GetBufferDirtyRect(0), st.other) << st.what;
  }
}

TEST_F(GuiTest, DrawNowDrawsAtOnceInsideTheOwnersVisibleArea) {
  TestDrawPort port;
  port.origin = POINT{1, 1};
  RecWindow* w = Window("W", RECT{100, 100, 200, 200}, nullptr, &port);
  RecClip* k = Child<RecClip>(w, "k", RECT{10, 10, 50, 50});
  RecWidget* e = Child(k, "e", RECT{40, 40, 30, 30});
  std::string seen;
  e->on_draw = [&](DRAW_PORT* p, RECT rect) {
    const RECT clip = p->GetClip();
    seen = std::to_string(p->GetOrigin().x) + "," + std::to_string(p->GetOrigin().y) + " " + std::to_string(rect.x) +
           "," + std::to_string(clip.x) + "," + std::to_string(clip.width);
  };
  e->DrawNow();
  // Origin: the frame origins of w and k; clip: k's visible area in k's space; rect: e's frame.
  EXPECT_EQ(seen, "110,110 40,0,50");
  EXPECT_EQ(port.origin, (POINT{1, 1}));
  seen.clear();
  e->SetVisible(false, false);
  e->DrawNow();
  EXPECT_TRUE(seen.empty());
}

}  // namespace
