/*
 * Keeps one caret per thread in a thread_local record and turns each change into an invalidation
 * of the caret's rectangle in its owner, whose repaint draws or erases it. A caret exists while
 * owner is set, and it is visible only while hide_count is 0, which CaretShownIn reports to the
 * painter.
 */
#include "platform/user/Caret.h"

#include <atomic>

#include "platform/user/Paint.h"
#include "platform/user/Window.h"

namespace plat {

namespace {

struct CaretState {
  HWND owner = nullptr;
  int width = 1;
  int height = 1;
  POINT pos;
  // Above zero means hidden; creation and DestroyCaret's reset both start at 1, so a new caret
  // needs one ShowCaret to appear.
  int hide_count = 1;
};

thread_local CaretState caret;

void Refresh() {
  if (!caret.owner || !IsWindow(caret.owner)) return;
  RECT r{caret.pos.x, caret.pos.y, caret.pos.x + caret.width, caret.pos.y + caret.height};
  InvalidateRect(caret.owner, &r, FALSE);
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  caret.owner = hwnd;
  caret.width = width > 0 ? width : 1;
  caret.height = height > 0 ? height : 1;
  caret.pos = POINT{0, 0};
  caret.hide_count = 1;
  return TRUE;
}

BOOL DestroyCaret() {
  if (!caret.owner) return FALSE;
  const bool shown = caret.hide_count == 0;
  if (shown) Refresh();
  caret = CaretState{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!caret.owner || (hwnd && hwnd != caret.owner) || caret.hide_count == 0) return FALSE;
  if (--caret.hide_count == 0) Refresh();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!caret.owner) return FALSE;
  if (caret.pos.x == x && caret.pos.y == y) return TRUE;
  // The old rectangle is invalidated before the move and the new one after, so both erase and
  // redraw happen.
  if (caret.hide_count == 0) Refresh();
  caret.pos = POINT{x, y};
  if (caret.hide_count == 0) Refresh();
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  if (!point || !caret.owner) return FALSE;
  *point = caret.pos;
  return TRUE;
}

namespace user {

bool CaretShownIn(HWND hwnd, RECT* r) {
  if (caret.owner != hwnd || caret.hide_count != 0) return false;
  if (r) *r = RECT{caret.pos.x, caret.pos.y, caret.pos.x + caret.width, caret.pos.y + caret.height};
  return true;
}

}  // namespace user

}  // namespace plat
