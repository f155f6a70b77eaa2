/*
 * Implements single-line and multi-line text edit controls as a window procedure. EditProc
 * attaches an EditState to each window at WM_NCCREATE and handles input, focus, paint and scroll
 * messages itself; the remaining clipboard, undo and EM_ messages go to EditMessage. Text is held
 * as UTF-8 bytes, and every edit passes through ReplaceSel, which filters the input, records one
 * undo level and calls Changed. Changed rebuilds the line table, scrolls the caret into view,
 * notifies the parent and repaints. The line table must be rebuilt by BuildLines after any change
 * to the text, font, margins, password character or size, because most helpers index it by the
 * caret's line.
 */
#include "platform/user/Edit.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Colors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextUtf8.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Caret.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Cursor.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/ScrollBar.h"

namespace plat {

namespace edit {
namespace {

// Used at creation and whenever EM_LIMITTEXT is sent with zero.
constexpr size_t kDefaultLimit = 0x7FFFFFFE;

// Byte range in text of one display line. Lines split by soft wrapping share a boundary: one
// line's end equals the next line's start.
struct Line {
  size_t start = 0;
  // For a hard line this excludes the '\n' and any '\r' just before it.
  size_t end = 0;  // without the line break
};

// Per-window state. anchor is the fixed end and caret the moving end of the selection; both are
// byte offsets into text and may be in either order.
struct EditState {
  std::string text;
  size_t anchor = 0;
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  // Zero shows the text; otherwise every byte is shown as this character.
  char password = 0;
  HFONT font = nullptr;
  bool focused = false;
  bool selecting = false;  // the mouse drags the selection
  // Index into lines of the topmost visible row.
  int first_line = 0;
  // Horizontal scroll in pixels, subtracted from every x position.
  int x_offset = 0;
  int left_margin = 2;
  int right_margin = 2;
  bool can_undo = false;
  // Text and selection from before the last undoable edit; Undo swaps them with the current ones.
  std::string undo_text;
  size_t undo_anchor = 0;
  size_t undo_caret = 0;
  // After BuildLines this is never empty, since each pass pushes at least one Line.
  std::vector<Line> lines;
};

bool Multi(HWND hwnd) { return (user::WindowStyle(hwnd) & ES_MULTILINE) != 0; }
// Orders the two selection ends, whichever way the selection was made.
size_t SelStart(const EditState* s) { return std::min(s->anchor, s->caret); }
size_t SelEnd(const EditState* s) { return std::max(s->anchor, s->caret); }

// UTF-8 continuation bytes have the form 10xxxxxx; offsets are kept off them so no code point is
// split.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// Steps past one whole code point. At or beyond the end it returns size(). Example: in "aéb" the
// boundaries are 0, 1, 3 and 4, so NextChar(t, 1) returns 3.
size_t NextChar(const std::string& t, size_t i) {
  if (i >= t.size()) return t.size();
  ++i;
  while (i < t.size() && IsContinuation(t[i])) ++i;
  return i;
}
// Steps back to the lead byte of the previous code point; 0 stays 0.
size_t PrevChar(const std::string& t, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && IsContinuation(t[i])) --i;
  return i;
}

// A DC that measures in the control's font.
class Measure {
 public:
  // Memory DC compatible with the screen, with the control's font selected so widths match what
  // Paint draws.
  explicit Measure(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, user::ControlFont(font));
  }
  // Restores the original object before deleting the DC, so the font itself is not destroyed.
  ~Measure() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  // Pixel width of bytes [from, to) measured as ANSI text; an empty or reversed range gives 0.
  int Width(const std::string& text, size_t from, size_t to) const {
    if (to <= from) return 0;
    SIZE size;
    GetTextExtentPoint32A(dc_, text.data() + from, static_cast<int>(to - from), &size);
    return size.cx;
  }
  int Height() const {
    TEXTMETRICA tm;
    GetTextMetricsA(dc_, &tm);
    // Falls back to a fixed height when the metrics report none.
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// What is shown: the text, or as many password characters.
std::string Shown(const EditState* s) {
  // Same length as text, so byte offsets from the line table index both strings; a multi-byte code
  // point shows as several password characters.
  if (!s->password) return s->text;
  return std::string(s->text.size(), s->password);
}

// Client area minus the margins and one pixel at the top. The right edge is clamped so the width
// is never negative.
RECT FormatRect(HWND hwnd, const EditState* s) {
  RECT r;
  GetClientRect(hwnd, &r);
  r.left += s->left_margin;
  r.right -= s->right_margin;
  r.top += 1;
  if (r.right < r.left) r.right = r.left;
  return r;
}

// Single-line controls get one line for the whole text. Multi-line text is split at each '\n', and
// soft-wrapped only when ES_AUTOHSCROLL is off. Widths are measured on text, not on the password
// form.
void BuildLines(HWND hwnd, EditState* s) {
  s->lines.clear();
  const std::string& t = s->text;
  const bool multi = Multi(hwnd);
  const bool wrap = multi && !(user::WindowStyle(hwnd) & ES_AUTOHSCROLL);
  const RECT fr = FormatRect(hwnd, s);
  const int width = fr.right - fr.left;
  Measure m(s->font);
  size_t start = 0;
  // Each pass handles one hard line, ending at a '\n' or at the end of the text.
  for (;;) {
    size_t end = multi ? t.find('\n', start) : std::string::npos;
    const size_t hard_end = end == std::string::npos ? t.size() : end;
    size_t line_end = hard_end;
    // A '\r' is dropped from the line only when a '\n' follows it.
    if (line_end > start && t[line_end - 1] == '\r' && end != std::string::npos) --line_end;
    // Soft breaks after the last space that fits, or inside a word that does not.
    size_t from = start;
    // While the rest of the line is too wide, fit grows one code point at a time up to the longest
    // prefix that fits.
    while (wrap && width > 0 && m.Width(t, from, line_end) > width) {
      size_t fit = from;
      for (size_t i = NextChar(t, from); i <= line_end; i = NextChar(t, i)) {
        if (m.Width(t, from, i) > width) break;
        fit = i;
        if (i == line_end) break;
      }
      // If not even one code point fits, one is taken anyway, so each pass makes progress.
      if (fit == from) fit = NextChar(t, from);
      size_t brk = fit;
      // Backs up to just after the last space before fit, so the space ends the earlier line.
      // Example: if "hello wor" is the longest prefix of "hello world" that fits, fit is 9, brk
      // becomes 6, and the lines are "hello " and "world".
      for (size_t i = fit; i > from; --i)
        if (t[i - 1] == ' ') {
          brk = i;
          break;
        }
      s->lines.push_back({from, brk});
      from = brk;
    }
    // Remaining piece; an empty text or a trailing '\n' yields an empty last line.
    s->lines.push_back({from, line_end});
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// Returns the last line whose start is at or before pos. An offset on a soft break therefore maps
// to the later line. Returns 0 when no line qualifies.
int LineOf(const EditState* s, size_t pos) {
  for (size_t i = s->lines.size(); i-- > 0;)
    if (s->lines[i].start <= pos) return static_cast<int>(i);
  return 0;
}

// Whole rows of the font's height that fit in the format rectangle, never fewer than 1.
int VisibleLines(HWND hwnd, EditState* s) {
  const RECT fr = FormatRect(hwnd, s);
  const int h = Measure(s->font).Height();
  return std::max(1, static_cast<int>((fr.bottom - fr.top) / h));
}

// Client point of a text position.
POINT PosFromChar(HWND hwnd, EditState* s, size_t pos) {
  const RECT fr = FormatRect(hwnd, s);
  Measure m(s->font);
  const std::string shown = Shown(s);
  const int line = LineOf(s, pos);
  const Line& l = s->lines[static_cast<size_t>(line)];
  int x = fr.left + m.Width(shown, l.start, std::min(pos, l.end)) - s->x_offset;
  // Each line is aligned on its own; one wider than the box starts at the
  // left, where scrolling can reach all of it.
  const DWORD align = user::WindowStyle(hwnd) & (ES_CENTER | ES_RIGHT);
  if (align) {
    const int line_w = m.Width(shown, l.start, l.end);
    const int spare = std::max(0, static_cast<int>(fr.right - fr.left) - line_w);
    // ES_RIGHT adds all the spare width and ES_CENTER half of it. Example: a 60-pixel line in a
    // 100-pixel box moves 40 pixels right, or 20 when centred.
    x += align == ES_RIGHT ? spare : spare / 2;
  }
  return POINT{x, fr.top + (line - s->first_line) * m.Height()};
}

// Finds the row from y, then returns the character boundary nearest x on that row, using the same
// alignment as PosFromChar.
size_t CharFromPoint(HWND hwnd, EditState* s, POINT p) {
  const RECT fr = FormatRect(hwnd, s);
  Measure m(s->font);
  const int h = m.Height();
  int line = s->first_line + (p.y - fr.top) / h;
  // Integer division truncates toward zero, so a point slightly above the box would otherwise map
  // to first_line. This picks the row above instead, letting a drag above the box scroll up
  // through SetSel.
  if (p.y < fr.top) line = s->first_line - 1;
  line = std::clamp(line, 0, static_cast<int>(s->lines.size()) - 1);
  const Line& l = s->lines[static_cast<size_t>(line)];
  const std::string shown = Shown(s);
  const int origin = PosFromChar(hwnd, s, l.start).x;
  size_t best = l.start;
  for (size_t i = l.start; i < l.end;) {
    const size_t next = NextChar(shown, i);
    const int left = origin + m.Width(shown, l.start, i);
    const int right = origin + m.Width(shown, l.start, next);
    // A point left of a character's midpoint lands before that character. Example: for a character
    // spanning x 10 to 20, x 14 returns i and x 16 moves on. A point past the last character
    // returns l.end.
    if (p.x < (left + right) / 2) return i;
    best = next;
    i = next;
  }
  return best;
}

// Acts only for multi-line controls with WS_VSCROLL. With nPage set to the visible row count, the
// thumb shows the visible share; SIF_DISABLENOSCROLL keeps the bar shown but disabled when
// everything fits.
void ScrollBarsUpdate(HWND hwnd, EditState* s) {
  if (!Multi(hwnd) || !(user::WindowStyle(hwnd) & WS_VSCROLL)) return;
  SCROLLINFO info;
  info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = static_cast<int>(s->lines.size()) - 1;
  info.nPage = static_cast<UINT>(VisibleLines(hwnd, s));
  info.nPos = s->first_line;
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// Scrolls vertically by the least amount that puts the caret's row at the top or bottom edge.
void ScrollCaretIntoView(HWND hwnd, EditState* s) {
  const RECT fr = FormatRect(hwnd, s);
  if (Multi(hwnd)) {
    const int line = LineOf(s, s->caret);
    const int visible = VisibleLines(hwnd, s);
    if (line < s->first_line) s->first_line = line;
    if (line >= s->first_line + visible) s->first_line = line - visible + 1;
  }
  const bool hscroll = (user::WindowStyle(hwnd) & ES_AUTOHSCROLL) != 0;
  if (hscroll) {
    const int x = PosFromChar(hwnd, s, s->caret).x;
    const int width = fr.right - fr.left;
    // With ES_AUTOHSCROLL, scrolls an extra quarter width past the edge, so typing does not scroll
    // on every character. Example: box width 200 and caret 5 pixels past the right edge gives
    // x_offset += 5 + 1 + 50.
    if (x < fr.left) s->x_offset -= fr.left - x + width / 4;
    if (x >= fr.right) s->x_offset += x - fr.right + 1 + width / 4;
    if (s->x_offset < 0) s->x_offset = 0;
  } else {
    // Without ES_AUTOHSCROLL there is no horizontal scrolling.
    s->x_offset = 0;
  }
  ScrollBarsUpdate(hwnd, s);
}

void PlaceCaret(HWND hwnd, EditState* s) {
  // A caret exists only between OnSetFocus and OnKillFocus.
  if (!s->focused) return;
  const POINT p = PosFromChar(hwnd, s, s->caret);
  SetCaretPos(p.x, p.y);
}

void Redraw(HWND hwnd, EditState* s) {
  PlaceCaret(hwnd, s);
  // No erase is requested, since Paint fills the whole client area itself; UpdateWindow paints
  // right away.
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

void Paint(HWND hwnd, EditState* s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const DWORD style = user::WindowStyle(hwnd);
  const bool disabled = (style & WS_DISABLED) != 0;
  HGDIOBJ old_font = SelectObject(hdc, user::ControlFont(s->font));
  // Gets the background brush and colours through the control-colour messages, asking for static
  // colours when the control is disabled or read-only.
  HBRUSH back = user::ControlColors(
      hwnd, hdc, (disabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(hdc, &client, back);
  if (disabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
  const RECT fr = FormatRect(hwnd, s);
  const std::string shown = Shown(s);
  Measure m(s->font);
  const int h = m.Height();
  const bool show_sel = s->focused || (style & ES_NOHIDESEL);
  const size_t sel_a = SelStart(s);
  const size_t sel_b = SelEnd(s);
  // Transparent mode lets text and the highlight draw over the filled background.
  const int old_mode = SetBkMode(hdc, TRANSPARENT);
  SaveDC(hdc);
  IntersectClipRect(hdc, client.left, client.top, client.right, client.bottom);
  for (size_t i = static_cast<size_t>(std::max(0, s->first_line)); i < s->lines.size(); ++i) {
    const Line& l = s->lines[i];
    const POINT at = PosFromChar(hwnd, s, l.start);
    // Lines are in order, so once one starts below the client area the rest do too.
    if (at.y >= client.bottom) break;
    TextOutA(hdc, at.x, at.y, shown.data() + l.start, static_cast<int>(l.end - l.start));
    // The selection is clipped to this line; a selection across lines highlights each part, but
    // not the line breaks.
    const size_t a = std::max(sel_a, l.start);
    const size_t b = std::min(sel_b, l.end);
    if (show_sel && a < b) {
      // The selected part is filled with the highlight colour and drawn again in the highlight
      // text colour over the normal text.
      const int x0 = at.x + m.Width(shown, l.start, a);
      const int x1 = at.x + m.Width(shown, l.start, b);
      RECT hi{x0, at.y, x1, at.y + h};
      FillRect(hdc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
      const COLORREF old = SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOutA(hdc, x0, at.y, shown.data() + a, static_cast<int>(b - a));
      SetTextColor(hdc, old);
    }
  }
  RECT caret;
  // Draws the caret rectangle in the current text colour when user::CaretShownIn reports one.
  if (user::CaretShownIn(hwnd, &caret)) {
    HBRUSH ink = CreateSolidBrush(GetTextColor(hdc));
    FillRect(hdc, &caret, ink);
    DeleteObject(ink);
  }
  RestoreDC(hdc, -1);
  SetBkMode(hdc, old_mode);
  SelectObject(hdc, old_font);
  (void)fr;
}

// Clamps both ends to the text size and moves each back to a lead byte so neither splits a UTF-8
// sequence. It then scrolls the caret into view and redraws; the parent gets no notification.
void SetSel(HWND hwnd, EditState* s, size_t anchor, size_t caret) {
  s->anchor = std::min(anchor, s->text.size());
  s->caret = std::min(caret, s->text.size());
  while (s->anchor > 0 && s->anchor < s->text.size() && IsContinuation(s->text[s->anchor])) --s->anchor;
  while (s->caret > 0 && s->caret < s->text.size() && IsContinuation(s->text[s->caret])) --s->caret;
  ScrollCaretIntoView(hwnd, s);
  Redraw(hwnd, s);
}

// Runs after every change to the text. lines has at least one entry after BuildLines, so
// first_line stays at 0 or above. The parent gets EN_UPDATE before the repaint and EN_CHANGE after
// it.
void Changed(HWND hwnd, EditState* s) {
  BuildLines(hwnd, s);
  if (s->first_line >= static_cast<int>(s->lines.size()))
    s->first_line = static_cast<int>(s->lines.size()) - 1;
  ScrollCaretIntoView(hwnd, s);
  user::NotifyParent(hwnd, EN_UPDATE);
  Redraw(hwnd, s);
  user::NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection; `typed` applies the checks that only guard the user's input.
bool ReplaceSel(HWND hwnd, EditState* s, std::string in, bool can_undo, bool typed) {
  const DWORD style = user::WindowStyle(hwnd);
  if (!Multi(hwnd)) {
    const size_t cut = in.find_first_of("\r\n");
    if (cut != std::string::npos) in.resize(cut);
  }
  // One non-digit rejects the whole input, not just that character.
  if (typed && (style & ES_NUMBER))
    for (char c : in)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  if (style & ES_UPPERCASE)
    for (char& c : in) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (style & ES_LOWERCASE)
    for (char& c : in) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t a = SelStart(s);
  const size_t b = SelEnd(s);
  const size_t keep = s->text.size() - (b - a);
  // Room is the limit minus the text that stays. Example: limit 10 and an 8-byte text with 2 bytes
  // selected gives keep 6 and room 4, so "abcdef" becomes "abcd".
  const size_t room = s->limit > keep ? s->limit - keep : 0;
  bool truncated = false;
  if (in.size() > room) {
    size_t n = room;
    while (n > 0 && n < in.size() && IsContinuation(in[n])) --n;
    in.resize(n);
    truncated = true;
  }
  // Without ES_AUTOHSCROLL a single line takes no more than the box shows.
  if (typed && !Multi(hwnd) && !(style & ES_AUTOHSCROLL)) {
    // Builds the would-be text and rejects the whole edit if it would not fit the box width.
    std::string next = s->text;
    next.replace(a, b - a, in);
    const RECT fr = FormatRect(hwnd, s);
    const std::string shown = s->password ? std::string(next.size(), s->password) : next;
    if (Measure(s->font).Width(shown, 0, shown.size()) > fr.right - fr.left) {
      user::NotifyParent(hwnd, EN_MAXTEXT);
      return false;
    }
  }
  if (truncated) user::NotifyParent(hwnd, EN_MAXTEXT);
  // Nothing to insert or delete, for example Delete at the end of the text, where the anchor
  // equals the caret.
  if (in.empty() && a == b) return false;
  // Saves the text and selection from before the edit, replacing any earlier undo level.
  if (can_undo) {
    s->undo_text = s->text;
    s->undo_anchor = s->anchor;
    s->undo_caret = s->caret;
    s->can_undo = true;
  }
  s->text.replace(a, b - a, in);
  s->anchor = s->caret = a + in.size();
  s->modified = true;
  Changed(hwnd, s);
  return true;
}

bool CopyToClipboard(HWND hwnd, EditState* s) {
  // Refuses when a password character is set or the selection is empty. WM_CUT deletes only when
  // this returns true.
  if (s->password || SelStart(s) == SelEnd(s)) return false;
  const std::string part = s->text.substr(SelStart(s), SelEnd(s) - SelStart(s));
  if (!OpenClipboard(hwnd)) return false;
  EmptyClipboard();
  // CF_TEXT takes a NUL-terminated copy of the raw bytes in a moveable global block; after
  // SetClipboardData the clipboard owns the block.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, part.size() + 1);
  if (auto* p = static_cast<char*>(GlobalLock(block))) {
    std::memcpy(p, part.c_str(), part.size() + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
  }
  CloseClipboard();
  return true;
}

void Paste(HWND hwnd, EditState* s) {
  if (user::WindowStyle(hwnd) & ES_READONLY) return;
  if (!OpenClipboard(hwnd)) return;
  std::string text;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
      // The length is bounded by the block size, so reading stops at the block's end even without
      // a NUL.
      text.assign(p, strnlen(p, GlobalSize(block)));
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  // Passed as typed input, so ES_NUMBER and the single-line width check apply to pasted text.
  if (!text.empty()) ReplaceSel(hwnd, s, text, true, true);
}

void Undo(HWND hwnd, EditState* s) {
  if (!s->can_undo) return;
  // Undoing twice redoes, as there is one level.
  std::swap(s->text, s->undo_text);
  std::swap(s->anchor, s->undo_anchor);
  std::swap(s->caret, s->undo_caret);
  // Clamps the restored selection to the restored text.
  s->anchor = std::min(s->anchor, s->text.size());
  s->caret = std::min(s->caret, s->text.size());
  // Counts as a change, so Changed rebuilds lines and the parent is notified.
  s->modified = true;
  Changed(hwnd, s);
}

// Skips spaces to the left, then non-space, non-newline bytes. Example: in "ab cd", WordLeft(5) is
// 3 and WordLeft(3) is 0.
size_t WordLeft(const std::string& t, size_t i) {
  while (i > 0 && t[i - 1] == ' ') --i;
  while (i > 0 && t[i - 1] != ' ' && t[i - 1] != '\n') --i;
  return i;
}
// Skips to the next space or line break, then past any spaces. Example: in "ab cd", WordRight(0)
// is 3. It stops before a line break.
size_t WordRight(const std::string& t, size_t i) {
  while (i < t.size() && t[i] != ' ' && t[i] != '\r' && t[i] != '\n') ++i;
  while (i < t.size() && t[i] == ' ') ++i;
  return i;
}

// Extending keeps the anchor (Shift selection); otherwise the selection collapses to the new
// position.
void MoveCaret(HWND hwnd, EditState* s, size_t to, bool extend) {
  SetSel(hwnd, s, extend ? s->anchor : to, to);
}

// Returns true when the key was handled, so WM_KEYDOWN does not reach DefWindowProc. line and l
// describe the caret's line before any move.
bool KeyDown(HWND hwnd, EditState* s, int vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const std::string& t = s->text;
  const int line = LineOf(s, s->caret);
  const Line& l = s->lines[static_cast<size_t>(line)];
  const bool readonly = (user::WindowStyle(hwnd) & ES_READONLY) != 0;
  switch (vk) {
    case VK_LEFT: {
      size_t to = ctrl ? WordLeft(t, s->caret) : PrevChar(t, s->caret);
      // At a line start, Left goes to the previous line's end, which skips both bytes of a "\r\n".
      if (!ctrl && s->caret == l.start && line > 0) to = s->lines[static_cast<size_t>(line) - 1].end;
      // With a selection and no Shift, Left collapses to the selection's start instead of moving.
      if (!shift && s->anchor != s->caret && !ctrl) to = SelStart(s);
      MoveCaret(hwnd, s, to, shift);
      return true;
    }
    case VK_RIGHT: {
      size_t to = ctrl ? WordRight(t, s->caret) : NextChar(t, s->caret);
      // At a line's end, Right jumps to the next line's start, past the line break.
      if (!ctrl && s->caret == l.end && static_cast<size_t>(line) + 1 < s->lines.size())
        to = s->lines[static_cast<size_t>(line) + 1].start;
      if (!shift && s->anchor != s->caret && !ctrl) to = SelEnd(s);
      MoveCaret(hwnd, s, to, shift);
      return true;
    }
    case VK_HOME:
      MoveCaret(hwnd, s, ctrl ? 0 : l.start, shift);
      return true;
    case VK_END:
      MoveCaret(hwnd, s, ctrl ? t.size() : l.end, shift);
      return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      // Single-line controls use up Up and Down without acting; PageUp and PageDown go to
      // DefWindowProc.
      if (!Multi(hwnd)) return vk == VK_UP || vk == VK_DOWN;
      const int step = (vk == VK_PRIOR || vk == VK_NEXT) ? VisibleLines(hwnd, s) : 1;
      // Moves one row, or one page for PageUp and PageDown, clamped to the existing lines.
      const int target = std::clamp(line + ((vk == VK_UP || vk == VK_PRIOR) ? -step : step), 0,
                                    static_cast<int>(s->lines.size()) - 1);
      // Keeps the caret's x, scrolls so the target row is visible, then hit-tests at that x on the
      // target row. Example: Down from row 5 at x 40 selects the boundary on row 6 nearest x 40.
      POINT p = PosFromChar(hwnd, s, s->caret);
      const int h = Measure(s->font).Height();
      if (target < s->first_line) s->first_line = target;
      if (target >= s->first_line + VisibleLines(hwnd, s)) s->first_line = target - VisibleLines(hwnd, s) + 1;
      p.y = FormatRect(hwnd, s).top + (target - s->first_line) * h;
      MoveCaret(hwnd, s, CharFromPoint(hwnd, s, p), shift);
      return true;
    }
    case VK_DELETE:
      if (readonly) return true;
      // Shift+Delete cuts through WM_CUT.
      if (shift) {
        SendMessageA(hwnd, WM_CUT, 0, 0);
      } else if (s->anchor == s->caret) {
        // With no selection, selects the next code point, or the line break up to the next line's
        // start. ReplaceSel then deletes it so undo and notifications apply.
        size_t next = NextChar(t, s->caret);
        if (s->caret == l.end && static_cast<size_t>(line) + 1 < s->lines.size())
          next = s->lines[static_cast<size_t>(line) + 1].start;
        s->anchor = next;
        ReplaceSel(hwnd, s, "", true, true);
      } else {
        ReplaceSel(hwnd, s, "", true, true);
      }
      return true;
    case VK_INSERT:
      // Ctrl+Insert copies and Shift+Insert pastes; Paste checks read-only itself.
      if (ctrl) SendMessageA(hwnd, WM_COPY, 0, 0);
      if (shift) SendMessageA(hwnd, WM_PASTE, 0, 0);
      return true;
    default:
      return false;
  }
}

// Control characters for select-all and clipboard commands are handled first, so they work on
// read-only controls; the messages they send apply their own checks.
void Char(HWND hwnd, EditState* s, WPARAM ch) {
  const bool readonly = (user::WindowStyle(hwnd) & ES_READONLY) != 0;
  switch (ch) {
    case 0x01:  // Ctrl+A
      SetSel(hwnd, s, 0, s->text.size());
      return;
    case 0x03:  // Ctrl+C
      SendMessageA(hwnd, WM_COPY, 0, 0);
      return;
    case 0x16:  // Ctrl+V
      SendMessageA(hwnd, WM_PASTE, 0, 0);
      return;
    case 0x18:  // Ctrl+X
      SendMessageA(hwnd, WM_CUT, 0, 0);
      return;
    case 0x1A:  // Ctrl+Z
      SendMessageA(hwnd, WM_UNDO, 0, 0);
      return;
    default:
      break;
  }
  if (readonly) return;
  if (ch == 0x7F) {  // Ctrl+Backspace: the word before the caret, else as Backspace
    if (s->anchor == s->caret) s->anchor = WordLeft(s->text, s->caret);
    if (s->anchor != s->caret) {
      ReplaceSel(hwnd, s, "", true, true);
      return;
    }
    ch = 0x08;
  }
  if (ch == 0x08) {
    if (s->anchor == s->caret) {
      size_t prev = PrevChar(s->text, s->caret);
      // Backspace removes both bytes of "\r\n" together. Example: in "a\r\nb" with the caret at 3,
      // prev becomes 1.
      if (prev + 2 == s->caret && s->text.compare(prev, 2, "\r\n") == 0) prev = s->caret - 2;
      if (s->caret > 0 && s->text[s->caret - 1] == '\n' && s->caret >= 2 && s->text[s->caret - 2] == '\r')
        prev = s->caret - 2;
      s->anchor = prev;
    }
    ReplaceSel(hwnd, s, "", true, true);
    return;
  }
  // Enter inserts "\r\n" only in multi-line controls.
  if (ch == '\r' || ch == '\n') {
    if (Multi(hwnd)) ReplaceSel(hwnd, s, "\r\n", true, true);
    return;
  }
  if (ch == '\t') {
    if (Multi(hwnd)) ReplaceSel(hwnd, s, "\t", true, true);
    return;
  }
  // Other control characters are ignored.
  if (ch < 0x20) return;
  std::string in;
  // The character code is encoded as UTF-8 before insertion.
  fonts::AppendUtf8(in, static_cast<char32_t>(ch));
  ReplaceSel(hwnd, s, in, true, true);
}

// Clamps so the last page stays full. Example: 20 lines with 5 visible allows first from 0 to 15.
// An unchanged position returns early without sending EN_VSCROLL.
void ScrollLines(HWND hwnd, EditState* s, int first) {
  const int last = std::max(0, static_cast<int>(s->lines.size()) - VisibleLines(hwnd, s));
  first = std::clamp(first, 0, last);
  if (first == s->first_line) return;
  s->first_line = first;
  ScrollBarsUpdate(hwnd, s);
  Redraw(hwnd, s);
  user::NotifyParent(hwnd, EN_VSCROLL);
}

// A null text becomes empty, and single-line text is cut at its first line break. Selection,
// scrolling, modified flag and undo are reset. Lines are not rebuilt here, so callers run
// BuildLines or Changed next.
void SetText(HWND hwnd, EditState* s, const char* text) {
  s->text = text ? text : "";
  if (!Multi(hwnd)) {
    const size_t cut = s->text.find_first_of("\r\n");
    if (cut != std::string::npos) s->text.resize(cut);
  }
  s->anchor = s->caret = 0;
  s->first_line = 0;
  s->x_offset = 0;
  s->modified = false;
  s->can_undo = false;
}

// Runs for WM_CREATE and WM_SIZE, since the box width decides wrapping.
LRESULT OnLayout(HWND hwnd, EditState* s) {
  BuildLines(hwnd, s);
  ScrollCaretIntoView(hwnd, s);
  return 0;
}

LRESULT OnGetDlgCode(HWND hwnd) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  // Multi-line controls also ask for Tab and Enter.
  if (Multi(hwnd)) code |= DLGC_WANTALLKEYS;
  return code;
}

LRESULT OnSetFont(HWND hwnd, EditState* s, WPARAM wparam, LPARAM lparam) {
  s->font = reinterpret_cast<HFONT>(wparam);
  BuildLines(hwnd, s);
  if (s->focused) {
    // The caret height follows the font, so it is recreated while focused.
    CreateCaret(hwnd, nullptr, 1, Measure(s->font).Height());
    ShowCaret(hwnd);
  }
  // A nonzero low word of lparam asks for a repaint.
  if (LOWORD(lparam)) Redraw(hwnd, s);
  return 0;
}

LRESULT OnSetText(HWND hwnd, EditState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  // DefWindowProcA also stores the string as the window's own text.
  DefWindowProcA(hwnd, message, wparam, lparam);
  SetText(hwnd, s, reinterpret_cast<const char*>(lparam));
  Changed(hwnd, s);
  // Text set by message is not a user modification, so the flag is cleared after Changed.
  s->modified = false;
  return TRUE;
}

LRESULT OnGetText(EditState* s, WPARAM wparam, LPARAM lparam) {
  if (wparam == 0 || !lparam) return 0;
  // Copies at most wparam - 1 bytes plus a NUL and returns the count without the NUL. Example:
  // wparam 4 with text "hello" gives "hel" and returns 3.
  const size_t n = std::min(s->text.size(), static_cast<size_t>(wparam) - 1);
  std::memcpy(reinterpret_cast<char*>(lparam), s->text.data(), n);
  reinterpret_cast<char*>(lparam)[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT OnSetFocus(HWND hwnd, EditState* s) {
  s->focused = true;
  // The caret is one pixel wide and one line tall.
  CreateCaret(hwnd, nullptr, 1, Measure(s->font).Height());
  PlaceCaret(hwnd, s);
  ShowCaret(hwnd);
  // Repaints so the selection appears again.
  Redraw(hwnd, s);
  user::NotifyParent(hwnd, EN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(HWND hwnd, EditState* s) {
  s->focused = false;
  // Ends any drag, since button messages may no longer arrive.
  s->selecting = false;
  DestroyCaret();
  // Repaints so the selection hides unless ES_NOHIDESEL is set.
  Redraw(hwnd, s);
  user::NotifyParent(hwnd, EN_KILLFOCUS);
  return 0;
}

LRESULT OnLButtonDown(HWND hwnd, EditState* s, WPARAM wparam, LPARAM lparam) {
  // Takes focus first so a caret exists for SetSel to place.
  if (GetFocus() != hwnd) SetFocus(hwnd);
  const size_t at = CharFromPoint(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
  const bool extend = (wparam & MK_SHIFT) != 0;
  // Shift extends from the anchor; the drag continues under capture until button up or loss of
  // capture.
  SetSel(hwnd, s, extend ? s->anchor : at, at);
  s->selecting = true;
  SetCapture(hwnd);
  return 0;
}

// Selects the run of bytes around the point bounded by spaces and line breaks; it does not start a
// drag.
LRESULT OnDoubleClick(HWND hwnd, EditState* s, LPARAM lparam) {
  const size_t at = CharFromPoint(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
  size_t a = at;
  size_t b = at;
  while (a > 0 && s->text[a - 1] != ' ' && s->text[a - 1] != '\n') --a;
  while (b < s->text.size() && s->text[b] != ' ' && s->text[b] != '\r' && s->text[b] != '\n') ++b;
  SetSel(hwnd, s, a, b);
  return 0;
}

LRESULT OnMouseMove(HWND hwnd, EditState* s, LPARAM lparam) {
  if (s->selecting) {
    const size_t at = CharFromPoint(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    // The anchor stays where the drag began.
    if (at != s->caret) SetSel(hwnd, s, s->anchor, at);
  }
  return 0;
}

LRESULT OnVScroll(HWND hwnd, EditState* s, WPARAM wparam, LPARAM lparam) {
  // A non-null lparam names a scroll bar control, not the window's own bar, so the message is
  // ignored.
  if (lparam) return 0;
  const WORD request = LOWORD(wparam);
  int first = s->first_line;
  if (request == SB_THUMBTRACK || request == SB_THUMBPOSITION) {
    SCROLLINFO info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(hwnd, SB_VERT, &info);
    first = info.nTrackPos;
  } else if (!user::LineScrollTarget(request, s->first_line, VisibleLines(hwnd, s),
                                     static_cast<int>(s->lines.size()), &first)) {
    return 0;
  }
  ScrollLines(hwnd, s, first);
  return 0;
}

LRESULT OnUndo(HWND hwnd, EditState* s) {
  if (!s->can_undo) return FALSE;
  Undo(hwnd, s);
  return TRUE;
}

LRESULT OnEmptyUndoBuffer(EditState* s) {
  s->can_undo = false;
  s->undo_text.clear();
  return 0;
}

LRESULT OnGetSel(EditState* s, WPARAM wparam, LPARAM lparam) {
  const size_t a = SelStart(s);
  const size_t b = SelEnd(s);
  if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(a);
  if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(b);
  // Full offsets go out through the pointers; the return value packs both into 16-bit halves,
  // clamped to 0xFFFF.
  return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<size_t>(a, 0xFFFF)),
                                       static_cast<WORD>(std::min<size_t>(b, 0xFFFF))));
}

LRESULT OnSetSel(HWND hwnd, EditState* s, WPARAM wparam, LPARAM lparam) {
  const auto start = static_cast<int>(static_cast<intptr_t>(wparam));
  const auto end = static_cast<int>(lparam);
  // A negative start removes the selection and leaves the caret.
  if (start < 0) {
    SetSel(hwnd, s, s->caret, s->caret);
    return 0;
  }
  // A negative end means the end of the text. start becomes the anchor and end the caret, so start
  // may be greater than end.
  const size_t to = end < 0 ? s->text.size() : static_cast<size_t>(end);
  SetSel(hwnd, s, static_cast<size_t>(start), to);
  return 0;
}

LRESULT OnLineIndex(EditState* s, WPARAM wparam) {
  int line = static_cast<int>(static_cast<intptr_t>(wparam));
  // A negative index means the caret's line; an index past the last line returns -1.
  if (line < 0) line = LineOf(s, s->caret);
  if (line >= static_cast<int>(s->lines.size())) return -1;
  return static_cast<LRESULT>(s->lines[static_cast<size_t>(line)].start);
}

LRESULT OnLineLength(EditState* s, WPARAM wparam) {
  const auto index = static_cast<intptr_t>(wparam);
  if (index < 0) {
    // The unselected parts of the lines the selection touches.
    const Line& first = s->lines[static_cast<size_t>(LineOf(s, SelStart(s)))];
    const Line& last = s->lines[static_cast<size_t>(LineOf(s, SelEnd(s)))];
    return static_cast<LRESULT>((SelStart(s) - first.start) + (last.end - std::min(last.end, SelEnd(s))));
  }
  // A nonnegative wparam is a character offset, clamped to the text; the result is the length of
  // the line that contains it. Example: in "abcde\r\nfghij" offset 8 gives 5.
  const Line& l = s->lines[static_cast<size_t>(LineOf(s, std::min<size_t>(index, s->text.size())))];
  return static_cast<LRESULT>(l.end - l.start);
}

LRESULT OnGetLine(EditState* s, WPARAM wparam, LPARAM lparam) {
  const auto line = static_cast<size_t>(wparam);
  if (line >= s->lines.size() || !lparam) return 0;
  char* buffer = reinterpret_cast<char*>(lparam);
  WORD capacity = 0;
  // On entry the first WORD of the buffer holds its capacity in bytes; the line is copied over it
  // and the byte count is returned.
  std::memcpy(&capacity, buffer, sizeof(capacity));
  const Line& l = s->lines[line];
  const size_t n = std::min<size_t>(capacity, l.end - l.start);
  std::memcpy(buffer, s->text.data() + l.start, n);
  return static_cast<LRESULT>(n);
}

LRESULT OnScroll(HWND hwnd, EditState* s, WPARAM wparam) {
  if (!Multi(hwnd)) return FALSE;
  const int before = s->first_line;
  // Reuses the WM_VSCROLL handling with a zero lparam.
  SendMessageA(hwnd, WM_VSCROLL, wparam, 0);
  // The low word holds the lines moved and the high word TRUE.
  return MAKELONG(static_cast<WORD>(s->first_line - before), TRUE);
}

LRESULT OnScrollCaret(HWND hwnd, EditState* s) {
  ScrollCaretIntoView(hwnd, s);
  Redraw(hwnd, s);
  return TRUE;
}

LRESULT OnSetReadOnly(HWND hwnd, EditState* s, WPARAM wparam) {
  const DWORD style = user::WindowStyle(hwnd);
  // Toggles only the style bit; the repaint switches to the static colours.
  SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wparam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
  Redraw(hwnd, s);
  return TRUE;
}

LRESULT OnSetPasswordChar(HWND hwnd, EditState* s, WPARAM wparam) {
  s->password = static_cast<char>(wparam);
  const DWORD style = user::WindowStyle(hwnd);
  // Zero clears ES_PASSWORD along with the character.
  SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wparam ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD)));
  BuildLines(hwnd, s);
  Redraw(hwnd, s);
  return 0;
}

LRESULT OnSetMargins(HWND hwnd, EditState* s, WPARAM wparam, LPARAM lparam) {
  // The left margin comes from the low word and the right from the high word, each only when its
  // flag is set.
  if (wparam & EC_LEFTMARGIN) s->left_margin = LOWORD(static_cast<uintptr_t>(lparam));
  if (wparam & EC_RIGHTMARGIN) s->right_margin = HIWORD(static_cast<uintptr_t>(lparam));
  BuildLines(hwnd, s);
  Redraw(hwnd, s);
  return 0;
}

LRESULT OnPosFromChar(HWND hwnd, EditState* s, WPARAM wparam) {
  // Offsets past the end return -1; coordinates are packed as 16-bit values.
  if (wparam > s->text.size()) return -1;
  const POINT p = PosFromChar(hwnd, s, wparam);
  return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

// Clipboard and undo commands and the edit control's own messages.
LRESULT EditMessage(HWND hwnd, EditState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPY:
      CopyToClipboard(hwnd, s);
      return 0;
    case WM_CUT:
      // Cut deletes only after the copy succeeds.
      if (!(user::WindowStyle(hwnd) & ES_READONLY) && CopyToClipboard(hwnd, s))
        ReplaceSel(hwnd, s, "", true, false);
      return 0;
    case WM_PASTE:
      Paste(hwnd, s);
      return 0;
    case WM_CLEAR:
      if (!(user::WindowStyle(hwnd) & ES_READONLY)) ReplaceSel(hwnd, s, "", true, false);
      return 0;
    case WM_UNDO:
    case EM_UNDO:
      return OnUndo(hwnd, s);
    case EM_CANUNDO:
      return s->can_undo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
      return OnEmptyUndoBuffer(s);
    case EM_GETSEL:
      return OnGetSel(s, wparam, lparam);
    case EM_SETSEL:
      return OnSetSel(hwnd, s, wparam, lparam);
    case EM_REPLACESEL:
      // wparam decides whether the replacement can be undone.
      ReplaceSel(hwnd, s, lparam ? reinterpret_cast<const char*>(lparam) : "", wparam != 0, false);
      return 0;
    case EM_LIMITTEXT:
      // Lowering the limit does not shorten text already present.
      s->limit = wparam ? static_cast<size_t>(wparam) : kDefaultLimit;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s->limit);
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wparam != 0;
      return 0;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(s->lines.size());
    case EM_LINEINDEX:
      return OnLineIndex(s, wparam);
    case EM_LINELENGTH:
      return OnLineLength(s, wparam);
    case EM_LINEFROMCHAR: {
      const auto index = static_cast<intptr_t>(wparam);
      return LineOf(s, index < 0 ? s->caret : std::min<size_t>(index, s->text.size()));
    }
    case EM_GETLINE:
      return OnGetLine(s, wparam, lparam);
    case EM_GETFIRSTVISIBLELINE:
      return Multi(hwnd) ? s->first_line : 0;
    case EM_LINESCROLL:
      // Only lparam, the line delta, is used.
      if (Multi(hwnd)) ScrollLines(hwnd, s, s->first_line + static_cast<int>(lparam));
      return TRUE;
    case EM_SCROLL:
      return OnScroll(hwnd, s, wparam);
    case EM_SCROLLCARET:
      return OnScrollCaret(hwnd, s);
    case EM_SETREADONLY:
      return OnSetReadOnly(hwnd, s, wparam);
    case EM_SETPASSWORDCHAR:
      return OnSetPasswordChar(hwnd, s, wparam);
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(s->password);
    case EM_SETMARGINS:
      return OnSetMargins(hwnd, s, wparam, lparam);
    case EM_GETMARGINS:
      return MAKELONG(static_cast<WORD>(s->left_margin), static_cast<WORD>(s->right_margin));
    case EM_GETRECT:
      if (lparam) *reinterpret_cast<RECT*>(lparam) = FormatRect(hwnd, s);
      return 0;
    case EM_POSFROMCHAR:
      return OnPosFromChar(hwnd, s, wparam);
    case EM_CHARFROMPOS: {
      const size_t at = CharFromPoint(hwnd, s, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      // Offset and line are packed as 16-bit halves.
      return MAKELONG(static_cast<WORD>(at), static_cast<WORD>(LineOf(s, at)));
    }
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// Until state exists, messages go to DefWindowProcA; WM_NCCREATE creates the state, takes the
// initial text unless it is a resource id, and gives ES_PASSWORD a default of '*'.
LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = user::StateOf<EditState>(hwnd);
  if (!s) {
    if (message == WM_NCCREATE) {
      s = user::AttachState<EditState>(hwnd);
      const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) SetText(hwnd, s, create->lpszName);
      if (user::WindowStyle(hwnd) & ES_PASSWORD) s->password = '*';
      BuildLines(hwnd, s);
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  switch (message) {
    case WM_NCDESTROY:
      // State is detached on the last message the window receives.
      return user::DetachState(hwnd, s, message, wparam, lparam);
    case WM_CREATE:
    case WM_SIZE:
      return OnLayout(hwnd, s);
    case WM_GETDLGCODE:
      return OnGetDlgCode(hwnd);
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills it.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      // user::PaintMessage supplies the DC for both WM_PAINT and WM_PRINTCLIENT.
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, s, hdc); });
    case WM_SETFONT:
      return OnSetFont(hwnd, s, wparam, lparam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT:
      return OnSetText(hwnd, s, message, wparam, lparam);
    case WM_GETTEXT:
      return OnGetText(s, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s->text.size());
    case WM_ENABLE:
      Redraw(hwnd, s);
      return 0;
    case WM_SETFOCUS:
      return OnSetFocus(hwnd, s);
    case WM_KILLFOCUS:
      return OnKillFocus(hwnd, s);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(hwnd, s, wparam, lparam);
    case WM_LBUTTONDBLCLK:
      return OnDoubleClick(hwnd, s, lparam);
    case WM_MOUSEMOVE:
      return OnMouseMove(hwnd, s, lparam);
    case WM_LBUTTONUP:
      user::EndCapturedOperation(hwnd, &s->selecting);
      return 0;
    case WM_CAPTURECHANGED:
      s->selecting = false;
      return 0;
    case WM_KEYDOWN:
      if (KeyDown(hwnd, s, static_cast<int>(wparam))) return 0;
      return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_CHAR:
      Char(hwnd, s, wparam);
      return 0;
    case WM_VSCROLL:
      return OnVScroll(hwnd, s, wparam, lparam);
    case WM_MOUSEWHEEL:
      // Three lines per WHEEL_DELTA; a positive delta scrolls up. Example: a delta of 120 moves
      // first_line back by 3.
      if (Multi(hwnd)) ScrollLines(hwnd, s, s->first_line - 3 * GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      return 0;
    default:
      return EditMessage(hwnd, s, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace edit

namespace user {

// Returns true when hwnd is an edit window (class name compared without regard to case) and the
// key is one it acts on in its current style. Alt combinations are never kept.
bool EditKeepsKey(HWND hwnd, UINT vk, bool shift, bool ctrl, bool alt) {
  char name[16] = {};
  if (alt || !hwnd || !GetClassNameA(hwnd, name, sizeof name) || strcasecmp(name, WC_EDITA) != 0)
    return false;
  const DWORD style = user::WindowStyle(hwnd);
  const bool writable = !(style & ES_READONLY);
  const int key = static_cast<int>(vk);
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_UP:
    case VK_DOWN:
      return true;
    case VK_PRIOR:
    case VK_NEXT:
      // Paging keys count only for multi-line controls.
      return (style & ES_MULTILINE) != 0;
    case VK_INSERT:
      // Ctrl+Insert copies in any state; Shift+Insert pastes only when writable.
      return ctrl || (shift && writable);
    case VK_DELETE:
    case VK_BACK:
      return writable;
    case 'A':
    case 'C':
      return true;
    case 'V':
    case 'X':
    case 'Z':
      return writable;
    default:
      break;
  }
  // Ctrl with any key not listed above is not kept.
  if (ctrl) return false;
  // Keys that type a character: letters, digits, space, the keypad and punctuation.
  const bool typing = key == VK_SPACE || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') ||
                      (key >= VK_NUMPAD0 && key <= VK_DIVIDE) || (key >= VK_OEM_1 && key <= VK_OEM_3) ||
                      (key >= VK_OEM_4 && key <= 0xDF) || key == 0xE2;
  // Typing keys are kept only when the control is writable.
  return typing && writable;
}

bool RegisterEditClass() {
  // CS_DBLCLKS is needed for the double-click word selection; the I-beam is the class cursor.
  return RegisterControlClass(WC_EDITA, edit::EditProc, CS_DBLCLKS | CS_GLOBALCLASS, IDC_IBEAM);
}

}  // namespace user

}  // namespace plat
