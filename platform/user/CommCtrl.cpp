/*
 * Registers the standard controls and gives them shared helpers: WM_NOTIFY and NM_CUSTOMDRAW
 * notices sent to the parent, and window text read, copied into caller buffers or measured in a
 * control's font.
 */
#include "platform/user/CommCtrl.h"

#include <algorithm>

#include "platform/gdi/Text.h"
#include "platform/user/Messages.h"

namespace plat {

void InitCommonControls() { RegisterStandardControls(); }

}  // namespace plat

namespace plat::user {

// Fills the header's sender fields; with no parent nothing is sent and 0 is returned.
LRESULT SendNotify(HWND control, UINT code, NMHDR* header) {
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  HWND parent = GetParent(control);
  if (!parent) return 0;
  return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

LRESULT CustomDraw(HWND control, NMCUSTOMDRAW* draw, DWORD stage, HDC hdc, const RECT& rect, DWORD_PTR item,
                   UINT item_state, LPARAM item_param) {
  draw->dwDrawStage = stage;
  draw->hdc = hdc;
  draw->rc = rect;
  draw->dwItemSpec = item;
  draw->uItemState = item_state;
  draw->lItemlParam = item_param;
  return SendNotify(control, NM_CUSTOMDRAW, &draw->hdr);
}

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// Returns 0 for a null buffer or a non-positive size. Otherwise it truncates to size minus 1:
// "hello" with size 3 copies "he" and returns 2.
int CopyText(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const int n = std::min(static_cast<int>(text.size()), size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = '\0';
  return n;
}

int TextWidth(HFONT font, const std::string& text) {
  // Empty text returns 0 without creating a DC. Otherwise the font is restored before the DC is
  // deleted.
  if (text.empty()) return 0;
  HDC hdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(hdc, ControlFont(font));
  SIZE size;
  GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(hdc, old);
  DeleteDC(hdc);
  return size.cx;
}

}  // namespace plat::user
