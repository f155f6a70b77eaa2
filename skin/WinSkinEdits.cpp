/*
 * Skins three kinds of control. TSkinEdit draws a flat border over the native edge, with a
 * shadow-coloured outer ring and white rings inside it, and attaches a TSkinUpDown to a spin child
 * it finds by class name. TSkinComBox subclasses the combo's edit child so that edit paints and
 * clicks repaint the whole box. It tracks pressed, hover, focus and enabled state and maps that
 * state to a frame of the skin's button bitmap, drawn in one of three styles. For a simple combo
 * it attaches a scrollbar companion to the always-shown list instead. TSkinProgress builds the bar
 * in an offscreen bitmap and copies it to the window in one blit. A shared `alive_` flag lets the
 * edit's subclass procedure notice that its combo companion was destroyed while a message was
 * being handled.
 */
#include "skin/WinSkinEdits.h"

#include <algorithm>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/MulDiv.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/user/Controls.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Progress.h"
#include "platform/user/Screen.h"
#include "platform/user/Subclass.h"
#include "platform/user/Window.h"
#include "platform/user/WindowMessages.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/SysUtils.h"
#include "skin/ImgUtil.h"
#include "skin/SkinData.h"
#include "skin/SkinDraw.h"
#include "skin/SkinRects.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinForm.h"
#include "skin/WinSkinScroll.h"
#include "skin/WinSkinUpDown.h"
#include "skin/WinSubClassPaint.h"

namespace skin {

namespace {

using vcl::TRect;

// Creates a solid brush for each call, with system colours resolved to RGB, frames a one-pixel
// outline of `r` with it and deletes it at once.
void DrawFrame(plat::HDC dc, const TRect& r, vcl::TColor colour) {
  plat::HBRUSH brush = plat::CreateSolidBrush(vcl::ColorToRGB(colour));
  const plat::RECT rect = r;
  plat::FrameRect(dc, &rect, brush);
  plat::DeleteObject(brush);
}

// Shrinks every side by `by`; for example, (0,0,100,20) by 1 gives (1,1,99,19). Nothing stops the
// result from turning inside out when `by` is larger than half the size.
TRect Deflated(TRect r, int by) {
  r.left += by;
  r.top += by;
  r.right -= by;
  r.bottom -= by;
  return r;
}

}  // namespace

// ---------------------------------------------------------------- TSkinEdit

void TSkinEdit::PostProcessMessage(vcl::TMessage& message) {
  // WParam carries the DC to print into. When one is given, the border is drawn there and the base
  // handler is not called. Otherwise the window's own DC is borrowed, but only while the window
  // still exists.
  if (message.Msg == plat::WM_PRINT) {
    plat::HDC dc = reinterpret_cast<plat::HDC>(message.WParam);
    if (dc) {
      PrintBorder(dc);
      return;
    }
    if (!Handle() || SkinState() == kSkinWindowGone) return;
    dc = plat::GetWindowDC(Handle());
    if (!dc) return;
    PrintBorder(dc);
    plat::ReleaseDC(Handle(), dc);
    return;
  }
  TSkinControl::PostProcessMessage(message);
}

// Returns without drawing when the companion has no skin data or its client rect cannot be read.
// For a 100x20 rect with `whites` 2, the shadow ring is (0,0,100,20) and the white rings are
// (1,1,99,19) and (2,2,98,18).
void DrawFlatBorder(TSkinControl* companion, plat::HDC dc, const TRect& rect, int whites) {
  plat::RECT client{};
  if (!companion->SkinData() || !plat::GetClientRect(companion->Handle(), &client)) return;
  // A window without a border has a client as large as itself.
  if (client.right == Width(rect) || client.bottom == Height(rect)) return;
  // The whole window's edge, not the client: the native edge is covered and
  // the text area is left alone.
  DrawFrame(dc, rect, companion->SkinData()->Skin().ButtonShadow);
  // Each white ring sits one pixel further in than the one before.
  for (int k = 1; k <= whites; ++k) DrawFrame(dc, Deflated(rect, k), vcl::clWhite);
}

// When the skin lists xcSpin, any spin child is skinned before the border is drawn, and the border
// then gets two white rings.
void TSkinEdit::DrawControl(plat::HDC dc, const TRect& rect) {
  if (skin_data_ && skin_data_->SkinControls().Contains(xcSpin)) SkinSpinChild();
  DrawFlatBorder(this, dc, rect, 2);
}

// Looks only at direct children. A match is the exact up-down class name or any name containing
// "spin" or "updown", compared in lower case. Class names longer than the 64-byte buffer are cut
// off. The loop stops at the first match, whether or not that child was already skinned.
void TSkinEdit::SkinSpinChild() {
  if (!skin_form_) return;
  for (plat::HWND c = plat::GetWindow(Handle(), plat::GW_CHILD); c;
       c = plat::GetWindow(c, plat::GW_HWNDNEXT)) {
    char text[64] = {};
    plat::GetClassNameA(c, text, static_cast<int>(sizeof text));
    const std::string name = vcl::LowerCase(text);
    if (name != "msctls_updown32" && name.find("spin") == std::string::npos &&
        name.find("updown") == std::string::npos)
      continue;
    // Found by its window each time: its companion may have gone with it.
    if (plat::SendMessageA(c, SKM_ISSKINNED, 0, 0) != 1) {
      // The new companion is not stored by the edit; on later paints the child answers
      // SKM_ISSKINNED with 1, so no second companion is made.
      auto* spin = new TSkinUpDown();
      spin->InsideEdit = true;
      spin->AttachWindow(c, skin_data_, skin_form_, WorkCanvas);
    }
    return;
  }
}

// Works in window coordinates with the origin at 0,0. Nothing is drawn unless the non-client area
// is wider than 2 pixels in both directions; for example, a 100-wide window with a 96-wide client
// draws, because 98 < 100. The inner ring uses whatever brush is selected in the DC, and the outer
// ring is the skin's shadow.
void TSkinEdit::PrintBorder(plat::HDC dc) {
  plat::RECT client{}, window{};
  if (!skin_data_ || !plat::GetClientRect(Handle(), &client) || !plat::GetWindowRect(Handle(), &window))
    return;
  const TRect r = vcl::Rect(0, 0, window.right - window.left, window.bottom - window.top);
  if (client.right + 2 >= Width(r) || client.bottom + 2 >= Height(r)) return;
  const plat::RECT inner = Deflated(r, 1);
  plat::FrameRect(dc, &inner, static_cast<plat::HBRUSH>(plat::GetCurrentObject(dc, plat::OBJ_BRUSH)));
  DrawFrame(dc, r, skin_data_->Skin().ButtonShadow);
}

// -------------------------------------------------------------- TSkinComBox

TSkinComBox::TSkinComBox(vcl::TComponent* subject)
    : TSkinControl(subject), alive_(std::make_shared<bool>(true)) {}

// Clears the flag before anything else, so an EditProc still running, which holds its own copy of
// the shared_ptr, stops touching this object. The edit's subclass is then removed.
TSkinComBox::~TSkinComBox() {
  *alive_ = false;
  ReleaseEdit();
}

// Does nothing when already attached. The edit or list parts are attached only if the base attach
// succeeded.
void TSkinComBox::AttachControl(TWinSkinForm* skin_form, TSkinData* skin_data, bool use_skin_colour,
                                vcl::TCanvas* canvas) {
  if (Attached()) return;
  TSkinControl::AttachControl(skin_form, skin_data, use_skin_colour, canvas);
  if (Attached()) AttachParts();
}

// AttachParts runs whatever the base attach did; it returns by itself when there is no handle.
void TSkinComBox::AttachWindow(plat::HWND handle, TSkinData* skin_data, TWinSkinForm* skin_form,
                               vcl::TCanvas* canvas) {
  if (Attached()) return;
  TSkinControl::AttachWindow(handle, skin_data, skin_form, canvas);
  AttachParts();
}

// The low two style bits select the combo kind. A simple combo keeps its list in view and gets a
// scrollbar companion. The other kinds get their edit child subclassed.
void TSkinComBox::AttachParts() {
  if (!Handle()) return;
  StyleBits = static_cast<plat::DWORD>(plat::GetWindowLongA(Handle(), plat::GWL_STYLE));
  ComboInfo = plat::COMBOBOXINFO{};
  const bool got = plat::GetComboBoxInfo(Handle(), &ComboInfo) != plat::FALSE;
  if ((StyleBits & 3) == plat::CBS_SIMPLE) {
    if (!got) return;
    ListHandle = ComboInfo.hwndList;
    // The always-shown list gets skinned bars; the form skin owns their
    // companion, found again by the list's window.
    const auto list_style = static_cast<plat::DWORD>(plat::GetWindowLongA(ListHandle, plat::GWL_STYLE));
    // A companion is created only when the list has none yet, is not a popup and is a child
    // window, so repeated attaches add no second one.
    if (ListHandle && SkinForm() && !ListScrollbars() && !IsPopupWindow(ListHandle) &&
        (list_style & plat::WS_CHILD)) {
      auto* bars = new TSkinScrollbarH();
      bars->AttachWindow(ListHandle, skin_data_, SkinForm(), WorkCanvas);
    }
    return;
  }
  // Cleared for the other kinds so that ListScrollbars and ReleaseList find nothing.
  ListHandle = nullptr;
  // A drop-down list has no child window to follow.
  plat::HWND edit = got ? ComboInfo.hwndItem : nullptr;
  // The edit must be a real child distinct from the combo itself, or it is left alone.
  if (!edit || edit == Handle() || !plat::IsChild(Handle(), edit)) return;
  // The subclass id is this object's address, so each companion owns its own entry. EditHandle is
  // set only on success, so ReleaseEdit removes only a subclass that was actually installed.
  if (plat::SetWindowSubclass(edit, &TSkinComBox::EditProc, reinterpret_cast<plat::UINT_PTR>(this),
                              reinterpret_cast<plat::DWORD_PTR>(this)) != plat::FALSE)
    EditHandle = edit;
}

// Safe to repeat. The subclass is removed only while the window still exists, and the handle is
// cleared either way.
void TSkinComBox::ReleaseEdit() {
  if (!EditHandle) return;
  if (plat::IsWindow(EditHandle))
    plat::RemoveWindowSubclass(EditHandle, &TSkinComBox::EditProc, reinterpret_cast<plat::UINT_PTR>(this));
  EditHandle = nullptr;
}

// Looks up the companion the form registered for the list window. It is returned only when that
// companion is a TSkinScrollbarH.
TSkinControl* TSkinComBox::ListScrollbars() const {
  if (!ListHandle || !SkinForm()) return nullptr;
  return dynamic_cast<TSkinScrollbarH*>(SkinForm()->SkinnedControls().Find(ListHandle));
}

// The companion is looked up before ListHandle is cleared, because the lookup goes through
// ListHandle. Unskin is skipped when its window is already gone, but the companion is freed either
// way.
void TSkinComBox::ReleaseList() {
  TSkinControl* bars = ListScrollbars();
  ListHandle = nullptr;
  if (!bars) return;
  if (bars->SkinState() != kSkinWindowGone) bars->Unskin();
  TSkinControl::Free(bars);
}

// The edit subclass and the list companion are released before the base unskin.
void TSkinComBox::Unskin() {
  ReleaseEdit();
  ReleaseList();
  TSkinControl::Unskin();
}

plat::LRESULT TSkinComBox::EditProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                    plat::LPARAM lparam, plat::UINT_PTR, plat::DWORD_PTR ref) {
  // The flag is copied before default processing, because that processing can end with this
  // companion destroyed. The copy keeps the flag readable, and the default result is returned
  // unchanged.
  auto* self = reinterpret_cast<TSkinComBox*>(ref);
  const std::shared_ptr<bool> alive = self->alive_;
  const plat::LRESULT result = plat::DefSubclassProc(hwnd, message, wparam, lparam);
  if (!*alive) return result;
  switch (message) {
    case plat::WM_PAINT:
      // The whole combo box repaints after its edit.
      self->PaintControl(nullptr);
      break;
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONDBLCLK:
      // A press inside the edit shows the whole box as pressed, the same as a press on the box
      // itself.
      self->MouseState |= kSkinPressed;
      self->RepaintWindow();
      break;
    case plat::WM_LBUTTONUP:
      self->MouseState &= ~kSkinPressed;
      self->RepaintWindow();
      break;
    // Clearing the handle here keeps ReleaseEdit from trying to unsubclass a window that is being
    // destroyed.
    case plat::WM_NCDESTROY:
      self->EditHandle = nullptr;
      break;
    default:
      break;
  }
  return result;
}

void TSkinComBox::PostProcessMessage(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONDBLCLK:
      MouseState |= kSkinPressed;
      RepaintWindow();
      break;
    case plat::WM_LBUTTONUP:
      MouseState &= ~kSkinPressed;
      RepaintWindow();
      break;
    // Entering only sets the hover bit and repaints nothing; leaving clears it and repaints.
    // Neither does anything while the box is disabled.
    case vcl::CM_MOUSEENTER:
      if (IsEnabled) MouseState |= kSkinHover;
      break;
    case vcl::CM_MOUSELEAVE:
      if (IsEnabled) {
        MouseState &= ~kSkinHover;
        RepaintWindow();
      }
      break;
    case plat::WM_DRAWITEM:
    case plat::WM_NCPAINT:
      RepaintWindow();
      break;
    default:
      TSkinControl::PostProcessMessage(message);
      break;
  }
}

// Checked in priority order: disabled gives 3, pressed gives 2, focused or hovered gives 4,
// otherwise 1. For example, an enabled box that is both pressed and hovered shows frame 2.
int TSkinComBox::CurrentFrame() const {
  if (!IsEnabled) return 3;
  if (MouseState & kSkinPressed) return 2;
  if (IsFocused || (MouseState & kSkinHover)) return 4;
  return 1;
}

// Style, extended style and combo info are read again on every paint. Nothing is drawn when the
// skin has no button bitmap or the button is invisible. Button style 1 uses FlatPainter, style 2
// draws one prepared composite, and any other style draws the sunk edge, a button band and a glyph
// separately.
void TSkinComBox::DrawControl(plat::HDC dc, const TRect& rect) {
  if (!skin_data_ || !Handle()) return;
  TParsedSkin& skin = skin_data_->Skin();
  TDataSkinBorder* button = skin.ComboButton.get();
  if (!button || button->Bitmap.Empty()) return;
  StyleBits = static_cast<plat::DWORD>(plat::GetWindowLongA(Handle(), plat::GWL_STYLE));
  ExStyleBits = static_cast<plat::DWORD>(plat::GetWindowLongA(Handle(), plat::GWL_EXSTYLE));
  ComboInfo = plat::COMBOBOXINFO{};
  if (plat::GetComboBoxInfo(Handle(), &ComboInfo)) {
    if (ComboInfo.stateButton & plat::STATE_SYSTEM_INVISIBLE) return;
    // The button is pressed while its list is open; the release that ends
    // the press goes to the list, so the press ends as the list closes.
    const bool dropped = ComboInfo.stateButton & plat::STATE_SYSTEM_PRESSED;
    if (dropped) MouseState |= kSkinPressed;
    // Only the change from open to closed clears the press, so a mouse press made while the list
    // is closed survives the paint.
    if (!dropped && was_dropped_) MouseState &= ~kSkinPressed;
    was_dropped_ = dropped;
  }
  const plat::HWND focus = plat::GetFocus();
  // Focus held by the edit child counts as focus on the box.
  IsFocused = focus && (focus == Handle() || plat::IsChild(Handle(), focus));
  IsEnabled = (StyleBits & plat::WS_DISABLED) == 0;
  if (button->Style == 1) {
    FlatPainter(dc, rect);
    return;
  }
  const TRect r = vcl::Rect(0, 0, Width(rect), Height(rect));
  const int frame = CurrentFrame();
  // The width of a vertical scrollbar is used as the button's width.
  const int a = plat::GetSystemMetrics(plat::SM_CXVSCROLL);
  const bool left = (ExStyleBits & plat::WS_EX_LEFTSCROLLBAR) != 0;
  if (button->Style == 2) {
    // The composite the loader prepared: edge and button in one cell with a
    // see-through middle; the mirrored one for a button at the left.
    TDataSkinObject* element = button;
    if (left && skin.SunkEdge) element = skin.SunkEdge.get();
    // A frame count below 1 in the skin is treated as 1.
    SkinDrawElement(dc, r, &element->Bitmap, false, false, true, std::max(element->Frame, 1), frame,
                    Margins(*element));
    return;
  }
  // The caller's clip stays as it was.
  const int saved = plat::SaveDC(dc);
  plat::ScopeExit restore([&] { plat::RestoreDC(dc, saved); });
  if (left)
    plat::ExcludeClipRect(dc, r.left + a + 4, r.top + 2, r.right - 2, r.bottom - 2);
  else
    plat::ExcludeClipRect(dc, r.left + 2, r.top + 2, r.right - a - 4, r.bottom - 2);
  if (skin.SunkEdge)
    DrawElementState(this, dc, r, std::max(skin.SunkEdge->Frame, 1), frame, skin.SunkEdge.get());
  // The button band is a+2 wide at the button's edge; in the example above it runs from 101 to
  // 120.
  const TRect band = left ? vcl::Rect(r.left, r.top, r.left + a + 2, r.bottom)
                          : vcl::Rect(r.right - a - 2, r.top, r.right, r.bottom);
  DrawStripFrame(dc, band, std::max(button->Frame, 1), frame, left ? &button->Bitmap2 : &button->Bitmap);
  if (skin.ExtraImages && !skin.ExtraImages->Bitmap.Empty()) {
    // The glyph cell is `a` wide and stays 2 pixels off the outer edge: 101 to 118 in the example.
    const TRect glyph = left ? vcl::Rect(2, r.top, a + 2, r.bottom)
                             : vcl::Rect(r.right - a - 2, r.top, r.right - 2, r.bottom);
    SkinDrawCentredFrame(dc, glyph, &skin.ExtraImages->Bitmap, true, std::max(skin.ExtraImages->Frame, 1),
                         frame);
  }
}

// The frame choice differs from CurrentFrame: focus is checked before enabled, and pressed, then
// hover, override both. Rings are drawn at insets 1 and 2 with the DC's current brush, the button
// column is filled, the shadow goes outside and the button image goes on top.
void TSkinComBox::FlatPainter(plat::HDC dc, const TRect& rect) {
  TParsedSkin& skin = skin_data_->Skin();
  TDataSkinBorder* button = skin.ComboButton.get();
  int frame = IsFocused ? 4 : (IsEnabled ? 1 : 3);
  if (MouseState & kSkinPressed)
    frame = 2;
  else if (MouseState & kSkinHover)
    frame = 4;
  // The button column's width comes from the vertical thumb height metric.
  const int t = plat::GetSystemMetrics(plat::SM_CYVTHUMB);
  const bool left = (ExStyleBits & plat::WS_EX_LEFTSCROLLBAR) != 0;
  const TRect r = vcl::Rect(0, 0, Width(rect), Height(rect));
  auto brush = static_cast<plat::HBRUSH>(plat::GetCurrentObject(dc, plat::OBJ_BRUSH));
  const plat::RECT outer = Deflated(r, 1);
  plat::FrameRect(dc, &outer, brush);
  const TRect inner = Deflated(r, 2);
  const plat::RECT fill = left ? vcl::Rect(inner.left, inner.top, inner.left + t, inner.bottom)
                               : vcl::Rect(inner.right - t, inner.top, inner.right, inner.bottom);
  plat::FillRect(dc, &fill, brush);
  const int frames = std::max(button->Frame, 1);
  // Each frame is a slice of the bitmap; a 64-wide bitmap with 4 frames gives fw = 16.
  const int fw = button->Bitmap.Width() / frames, fh = button->Bitmap.Height();
  TRect image = left ? vcl::Rect(inner.left, inner.top, inner.left + fw, inner.bottom)
                     : vcl::Rect(inner.right - fw, inner.top, inner.right, inner.bottom);
  // The image spans the inner height unless the metric is taller than the bitmap, in which case it
  // is cut to the bitmap's own height.
  if (t > fh) image.bottom = image.top + fh;
  DrawFrame(dc, r, skin.ButtonShadow);
  DrawStripFrame(dc, image, frames, frame, &button->Bitmap);
}

// ------------------------------------------------------------ TSkinProgress

bool TSkinProgress::HasImage() const {
  // False without skin data, without a progress element or without its bitmap.
  if (!skin_data_) return false;
  const TParsedSkin& skin = skin_data_->Skin();
  const TDataSkinBorder* progress = skin.Progress.get();
  if (!progress || progress->Bitmap.Empty()) return false;
  // The chunked kind needs its chunk; without it the platform paints.
  return progress->Style != 1 || (skin.ProgressChunk && !skin.ProgressChunk->Bitmap.Empty());
}

// WM_PAINT is answered here only when HasImage holds; otherwise it falls through to the base.
// Erasing is always reported as done (1), with or without an image.
bool TSkinProgress::PreProcessMessage(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_PAINT:
      if (!HasImage()) break;
      PaintMessage(this, message);
      message.Result = 0;
      return false;
    case plat::WM_ERASEBKGND:
      message.Result = 1;
      return false;
    default:
      break;
  }
  return TSkinControl::PreProcessMessage(message);
}

// Zero when pos or high is below 1. Otherwise pos is taken as a share of high, rounded by MulDiv
// and clamped. For example, length 200, pos 30 and high 100 give 60, and pos 150 gives 300,
// clamped to 200.
int TSkinProgress::FilledLength(int length, int pos, int high) {
  if (pos < 1 || high < 1) return 0;
  return std::clamp(plat::MulDiv(length, pos, high), 0, length);
}

// The bar is always built lying down in a w by h bitmap, with the axes swapped for a vertical bar.
// The bitmap is filled with the face colour, the track is drawn as frame 1, then the filled part
// is drawn as frame 2 or as chunks, and the result is copied to `rect` in one blit.
void TSkinProgress::DrawControl(plat::HDC dc, const TRect& rect) {
  if (!HasImage() || !Handle()) return;
  TParsedSkin& skin = skin_data_->Skin();
  TDataSkinBorder* progress = skin.Progress.get();
  const bool vertical =
      (static_cast<plat::DWORD>(plat::GetWindowLongA(Handle(), plat::GWL_STYLE)) & plat::PBS_VERTICAL) != 0;
  const int w = vertical ? Height(rect) : Width(rect), h = vertical ? Width(rect) : Height(rect);
  if (w <= 0 || h <= 0) return;
  vcl::TBitmap work;
  work.SetPixelFormat(vcl::pf24bit);
  work.SetSize(w, h);
  work.Canvas()->Brush()->SetColor(skin.ButtonFace);
  work.Canvas()->FillRect(vcl::Rect(0, 0, w, h));
  const plat::HDC wdc = work.Canvas()->Handle();
  const bool chunked = progress->Style == 1;
  const bool tile = !chunked && progress->Tile == 1;
  // The plain bitmap holds two frames, the empty track and the filled bar; the chunked kind's
  // bitmap holds only the track.
  const int frames = chunked ? 1 : 2;
  SkinDrawElement(wdc, vcl::Rect(0, 0, w, h), &progress->Bitmap, false, tile, true, frames, 1,
                  Margins(*progress));
  const int pos = static_cast<int>(plat::SendMessageA(Handle(), plat::PBM_GETPOS, 0, 0));
  const int high = static_cast<int>(plat::SendMessageA(Handle(), plat::PBM_GETRANGE, plat::FALSE, 0));
  if (const int filled = FilledLength(w, pos, high); filled > 0) {
    if (chunked)
      DrawChunks(wdc, filled, h);
    else
      SkinDrawElement(wdc, vcl::Rect(0, 0, filled, h), &progress->Bitmap, false, tile, true, 2, 2,
                      Margins(*progress));
  }
  // A vertical bar is composed lying and stood up: full from the bottom.
  if (vertical) RotateBitmapLeft(work);
  plat::BitBlt(dc, rect.left, rect.top, Width(rect), Height(rect), work.Canvas()->Handle(), 0, 0,
               plat::SRCCOPY);
}

// Requires a chunk, which HasImage has already checked. Only the first frame of the chunk bitmap
// is used.
void TSkinProgress::DrawChunks(plat::HDC dc, int filled, int height) {
  TDataSkinObject* chunk = skin_data_->Skin().ProgressChunk.get();
  const int frames = std::max(chunk->Frame, 1);
  if (chunk->Tile != 1) {
    // One chunk stretched over the filled length, inside a 2-pixel edge.
    SkinStretchBand(dc, vcl::Rect(2, 2, 2 + filled, height - 2), &chunk->Bitmap, false, frames, 1,
                    Margins(*chunk));
    return;
  }
  // Chunks at their own size side by side, the last one cut at the filled
  // length, centred across the bar.
  const int cw = chunk->Bitmap.Width() / frames, ch = chunk->Bitmap.Height();
  if (cw <= 0 || ch <= 0) return;
  vcl::TBitmap strip;
  strip.SetPixelFormat(vcl::pf24bit);
  strip.SetSize(filled, ch);
  for (int k = 0, x = 0; k <= filled / cw; ++k, x += cw)
    strip.Canvas()->CopyRect(vcl::Rect(x, 0, x + cw, ch), chunk->Bitmap.Canvas(), vcl::Rect(0, 0, cw, ch));
  // Placed after the chunk's left margin plus a 2-pixel edge, and centred vertically: with height
  // 20 and ch 10 the top is 5.
  plat::BitBlt(dc, chunk->LeftWidth + 2, (height - ch) / 2, filled, ch, strip.Canvas()->Handle(), 0, 0,
               plat::SRCCOPY);
}

}  // namespace skin
