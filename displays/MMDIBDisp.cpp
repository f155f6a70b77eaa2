#include "displays/MMDIBDisp.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "displays/MMDisplay.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

namespace {

// The open batches of this thread and the draws deferred to the end of the outermost.
struct TDrawBatchState {
  int depth = 0;
  std::vector<std::pair<const void*, std::function<void()>>> draws;
};

TDrawBatchState& DrawBatchState() {
  thread_local TDrawBatchState state;
  return state;
}

}  // namespace

TMMDrawBatch::TMMDrawBatch(TEnd end) : end_(end) {
  if (DrawBatchState().depth++ == 0) hold_.emplace();
}

TMMDrawBatch::~TMMDrawBatch() {
  TDrawBatchState& state = DrawBatchState();
  if (--state.depth > 0 || end_ == TEnd::kLeaveToNext) return;
  // A draw may defer again (it runs outside any batch now, so it draws) or
  // free another display: each is taken off the list before it runs.
  while (!state.draws.empty()) {
    std::function<void()> draw = std::move(state.draws.front().second);
    state.draws.erase(state.draws.begin());
    try {
      draw();
    } catch (...) {
      vcl::ReportException(nullptr);
    }
  }
}

bool TMMDrawBatch::Defer(const void* owner, std::function<void()> draw) {
  TDrawBatchState& state = DrawBatchState();
  if (state.depth == 0) {
    // Drawn now: what an earlier batch left for it would only draw it again.
    Forget(owner);
    return false;
  }
  for (auto& [who, pending] : state.draws)
    if (who == owner) {
      pending = std::move(draw);
      return true;
    }
  state.draws.emplace_back(owner, std::move(draw));
  return true;
}

bool TMMDrawBatch::Deferred(const void* owner) {
  const auto& draws = DrawBatchState().draws;
  return std::any_of(draws.begin(), draws.end(), [owner](const auto& d) { return d.first == owner; });
}

void TMMDrawBatch::Forget(const void* owner) {
  auto& draws = DrawBatchState().draws;
  std::erase_if(draws, [owner](const auto& d) { return d.first == owner; });
}

VCL_IMPLEMENT_CLASS(TMMDIBGraphicControl,
                    IntProp("Tag2", &TMMDIBGraphicControl::Tag2, &TMMDIBGraphicControl::SetTag2).Default(0))

TMMDIBGraphicControl::TMMDIBGraphicControl(vcl::TComponent* owner)
    : engine::TMMGraphicControl(owner),
      dib_canvas_(std::make_unique<TMMDIBCanvas>(this)),
      background_(std::make_unique<vcl::TBitmap>()),
      back_color_(Color()) {
  background_->OnChange = [this](vcl::TObject* sender) { BackGroundChanged(sender); };
  dib_canvas_->SetBounds(0, 0, Width(), Height());
}

TMMDIBGraphicControl::~TMMDIBGraphicControl() {
  background_->OnChange = nullptr;
  background_.reset();
  dib_canvas_.reset();
}

plat::HPALETTE TMMDIBGraphicControl::GetPalette() const {
  return dib_canvas_->PaletteRealize() ? dib_canvas_->Palette() : nullptr;
}

void TMMDIBGraphicControl::SetBounds(int left, int top, int width, int height) {
  inherited::SetBounds(left, top, width, height);
  // The base constructor sizes the control before the canvas exists.
  if (dib_canvas_) dib_canvas_->SetBounds(left, top, width, height);
}

std::unique_lock<std::recursive_mutex> TMMDIBGraphicControl::LockDisplay() const {
  // None while a display's own constructor has not begun: no pass runs yet.
  if (const auto* display = dynamic_cast<const TMMDisplayProtocol*>(this))
    return std::unique_lock(display->DisplayLock());
  return {};
}

void TMMDIBGraphicControl::SetPaletteRealize(bool value) {
  {
    auto lock = LockDisplay();
    if (value == dib_canvas_->PaletteRealize()) return;
    dib_canvas_->SetPaletteRealize(value);
  }
  Invalidate();
}

void TMMDIBGraphicControl::SetPaletteMapped(bool value) {
  {
    auto lock = LockDisplay();
    if (value == dib_canvas_->PaletteMapped()) return;
    dib_canvas_->SetPaletteMapped(value);
  }
  Invalidate();
}

void TMMDIBGraphicControl::SetBitsPerPixel(int32_t value) {
  {
    auto lock = LockDisplay();
    dib_canvas_->SetBitsPerPixel(value);
  }
  Invalidate();
}

void TMMDIBGraphicControl::ApplyBackGround() {
  {
    auto lock = LockDisplay();
    dib_canvas_->SetBackGroundBitmap(background_in_use_ ? background_.get() : nullptr);
  }
  Invalidate();
}

void TMMDIBGraphicControl::CMColorChanged(vcl::TMessage& message) {
  {
    auto lock = LockDisplay();
    back_color_ = Color();
  }
  inherited::CMColorChanged(message);
}

void TMMDIBGraphicControl::SetUseBackGroundDIB(bool value) {
  if (ComponentState().Contains(vcl::csLoading)) {
    // The picture may come later in the description.
    requested_background_use_ = value;
    return;
  }
  if (value == background_in_use_) return;
  background_in_use_ = value && !background_->Empty();
  SetPaletteRealize(background_in_use_);
  ApplyBackGround();
}

void TMMDIBGraphicControl::BackGroundChanged(vcl::TObject*) {
  if (ComponentState().Contains(vcl::csLoading)) return;
  if (DesignMode()) {
    // In the designer a new picture switches itself on and an empty one off.
    background_in_use_ = !background_->Empty();
    SetPaletteRealize(background_in_use_);
    if (!background_in_use_) SetPaletteMapped(false);
  }
  ApplyBackGround();
}

void TMMDIBGraphicControl::Loaded() {
  inherited::Loaded();
  SetUseBackGroundDIB(requested_background_use_);
}

void TMMDIBGraphicControl::DrawBackGround() {
  if (dib_canvas_->PixelBits() && dib_canvas_->BackGroundBits()) {
    TMMDIBCanvas::DIB_CopyRect(dib_canvas_->BackGroundBits(), 0, 0, dib_canvas_->Width(),
                               dib_canvas_->Height(), 0, 0);
  } else {
    dib_canvas_->DIB_SetTColor(back_color_);
    TMMDIBCanvas::DIB_Clear();
  }
}

void TMMDIBGraphicControl::DrawNow(const TMMDrawNowProc& callback, void* arg) {
  DrawControlNow(*this, [&] {
    // Drawn at once, onto what the display itself last put there.
    TScreenKept kept(dib_canvas_.get(), ScreenDC());
    callback(arg);
  });
}

namespace {

// The control DrawControlNow paints on this thread and the DC it gave it.
struct TNowDrawing {
  const vcl::TGraphicControl* control = nullptr;
  plat::HDC dc = nullptr;
};
thread_local TNowDrawing t_now_drawing;

}  // namespace

plat::HDC TMMDIBGraphicControl::ScreenDC() {
  // The canvas's own handle would select its pen, brush and font first.
  if (t_now_drawing.control == this) return t_now_drawing.dc;
  return Canvas()->Handle();
}

bool TMMDIBGraphicControl::MoveKeptScreen(TMMDIBCanvas& dib, plat::HDC dc, const vcl::TRect& copy, int dx,
                                          int dy) {
  vcl::TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated() || !dib.ScreenCurrent() || !dib.KeepsScreen(dc, copy, 0, 0))
    return false;
  const plat::RECT area{Left() + copy.left, Top() + copy.top, Left() + copy.left + copy.right,
                        Top() + copy.top + copy.bottom};
  plat::ScrollWindowEx(parent->Handle(), dx, dy, &area, &area, nullptr, nullptr, 0);
  return true;
}

void DrawControlNow(vcl::TGraphicControl& control, const std::function<void()>& paint) {
  vcl::TWinControl* parent = control.Parent();
  if (!control.Visible() || !parent || !parent->HandleAllocated()) return;
  const plat::HWND window = parent->Handle();
  const int left = control.Left();
  const int top = control.Top();
  const plat::RECT r{left, top, left + control.Width(), top + control.Height()};
  // The DC reaches the control's rectangle only: the rest of the window is
  // not reckoned with, and nothing needs clipping afterwards.
  const plat::HDC dc = plat::GetDCWithin(window, r);
  if (!dc) return;
  auto* canvas = static_cast<vcl::TControlCanvas*>(control.Canvas());
  // Locked first: another thread may be drawing with a DC the canvas
  // fetched for itself, which would otherwise be released under it.
  canvas->Lock();
  canvas->FreeHandle();
  const TNowDrawing previous = t_now_drawing;
  plat::ScopeExit release([&] {
    t_now_drawing = previous;
    canvas->SetHandle(nullptr);
    plat::ReleaseDC(window, dc);
    canvas->Unlock();
  });
  if (!plat::RectVisible(dc, &r)) return;
  plat::SetWindowOrgEx(dc, -left, -top, nullptr);
  canvas->SetHandle(dc);
  t_now_drawing = TNowDrawing{&control, dc};
  // The screen is given only the part that was drawn.
  plat::SetBoundsRect(dc, nullptr, plat::DCB_ENABLE | plat::DCB_RESET);
  paint();
}

}  // namespace displays
