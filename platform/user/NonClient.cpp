/*
 * Implements the default non-client behaviour of windows. WindowFrame derives every frame part
 * (outer border, inner edge, caption, caption buttons, scroll-bar places) from the style bits,
 * extended style and window size, and the client-rectangle calculation, hit test and painting all
 * read that one object. DefNonClient, registered once by InstallNonClient, routes the non-client
 * messages to small handlers. A press on the frame becomes a WM_SYSCOMMAND, which RunSysCommand
 * turns into a modal move/size loop, a show command or WM_CLOSE. The handlers write nc_active,
 * nc_pressed, nc_hot and text in the window record under WindowLock, and PaintFrameNow reads them
 * back to repaint the frame at once.
 */
#include "platform/user/NonClient.h"

#include <algorithm>
#include <mutex>

#include "platform/backend/Backend.h"
#include "platform/gdi/Colors.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextLayout.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Geometry.h"
#include "platform/user/Icon.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/ScrollBar.h"
#include "platform/user/WindowRecord.h"

namespace plat {

namespace {

using user::LookupWindow;
using user::LookupWindowLocked;
using user::WindowLock;

// Input messages the modal loops read; the input unit gives them their meaning.
constexpr UINT kMouseMove = 0x0200;
constexpr UINT kLButtonUp = 0x0202;
constexpr UINT kCancelMode = 0x001F;
constexpr UINT kCaptureChanged = 0x0215;
constexpr WPARAM kVkReturn = 0x0D;
constexpr WPARAM kVkEscape = 0x1B;

// Half-open test: left and top are inside, right and bottom are not, so (10, 5) is outside {0, 0,
// 10, 10}.
bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// Zero or negative width or height counts as empty, so RECT{} is empty and contains no point.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Each 16-bit half is read as signed, so a point left of or above the screen origin stays
// negative; a low word of 0xFFFF gives x = -1.
POINT PointFromLParam(LPARAM lparam) {
  return POINT{static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam))),
               static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lparam)))};
}
// Inverse of PointFromLParam; each coordinate is cut to its low 16 bits.
LPARAM LParamFromPoint(POINT p) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// Skipping empty rectangles lets callers pass ButtonRect or scroll-rect results without checking
// them first.
void Fill(HDC hdc, const RECT& r, int color) {
  if (!Empty(r)) FillRect(hdc, &r, GetSysColorBrush(color));
}

void Line(HDC hdc, int x0, int y0, int x1, int y1) {
  MoveToEx(hdc, x0, y0, nullptr);
  LineTo(hdc, x1, y1);
}

// The glyph of a caption button, drawn with the current pen inside `r`.
void Glyph(HDC hdc, const RECT& r, LRESULT which, bool zoomed, int color) {
  // A one-pixel pen in the requested system colour; the previous object is selected back and the
  // pen deleted at the end.
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(color));
  HGDIOBJ old = SelectObject(hdc, pen);
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  // Half the shorter side less 3, never below 2; a 16x14 button gives 14 / 2 - 3 = 4.
  const int half = std::max(2, std::min(user::Width(r), user::Height(r)) / 2 - 3);
  switch (which) {
    case HTCLOSE:
      // Each diagonal is drawn twice, one pixel apart in x, for a two-pixel-wide cross.
      for (int d = 0; d < 2; ++d) {
        Line(hdc, cx - half + d, cy - half, cx + half + d, cy + half);
        Line(hdc, cx + half - 1 + d, cy - half, cx - half - 1 + d, cy + half);
      }
      break;
    case HTMAXBUTTON:
      // The maximised state shows the restore glyph: a box at the lower left plus the top and
      // right lines of a second box behind it.
      if (zoomed) {
        Rectangle(hdc, cx - half, cy - half + 3, cx + half - 2, cy + half + 1);
        Line(hdc, cx - half + 2, cy - half, cx + half + 1, cy - half);
        Line(hdc, cx + half, cy - half, cx + half, cy + half - 2);
      } else {
        // The plain maximise glyph is one box whose top line is doubled.
        Rectangle(hdc, cx - half, cy - half, cx + half + 1, cy + half + 1);
        Line(hdc, cx - half, cy - half + 1, cx + half + 1, cy - half + 1);
      }
      break;
    case HTMINBUTTON:
      // Minimise is a two-pixel-thick bar along the bottom of the glyph area.
      Line(hdc, cx - half, cy + half - 1, cx + half - 1, cy + half - 1);
      Line(hdc, cx - half, cy + half, cx + half - 1, cy + half);
      break;
    default:
      break;
  }
  SelectObject(hdc, old);
  DeleteObject(pen);
}

}  // namespace

// ---- the frame ------------------------------------------------------------------

WindowFrame::WindowFrame(DWORD style, DWORD ex_style, int width, int height)
    : style_(style), ex_style_(ex_style), width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const bool maximized = style & WS_MAXIMIZE;
  // The first match sets the border: sizing frame, then dialog frame (style or extended style),
  // then thin border; with none it stays 0.
  if (style & WS_THICKFRAME)
    border_ = GetSystemMetrics(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME))
    border_ = GetSystemMetrics(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    border_ = GetSystemMetrics(SM_CXBORDER);
  // A maximised window fills the work area; its border would only eat into it.
  if (maximized && !(style & WS_CHILD)) border_ = 0;
  // Both edge kinds add up when both extended styles are set.
  if (ex_style & WS_EX_CLIENTEDGE) edge_ += GetSystemMetrics(SM_CXEDGE);
  if (ex_style & WS_EX_STATICEDGE) edge_ += GetSystemMetrics(SM_CXBORDER);
  // Every bit of WS_CAPTION must be set; a style carrying only part of them gets no caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    small_caption_ = ex_style & WS_EX_TOOLWINDOW;
    // The height is kept one less than the metric; the line under the caption is added back for
    // the top inset.
    caption_height_ = GetSystemMetrics(small_caption_ ? SM_CYSMCAPTION : SM_CYCAPTION) - 1;
  }
  // With a caption metric of 19, caption_height_ is 18 and the top inset gains 19.
  const int caption = caption_height_ ? caption_height_ + 1 : 0;
  insets_.left = border_ + edge_;
  insets_.top = border_ + caption + edge_;
  // The scroll bars take room inside border and edge, so ClientRect excludes them. With border 4,
  // client edge 2, caption metric 19 and bar width 17, insets are left 6, top 25, right 23, bottom
  // 6.
  insets_.right = border_ + edge_ + ((style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  insets_.bottom = border_ + edge_ + ((style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
}

// Style and window rectangle are read under the lock; an unknown handle gives a zero-size frame,
// which hit-tests HTNOWHERE everywhere and paints nothing.
WindowFrame WindowFrame::Of(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  if (!record) return WindowFrame(0, 0, 0, 0);
  DWORD style = record->style;
  // WM_SETREDRAW FALSE hides the window from painting, not its frame.
  return WindowFrame(style, record->ex_style, user::Width(record->window_rect),
                     user::Height(record->window_rect));
}

RECT WindowFrame::ClientRect() const {
  // A minimised window has a zero-size client rectangle at the inset corner.
  if (style_ & WS_MINIMIZE) return RECT{insets_.left, insets_.top, insets_.left, insets_.top};
  RECT r{insets_.left, insets_.top, width_ - insets_.right, height_ - insets_.bottom};
  // A window smaller than its insets gets an empty client rectangle, not an inverted one: width 20
  // with insets 6 and 23 gives right = 6.
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

// The caption lies inside the outer border only; the client or static edge sits below it.
RECT WindowFrame::CaptionRect() const {
  if (!caption_height_) return RECT{};
  return RECT{border_, border_, width_ - border_, border_ + caption_height_};
}

// Needs both a caption and WS_SYSMENU. Buttons go right to left: close 2 pixels in from the
// caption's right, maximise 2 pixels left of close, minimise touching maximise.
RECT WindowFrame::ButtonRect(LRESULT which) const {
  if (!caption_height_ || !(style_ & WS_SYSMENU)) return RECT{};
  const RECT caption = CaptionRect();
  // Each button is its metric less 2 wide and less 4 tall, starting 2 pixels below the caption
  // top.
  const int bw = small_caption_ ? GetSystemMetrics(SM_CXSMSIZE) - 2 : GetSystemMetrics(SM_CXSIZE) - 2;
  const int bh = small_caption_ ? GetSystemMetrics(SM_CYSMSIZE) - 4 : GetSystemMetrics(SM_CYSIZE) - 4;
  const int top = caption.top + 2;
  const RECT close{caption.right - 2 - bw, top, caption.right - 2, top + bh};
  // Minimise and maximise are laid out together when either box style is set; Paint greys the one
  // whose style bit is missing and TrackCaptionButton refuses it.
  const bool boxes = !small_caption_ && (style_ & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  const RECT max{close.left - 2 - bw, top, close.left - 2, top + bh};
  const RECT min{max.left - bw, top, max.left, top + bh};
  switch (which) {
    case HTCLOSE:
      return close;
    case HTMAXBUTTON:
      return boxes ? max : RECT{};
    case HTMINBUTTON:
      return boxes ? min : RECT{};
    case HTSYSMENU: {
      // No icon place on a small caption or a modal dialog frame; otherwise a small-icon square
      // one pixel in from the caption corner.
      if (small_caption_ || (ex_style_ & WS_EX_DLGMODALFRAME)) return RECT{};
      const int size = GetSystemMetrics(SM_CXSMICON);
      return RECT{caption.left + 1, caption.top + 1, caption.left + 1 + size, caption.top + 1 + size};
    }
    default:
      return RECT{};
  }
}

RECT WindowFrame::VScrollRect() const {
  // The bar lies just right of the client rectangle, spanning the client height.
  if (!(style_ & WS_VSCROLL) || (style_ & WS_MINIMIZE)) return RECT{};
  const RECT client = ClientRect();
  return RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
}

RECT WindowFrame::HScrollRect() const {
  // The bar lies just below the client rectangle, spanning the client width.
  if (!(style_ & WS_HSCROLL) || (style_ & WS_MINIMIZE)) return RECT{};
  const RECT client = ClientRect();
  return RECT{client.left, client.bottom, client.right, client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
}

LRESULT WindowFrame::HitTest(POINT p) const {
  // Order matters: outside, minimised, client, outer border band, caption, scroll bars, grow box;
  // anything left, such as edge pixels, is HTBORDER.
  if (p.x < 0 || p.y < 0 || p.x >= width_ || p.y >= height_) return HTNOWHERE;
  if (style_ & WS_MINIMIZE) return HTCAPTION;
  if (Inside(ClientRect(), p)) return HTCLIENT;
  // A maximised window is not sizable even with a sizing frame.
  const bool sizing = (style_ & WS_THICKFRAME) && !(style_ & WS_MAXIMIZE);
  const bool in_border =
      p.x < border_ || p.y < border_ || p.x >= width_ - border_ || p.y >= height_ - border_;
  if (in_border) {
    if (!sizing) return HTBORDER;
    // The corners reach along the edges as far as a caption button is wide.
    const int corner = GetSystemMetrics(SM_CXSIZE);
    const bool left = p.x < corner;
    const bool right = p.x >= width_ - corner;
    const bool top = p.y < corner;
    const bool bottom = p.y >= height_ - corner;
    // The top and bottom bands are tested before the side bands, so a corner pixel is settled by
    // them.
    if (p.y < border_) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (p.y >= height_ - border_) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (p.x < border_) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
    return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
  }
  if (caption_height_) {
    RECT band = CaptionRect();
    band.bottom += 1;  // the line under the caption belongs to it
    if (Inside(band, p)) {
      // Tried in the order close, maximise, minimise, system menu; empty rectangles never match.
      for (LRESULT button : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON, HTSYSMENU})
        if (Inside(ButtonRect(button), p)) return button;
      return HTCAPTION;
    }
  }
  if (Inside(VScrollRect(), p)) return HTVSCROLL;
  if (Inside(HScrollRect(), p)) return HTHSCROLL;
  const RECT v = VScrollRect();
  const RECT h = HScrollRect();
  // The square where both bars meet is a grow box only with a sizing frame.
  if (!Empty(v) && !Empty(h) && Inside(RECT{v.left, h.top, v.right, h.bottom}, p))
    return (style_ & WS_THICKFRAME) ? HTGROWBOX : HTBORDER;
  return HTBORDER;
}

void WindowFrame::Paint(HDC hdc, const std::string& title, bool active, LRESULT pressed, HICON icon) const {
  if (!hdc || width_ <= 0 || height_ <= 0) return;
  // r shrinks inward as each border ring is drawn.
  RECT r{0, 0, width_, height_};
  // Outer border.
  if (border_ >= 2) {
    // A raised two-pixel edge, then one ring per remaining pixel; the innermost ring is face
    // colour, the rest border colour. Border 4 gives the edge, one border-colour ring and one face
    // ring.
    DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    const int rest = border_ - 2;
    const int band =
        (style_ & WS_THICKFRAME) ? (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER) : COLOR_3DFACE;
    for (int i = 0; i < rest; ++i) {
      FrameRect(hdc, &r, GetSysColorBrush(i == rest - 1 ? COLOR_3DFACE : band));
      InflateRect(&r, -1, -1);
    }
  } else if (border_ == 1) {
    // A thin border is a single window-frame-colour ring.
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  // Caption bar, its title and buttons.
  if (caption_height_) {
    const RECT caption = CaptionRect();
    Fill(hdc, caption, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    // The line under the caption, matching the extra pixel in the top inset and in HitTest's
    // caption band.
    Fill(hdc, RECT{caption.left, caption.bottom, caption.right, caption.bottom + 1}, COLOR_3DFACE);
    // The title starts after the icon place when there is one, else 2 pixels into the caption.
    int text_left = caption.left + 2;
    const RECT icon_rect = ButtonRect(HTSYSMENU);
    if (!Empty(icon_rect)) {
      text_left = icon_rect.right + 2;
      if (icon)
        DrawIconEx(hdc, icon_rect.left, icon_rect.top, icon, icon_rect.right - icon_rect.left,
                   icon_rect.bottom - icon_rect.top, 0, nullptr, DI_NORMAL);
    }
    int text_right = caption.right - 2;
    for (LRESULT button : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON}) {
      const RECT b = ButtonRect(button);
      if (Empty(b)) continue;
      // Each present button pulls the title's right end to 2 pixels left of it, so the title ends
      // before the leftmost button.
      text_right = std::min<int>(text_right, b.left - 2);
      RECT face = b;
      Fill(hdc, face, COLOR_3DFACE);
      // The pressed button is drawn sunken with its glyph shifted one pixel down and right;
      // PaintFrameNow passes 0 while the mouse is off the button.
      DrawEdge(hdc, &face, pressed == button ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
      // Close is always drawn enabled here; a box whose style bit is missing gets a grey glyph.
      const bool enabled = button == HTCLOSE || (button == HTMAXBUTTON && (style_ & WS_MAXIMIZEBOX)) ||
                           (button == HTMINBUTTON && (style_ & WS_MINIMIZEBOX));
      RECT glyph = b;
      if (pressed == button) OffsetRect(&glyph, 1, 1);
      Glyph(hdc, glyph, button, (style_ & WS_MAXIMIZE) != 0, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    }
    // The font is made for each paint and deleted after; mode, colour and font are restored in
    // reverse order.
    if (!title.empty() && text_right > text_left) {
      LOGFONTA lf = user::CaptionLogFont(small_caption_);
      HFONT font = CreateFontIndirectA(&lf);
      HGDIOBJ old_font = SelectObject(hdc, font);
      const int old_mode = SetBkMode(hdc, TRANSPARENT);
      const COLORREF old_color =
          SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      RECT text{text_left, caption.top, text_right, caption.bottom};
      // One line, vertically centred, cut with an ellipsis, with & shown as typed.
      DrawTextA(hdc, title.c_str(), static_cast<int>(title.size()), &text,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      SetTextColor(hdc, old_color);
      SetBkMode(hdc, old_mode);
      SelectObject(hdc, old_font);
      DeleteObject(font);
    }
  }
  // Edges around the client area and the scroll-bar places.
  if (edge_ && !(style_ & WS_MINIMIZE)) {
    const RECT client = ClientRect();
    const RECT v = VScrollRect();
    const RECT h = HScrollRect();
    RECT inner{client.left - edge_, client.top - edge_,
               std::max(client.right, Empty(v) ? client.right : v.right) + edge_,
               std::max(client.bottom, Empty(h) ? client.bottom : h.bottom) + edge_};
    if (ex_style_ & WS_EX_CLIENTEDGE) DrawEdge(hdc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (ex_style_ & WS_EX_STATICEDGE) DrawEdge(hdc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  }
  // The bar places and their corner square are filled with face colour underneath whatever the
  // scroll-bar unit draws.
  Fill(hdc, VScrollRect(), COLOR_3DFACE);
  Fill(hdc, HScrollRect(), COLOR_3DFACE);
  const RECT v = VScrollRect();
  const RECT h = HScrollRect();
  if (!Empty(v) && !Empty(h)) Fill(hdc, RECT{v.left, h.top, v.right, h.bottom}, COLOR_3DFACE);
}

// ---- AdjustWindowRect -------------------------------------------------------------

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD ex_style) {
  // The menu flag is ignored. Client {0, 0, 100, 50} with insets 6, 25, 6, 6 becomes {-6, -25,
  // 106, 56}.
  if (!rect) return FALSE;
  // Scroll bars are not part of the adjustment, as callers expect.
  const WindowFrame frame(style & ~(WS_VSCROLL | WS_HSCROLL | WS_MAXIMIZE | WS_MINIMIZE), ex_style, 0, 0);
  const RECT insets = frame.Insets();
  rect->left -= insets.left;
  rect->top -= insets.top;
  rect->right += insets.right;
  rect->bottom += insets.bottom;
  return TRUE;
}

namespace {

// Paints the frame of a window now, limited to `screen_limit` when given.
void PaintFrameNow(HWND hwnd, HRGN screen_limit) {
  const WindowFrame frame = WindowFrame::Of(hwnd);
  const RECT insets = frame.Insets();
  // A frame with no insets has nothing to paint.
  if (!insets.left && !insets.top && !insets.right && !insets.bottom) return;
  // The text is copied under the lock into a buffer that stays zero-terminated; more than 511
  // bytes are cut.
  char title[512] = {};
  bool active = false;
  LRESULT pressed = 0;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return;
    const size_t count = std::min(record->text.size(), sizeof title - 1);
    std::copy_n(record->text.data(), count, title);
    active = record->nc_active;
    // A pressed button shows only while the mouse stays on it.
    pressed = record->nc_hot ? record->nc_pressed : 0;
  }
  // A window DC, intersected with the given region when there is one.
  HDC hdc = GetDCEx(hwnd, screen_limit, DCX_WINDOW | (screen_limit ? DCX_INTERSECTRGN : 0));
  if (!hdc) return;
  const RECT client = frame.ClientRect();
  // Excluding the client rectangle keeps frame painting off client pixels.
  ExcludeClipRect(hdc, client.left, client.top, client.right, client.bottom);
  frame.Paint(hdc, title, active, pressed, user::CaptionIcon(hwnd));
  ReleaseDC(hwnd, hdc);
}

// Screen rectangle of a window and its parent's client origin.
void Placement(HWND hwnd, RECT* screen, POINT* parent_origin) {
  *screen = user::WindowRectOnScreen(hwnd);
  *parent_origin = POINT{};
  // The parent origin stays (0, 0) for a desktop child; for a child window SetWindowPos takes
  // parent-client coordinates, so the loop subtracts it.
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  if (parent && parent != GetDesktopWindow()) ClientToScreen(parent, parent_origin);
}

// Where a mouse message points, on the screen.
bool ScreenPointOf(const MSG& msg, POINT* p) {
  // Client mouse messages carry client coordinates and are converted through msg.hwnd; a message
  // without a window keeps its point as is.
  if (msg.message == kMouseMove || msg.message == kLButtonUp) {
    *p = PointFromLParam(msg.lParam);
    return msg.hwnd ? ClientToScreen(msg.hwnd, p) != FALSE : true;
  }
  // Non-client mouse messages already carry screen coordinates; any other message yields false.
  if (msg.message == WM_NCMOUSEMOVE || msg.message == WM_NCLBUTTONUP) {
    *p = PointFromLParam(msg.lParam);
    return true;
  }
  return false;
}

void SetNativeCapture(HWND hwnd) {
  // Capture goes on the top-level window, and only when it has an open backend window; a null
  // handle releases it.
  HWND top = user::TopLevelOf(hwnd);
  if (auto record = LookupWindow(top); record && record->backend_open)
    backend::Current().SetCapture(hwnd ? top : nullptr);
}

// The modal loop of SC_MOVE and SC_SIZE: follows the mouse until the button
// goes up; Escape puts the window back.
void MoveSizeLoop(HWND hwnd, WPARAM command, POINT start) {
  // The low four bits hold the edge: SC_SIZE + WMSZ_BOTTOMRIGHT is 0xF008, edge 8. A move ignores
  // them.
  const bool moving = (command & 0xFFF0) == SC_MOVE;
  const WPARAM edge = command & 0x000F;
  // A size command without a valid edge returns before sending anything.
  if (!moving && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) return;
  RECT origin_rect;
  POINT parent_origin;
  Placement(hwnd, &origin_rect, &parent_origin);
  MINMAXINFO limits;
  // Limits start from the system metrics; WM_GETMINMAXINFO lets the window change them.
  limits.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  limits.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  SetNativeCapture(hwnd);
  RECT current = origin_rect;
  bool done = false;
  bool cancel = false;
  // The loop also ends once the window is destroyed.
  while (!done && IsWindow(hwnd)) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // An error (-1) ends the loop as well.
    if (got <= 0) {
      // WM_QUIT belongs to the outer loop.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    POINT p;
    if (msg.message == kMouseMove || msg.message == WM_NCMOUSEMOVE) {
      // A point in the window would be read against where the window
      // stands now, moved since: the screen point the input came with.
      if (msg.message == kMouseMove)
        p = msg.pt;
      else if (!ScreenPointOf(msg, &p))
        continue;
      // The offset from the start point is applied to origin_rect each time, never to the last
      // rectangle, so steps do not accumulate.
      const int dx = p.x - start.x;
      const int dy = p.y - start.y;
      RECT next = origin_rect;
      if (moving) {
        OffsetRect(&next, dx, dy);
        SendMessageA(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&next));
      } else {
        const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
        const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
        const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
        const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
        // Taking the larger of the two as the upper bound keeps std::clamp valid when the maximum
        // is below the minimum.
        const auto clamp_w = [&](int w) {
          return std::clamp<int>(w, limits.ptMinTrackSize.x,
                                 std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x));
        };
        const auto clamp_h = [&](int h) {
          return std::clamp<int>(h, limits.ptMinTrackSize.y,
                                 std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y));
        };
        // Sizing from the left keeps the right side fixed: width 300 and dx = -40 give 340, and
        // left = right - 340. Sizing from the right keeps the left fixed.
        if (left) next.left = next.right - clamp_w(user::Width(origin_rect) - dx);
        if (right) next.right = next.left + clamp_w(user::Width(origin_rect) + dx);
        if (top) next.top = next.bottom - clamp_h(user::Height(origin_rect) - dy);
        if (bottom) next.bottom = next.top + clamp_h(user::Height(origin_rect) + dy);
        // WM_SIZING may change next before it is applied.
        SendMessageA(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&next));
      }
      // The window moves only when the rectangle changed; a move keeps its size.
      if (!EqualRect(&next, &current)) {
        current = next;
        SetWindowPos(hwnd, nullptr, current.left - parent_origin.x, current.top - parent_origin.y,
                     user::Width(current), user::Height(current),
                     SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0));
      }
      continue;
    }
    // Releasing the button ends the loop and keeps the new placement.
    if (msg.message == kLButtonUp || msg.message == WM_NCLBUTTONUP) {
      done = true;
      continue;
    }
    // Return keeps the placement, Escape cancels it.
    if (msg.message == WM_KEYDOWN && (msg.wParam == kVkEscape || msg.wParam == kVkReturn)) {
      cancel = msg.wParam == kVkEscape;
      done = true;
      continue;
    }
    if (msg.message == kCancelMode || msg.message == kCaptureChanged) {
      cancel = true;
      done = true;
      continue;
    }
    // Other messages are dispatched so painting and timers go on during the loop.
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // A cancel puts the window back only if it actually moved or resized.
  if (cancel && IsWindow(hwnd) && !EqualRect(&current, &origin_rect))
    SetWindowPos(hwnd, nullptr, origin_rect.left - parent_origin.x, origin_rect.top - parent_origin.y,
                 user::Width(origin_rect), user::Height(origin_rect), SWP_NOZORDER | SWP_NOACTIVATE);
  // Capture is released before WM_EXITSIZEMOVE.
  SetNativeCapture(nullptr);
  if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

void SetPressed(HWND hwnd, LRESULT button, bool hot) {
  bool changed = false;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return;
    // The frame is repainted only when button or hot state changes, after the lock is released,
    // since PaintFrameNow takes it again.
    changed = record->nc_pressed != static_cast<int>(button) || record->nc_hot != hot;
    record->nc_pressed = static_cast<int>(button);
    record->nc_hot = hot;
  }
  if (changed) PaintFrameNow(hwnd, nullptr);
}

// A caption button follows the mouse until release; a release on it runs its command.
void TrackCaptionButton(HWND hwnd, LRESULT button) {
  const WindowFrame frame = WindowFrame::Of(hwnd);
  // The style is read once here; it also picks maximise or restore at the end.
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  if ((button == HTMINBUTTON && !(style & WS_MINIMIZEBOX)) ||
      (button == HTMAXBUTTON && !(style & WS_MAXIMIZEBOX)))
    return;
  if (button == HTCLOSE) {
    auto record = LookupWindow(hwnd);
    if (record && (record->window_class->style & CS_NOCLOSE)) return;
  }
  SetPressed(hwnd, button, true);
  SetNativeCapture(hwnd);
  bool hot = true;
  while (IsWindow(hwnd)) {
    MSG msg;
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      hot = false;
      break;
    }
    POINT p;
    if (msg.message == kMouseMove || msg.message == WM_NCMOUSEMOVE) {
      if (!ScreenPointOf(msg, &p)) continue;
      const RECT screen = user::WindowRectOnScreen(hwnd);
      // The button rectangle comes from the frame taken at the start; the screen point is made
      // window-relative.
      hot = Inside(frame.ButtonRect(button), POINT{p.x - screen.left, p.y - screen.top});
      SetPressed(hwnd, button, hot);
      continue;
    }
    if (msg.message == kLButtonUp || msg.message == WM_NCLBUTTONUP) {
      // A release outside the button leaves hot false and runs nothing; a release whose point
      // cannot be read keeps the last hot state.
      if (ScreenPointOf(msg, &p)) {
        const RECT screen = user::WindowRectOnScreen(hwnd);
        hot = Inside(frame.ButtonRect(button), POINT{p.x - screen.left, p.y - screen.top});
      }
      break;
    }
    if (msg.message == kCancelMode || msg.message == kCaptureChanged ||
        (msg.message == WM_KEYDOWN && msg.wParam == kVkEscape)) {
      hot = false;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  SetNativeCapture(nullptr);
  if (!IsWindow(hwnd)) return;
  // The pressed look is cleared before the command runs.
  SetPressed(hwnd, 0, false);
  if (!hot) return;
  WPARAM command = SC_CLOSE;
  if (button == HTMINBUTTON) command = SC_MINIMIZE;
  if (button == HTMAXBUTTON) command = (style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE;
  // The last message position is passed on as the command's point.
  const DWORD pos = GetMessagePos();
  const POINT where{static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))};
  SendMessageA(hwnd, WM_SYSCOMMAND, command, LParamFromPoint(where));
}

// WM_NCCALCSIZE: the frame's client rectangle, in the coordinates the window rectangle came in.
LRESULT CalcClientInFrame(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  DWORD style = 0;
  DWORD ex_style = 0;
  if (auto record = LookupWindow(hwnd)) {
    std::lock_guard lock(WindowLock());
    style = record->style;
    ex_style = record->ex_style;
  }
  RECT* window =
      wparam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] : reinterpret_cast<RECT*>(lparam);
  if (!window) return 0;
  // The frame is built from the proposed size, so the client matches the new size; window {100,
  // 100, 400, 300} with insets 6, 25 gives a client starting at (106, 125).
  const WindowFrame frame(style, ex_style, user::Width(*window), user::Height(*window));
  RECT client = frame.ClientRect();
  OffsetRect(&client, window->left, window->top);
  *window = client;
  return 0;
}

// WM_NCHITTEST: nowhere outside the window's region, else the frame's part under the point.
LRESULT HitTestFrame(HWND hwnd, LPARAM lparam) {
  const POINT screen = PointFromLParam(lparam);
  const RECT rect = user::WindowRectOnScreen(hwnd);
  const POINT p{screen.x - rect.left, screen.y - rect.top};
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    // The region is tested in window coordinates; a point outside it is HTNOWHERE before the frame
    // is asked.
    if (record && record->has_window_region && !record->window_region.Contains(p.x, p.y)) return HTNOWHERE;
  }
  return WindowFrame::Of(hwnd).HitTest(p);
}

// WM_NCACTIVATE: the caption shows the new state at once.
LRESULT ActivateFrame(HWND hwnd, WPARAM wparam) {
  bool changed = false;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (record) {
      // Only a change of state repaints, and only when visible; the message always returns TRUE.
      changed = record->nc_active != (wparam != 0);
      record->nc_active = wparam != 0;
    }
  }
  if (changed && IsWindowVisible(hwnd)) PaintFrameNow(hwnd, nullptr);
  return TRUE;
}

// WM_SETTEXT: the record, the native window's title and the caption take the text.
LRESULT SetCaptionText(HWND hwnd, LPARAM lparam) {
  bool top_level = false;
  // A null lparam sets an empty text.
  std::string text = lparam ? reinterpret_cast<const char*>(lparam) : "";
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return FALSE;
    record->text = text;
    // Only a top-level window with an open backend window passes the title to the backend.
    top_level = !record->parent && record->backend_open;
  }
  if (top_level) backend::Current().SetTitle(hwnd, text);
  if (WindowFrame::Of(hwnd).HasCaption() && IsWindowVisible(hwnd)) PaintFrameNow(hwnd, nullptr);
  return TRUE;
}

// WM_NCLBUTTONDOWN: the caption moves the window, the border sizes it, a caption button tracks the mouse.
void PressFrame(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  const LRESULT hit = static_cast<LRESULT>(wparam);
  if (hit == HTCAPTION) {
    // SC_MOVE + HTCAPTION marks a mouse-started move; lparam is the screen point MoveSizeLoop
    // measures from.
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lparam);
  } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    // The sizing codes map in order onto the WMSZ edges: HTBOTTOMRIGHT 17 gives 17 - 10 + 1 = 8 =
    // WMSZ_BOTTOMRIGHT.
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + WMSZ_LEFT), lparam);
  } else if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON) {
    TrackCaptionButton(hwnd, hit);
  }
}

// WM_NCLBUTTONDBLCLK: the caption maximises or restores, the system menu's icon closes.
void DoubleClickFrame(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  const LRESULT hit = static_cast<LRESULT>(wparam);
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  // A maximised or minimised window is restored, any other maximised.
  if (hit == HTCAPTION && (style & WS_MAXIMIZEBOX))
    SendMessageA(hwnd, WM_SYSCOMMAND, (style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE,
                 lparam);
  else if (hit == HTSYSMENU)
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, lparam);
}

void RunSysCommand(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  // The low four bits are masked off so SC_MOVE + HTCAPTION and the SC_SIZE edges still match.
  switch (wparam & 0xFFF0) {
    case SC_MOVE:
    case SC_SIZE:
      MoveSizeLoop(hwnd, wparam, PointFromLParam(lparam));
      return;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      return;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_MAXIMIZE);
      return;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      return;
    case SC_CLOSE: {
      auto record = LookupWindow(hwnd);
      // A class with CS_NOCLOSE blocks close; an unknown record does not.
      if (!record || !(record->window_class->style & CS_NOCLOSE)) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      return;
    }
    default:
      // SC_KEYMENU and the others belong to the menu unit.
      return;
  }
}

bool DefNonClient(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // The scroll-bar unit paints and tracks the bars in the places the frame leaves for them.
  if (user::WindowScrollBarDefault(hwnd, message, wparam, lparam, result)) return true;
  switch (message) {
    case WM_NCCALCSIZE:
      *result = CalcClientInFrame(hwnd, wparam, lparam);
      return true;
    case WM_NCHITTEST:
      *result = HitTestFrame(hwnd, lparam);
      return true;
    case WM_NCPAINT:
      // A wparam of 1 asks for the whole frame; larger values are a region to limit painting to.
      if (IsWindowVisible(hwnd)) PaintFrameNow(hwnd, wparam > 1 ? reinterpret_cast<HRGN>(wparam) : nullptr);
      *result = 0;
      return true;
    case WM_NCACTIVATE:
      *result = ActivateFrame(hwnd, wparam);
      return true;
    case WM_SETTEXT:
      *result = SetCaptionText(hwnd, lparam);
      return true;
    case WM_NCLBUTTONDOWN:
      PressFrame(hwnd, wparam, lparam);
      *result = 0;
      return true;
    case WM_NCLBUTTONDBLCLK:
      DoubleClickFrame(hwnd, wparam, lparam);
      *result = 0;
      return true;
    case WM_SYSCOMMAND:
      *result = 0;
      RunSysCommand(hwnd, wparam, lparam);
      return true;
    // These are taken with result 0 so nothing further handles them.
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCMOUSELEAVE:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
    case WM_SIZING:
    case WM_MOVING:
      *result = 0;
      return true;
    default:
      return false;
  }
}

int NativeHitTest(HWND hwnd, POINT screen) {
  auto record = LookupWindow(hwnd);
  if (!record) return static_cast<int>(HTNOWHERE);
  // On the owning thread WM_NCHITTEST is sent, so the window procedure can answer. Another
  // thread's window answers from its frame alone, without its window region.
  if (record->thread_id == GetCurrentThreadId())
    return static_cast<int>(SendMessageA(hwnd, WM_NCHITTEST, 0, LParamFromPoint(screen)));
  // Another thread's window answers from its frame, without a wait.
  const RECT rect = user::WindowRectOnScreen(hwnd);
  return static_cast<int>(WindowFrame::Of(hwnd).HitTest(POINT{screen.x - rect.left, screen.y - rect.top}));
}

// What a left press leaves to a window manager to move or size the window
// by: the frame's part under it, or HTCLIENT, the window's own, for the second
// press of a double click on the caption.
int ManagerHitTest(HWND hwnd, POINT screen, DWORD time) {
  const int hit = NativeHitTest(hwnd, screen);
  // The backend gets HTCLIENT for the second press of a caption double click.
  if (hit == HTCAPTION && user::CaptionPressIsDoubleClick(hwnd, screen, time))
    return static_cast<int>(HTCLIENT);
  return hit;
}

}  // namespace

namespace user {

void InstallNonClient() {
  static std::once_flag once;
  // call_once keeps repeated calls from registering the handler and callback twice.
  std::call_once(once, [] {
    AddDefWindowProcHandler(DefNonClient);
    backend::Current().SetHitTest(ManagerHitTest);
  });
}

}  // namespace user

}  // namespace plat
