/*
 * Implements the static control window class, and StaticProc handles every message sent to it.
 * Each window keeps a StaticState, obtained through StateForMessage and released on WM_NCDESTROY
 * by DetachState. Paint picks its drawing from the SS_TYPEMASK bits of the style: filled or framed
 * system-colour rectangles, etched edges, an owner-draw request, a bitmap, or text laid out with
 * flags built by TextFormat. STM_SETIMAGE stores a handle and then lets FitToImage resize the
 * window to the bitmap. RegisterStaticClass registers StaticProc under the standard static class
 * name.
 */
#include "platform/user/Static.h"

#include <string>

#include "platform/gdi/Colors.h"
#include "platform/gdi/Text.h"
#include "platform/user/Cursor.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"

namespace plat {

namespace static_control {
namespace {

struct StaticState {
  // Holds what WM_SETFONT stored through FontMessage; Paint selects it via ControlFont for every
  // type, not only text.
  HFONT font = nullptr;
  // Set by STM_SETIMAGE or STM_SETICON; the getters return it unchanged and nothing here deletes
  // it.
  HANDLE image = nullptr;  // bitmap or icon, by the style
  HICON icon = nullptr;
};

// GetWindowTextA counts the terminating null in its size, so the buffer gets length + 1 bytes and
// is then trimmed: length 5 gives a 6-byte buffer cut back to 5 characters, and length 0 gives an
// empty string.
std::string TextOf(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  GetWindowTextA(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

// Alignment comes from the control type, and the default case covers SS_LEFT. For example,
// SS_CENTER | SS_CENTERIMAGE yields DT_EXPANDTABS | DT_CENTER | DT_SINGLELINE | DT_VCENTER,
// because the centre-image step removes word wrapping.
UINT TextFormat(DWORD style) {
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      format |= DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      format |= DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_SIMPLE:
      format |= DT_LEFT | DT_SINGLELINE;
      break;
    case SS_LEFTNOWORDWRAP:
      format |= DT_LEFT;
      break;
    default:
      format |= DT_LEFT | DT_WORDBREAK;
      break;
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // DT_VCENTER only works with DT_SINGLELINE, so vertical centring costs wrapping.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
      format |= DT_END_ELLIPSIS;
      break;
    case SS_PATHELLIPSIS:
      format |= DT_PATH_ELLIPSIS;
      break;
    case SS_WORDELLIPSIS:
      format |= DT_WORD_ELLIPSIS;
      break;
    default:
      break;
  }
  return format;
}

// Returns without drawing when there is no bitmap or GetObject fails. When centring, a client 100
// wide with a bitmap 40 wide gives x = 30, and a bitmap larger than the client gives a negative
// offset whose overflow is clipped.
void PaintBitmap(HDC hdc, HBITMAP bitmap, const RECT& client, bool centre) {
  BITMAP bm;
  if (!bitmap || !GetObject(bitmap, sizeof(bm), &bm)) return;
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bitmap);
  int x = client.left;
  int y = client.top;
  if (centre) {
    x = (client.left + client.right - bm.bmWidth) / 2;
    y = (client.top + client.bottom - bm.bmHeight) / 2;
  }
  BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // The previous bitmap goes back into the memory DC before DeleteDC, so the caller's bitmap is
  // not left selected in a deleted DC.
  SelectObject(mem, old);
  DeleteDC(mem);
}

void Paint(HWND hwnd, StaticState* s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const DWORD style = user::WindowStyle(hwnd);
  const DWORD type = style & SS_TYPEMASK;
  // The old font is restored at the end for every branch of the switch.
  HGDIOBJ old_font = SelectObject(hdc, user::ControlFont(s->font));
  auto fill_sys = [&](int color) { FillRect(hdc, &client, GetSysColorBrush(color)); };
  auto frame_sys = [&](int color) { FrameRect(hdc, &client, GetSysColorBrush(color)); };
  switch (type) {
    case SS_BLACKRECT:
      fill_sys(COLOR_WINDOWFRAME);
      break;
    case SS_GRAYRECT:
      fill_sys(COLOR_3DSHADOW);
      break;
    case SS_WHITERECT:
      fill_sys(COLOR_3DHILIGHT);
      break;
    case SS_BLACKFRAME:
      frame_sys(COLOR_WINDOWFRAME);
      break;
    case SS_GRAYFRAME:
      frame_sys(COLOR_3DSHADOW);
      break;
    case SS_WHITEFRAME:
      frame_sys(COLOR_3DHILIGHT);
      break;
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME: {
      RECT r = client;
      // One etched line on top for horizontal, on the left for vertical, or all four sides for a
      // frame.
      const UINT sides = type == SS_ETCHEDHORZ ? BF_TOP : type == SS_ETCHEDVERT ? BF_LEFT : BF_RECT;
      DrawEdge(hdc, &r, EDGE_ETCHED, sides);
      break;
    }
    case SS_OWNERDRAW: {
      // The parent draws the whole client area; the only state passed is ODS_DISABLED when
      // WS_DISABLED is set.
      user::SendDrawItem(hwnd, ODT_STATIC, 0, (style & WS_DISABLED) ? ODS_DISABLED : 0, hdc, client, 0);
      break;
    }
    case SS_BITMAP:
    case SS_ICON:
    case SS_ENHMETAFILE: {
      // Image types are cleared with the parent's WM_CTLCOLORSTATIC brush before drawing.
      FillRect(hdc, &client, user::ControlColors(hwnd, hdc, WM_CTLCOLORSTATIC));
      // Icons have no drawing in this layer yet; the handle is kept for STM_GETICON.
      if (type == SS_BITMAP)
        PaintBitmap(hdc, static_cast<HBITMAP>(static_cast<HGDIOBJ>(s->image)), client,
                    (style & SS_CENTERIMAGE) != 0);
      break;
    }
    default: {
      HBRUSH back = user::ControlColors(hwnd, hdc, WM_CTLCOLORSTATIC);
      // SS_SIMPLE fills only when the parent supplies a brush; every other text type always fills.
      if (type != SS_SIMPLE || back) FillRect(hdc, &client, back);
      const std::string text = TextOf(hwnd);
      if (!text.empty()) {
        // The text is transparent so the fill shows through it; a disabled control draws in the
        // gray text colour, and both settings are restored afterwards.
        const int old_mode = SetBkMode(hdc, TRANSPARENT);
        COLORREF old_color = 0;
        const bool disabled = (style & WS_DISABLED) != 0;
        if (disabled) old_color = SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        RECT r = client;
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &r, TextFormat(style));
        if (disabled) SetTextColor(hdc, old_color);
        SetBkMode(hdc, old_mode);
      }
      break;
    }
  }
  // Drawn after the content so the sunken border sits on top of fills and images.
  if (style & SS_SUNKEN) {
    RECT r = client;
    DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT);
  }
  SelectObject(hdc, old_font);
}

// A bitmap static takes the bitmap's size unless told to keep its own.
void FitToImage(HWND hwnd) {
  auto* s = user::StateOf<StaticState>(hwnd);
  const DWORD style = user::WindowStyle(hwnd);
  // Skipped for non-bitmap types, for SS_CENTERIMAGE or SS_REALSIZECONTROL, and when no image is
  // set.
  if ((style & SS_TYPEMASK) != SS_BITMAP || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) || !s->image)
    return;
  BITMAP bm;
  if (!GetObject(static_cast<HGDIOBJ>(s->image), sizeof(bm), &bm)) return;
  SetWindowPos(hwnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = user::StateForMessage<StaticState>(hwnd, message);
  // Messages for which no state is returned go straight to the default procedure.
  if (!s) return DefWindowProcA(hwnd, message, wparam, lparam);
  const DWORD style = user::WindowStyle(hwnd);
  switch (message) {
    case WM_NCDESTROY:
      return user::DetachState(hwnd, s, message, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // Without SS_NOTIFY, clicks pass through to the window below, so the click notifications
      // further down are only reached with SS_NOTIFY.
      return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_ERASEBKGND:
      // Paint fills its own background, so erasing here would only cause flicker.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, s, hdc); });
    case WM_SETFONT:
    case WM_GETFONT:
      return user::FontMessage(hwnd, message, wparam, lparam, &s->font);
    case WM_SETTEXT: {
      // The default procedure stores the new text first, so the redraw shows it.
      const LRESULT result = DefWindowProcA(hwnd, message, wparam, lparam);
      user::Redraw(hwnd);
      return result;
    }
    case WM_ENABLE:
      if (style & SS_NOTIFY) user::NotifyParent(hwnd, wparam ? STN_ENABLE : STN_DISABLE);
      user::Redraw(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      if (style & SS_NOTIFY) user::NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) user::NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case STM_SETIMAGE: {
      const DWORD type = style & SS_TYPEMASK;
      // A handle whose kind does not match the control type is refused with 0 and the current
      // image is kept; otherwise the previous handle is returned to the caller.
      const bool fits = (wparam == IMAGE_BITMAP && type == SS_BITMAP) ||
                        ((wparam == IMAGE_ICON || wparam == IMAGE_CURSOR) && type == SS_ICON);
      if (!fits) return 0;
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(lparam);
      FitToImage(hwnd);
      user::Redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(s->image);
    case STM_SETICON: {
      // Unlike STM_SETIMAGE, this path does not resize the window to the image.
      if ((style & SS_TYPEMASK) != SS_ICON) return 0;
      HANDLE old = s->image;
      s->image = reinterpret_cast<HANDLE>(wparam);
      user::Redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return (style & SS_TYPEMASK) == SS_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace static_control

namespace user {

bool RegisterStaticClass() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at StaticProc, and the redraw styles
  // repaint centred layouts when the window is resized.
  return RegisterControlClass(WC_STATICA, static_control::StaticProc,
                              CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS);
}

}  // namespace user

}  // namespace plat
