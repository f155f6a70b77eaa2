#pragma once
// Base of the displays that draw into memory: a windowless control with its
// bevel, a DIB canvas kept at the control's size, an optional background
// picture copied under each frame, and DrawNow, which paints straight onto
// the parent's window when new data arrive instead of waiting for WM_PAINT.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "displays/MMDIBCv.h"
#include "engine/MMVisual.h"
#include "platform/user/Paint.h"

namespace displays {

// A paint method bound to a display and the argument DrawNow passes it.
using TMMDrawNowProc = std::function<void(void* arg)>;

// Runs paint at once with the control's Canvas bound to the parent's window
// DC, moved and clipped to the control, from whichever thread delivers data;
// the canvas stays locked meanwhile. Nothing when the control is hidden, has
// no parent window or lies wholly outside what the parent shows. A display
// calls it holding its display lock, never inside a drawing pass: display
// lock, canvas lock, then DIBDrawLock (MMDisplay.h).
void DrawControlNow(vcl::TGraphicControl& control, const std::function<void()>& paint);

// While one lives on a thread, displays that draw their values on that thread
// as they change (TMMDrawBatch::Defer) draw once when the outermost one ends,
// however often their values changed meanwhile: the passes served in one wake
// draw what the last of them left. Batches nest.
class TMMDrawBatch {
 public:
  // How the outermost batch ends: drawing what was deferred, or leaving it to
  // the next batch that ends on the thread (for a block stored on the thread
  // whose idle step serves the next one: its draws go with that one's, as one
  // picture on the screen).
  enum class TEnd { kDraw, kLeaveToNext };
  explicit TMMDrawBatch(TEnd end = TEnd::kDraw);
  ~TMMDrawBatch();
  TMMDrawBatch(const TMMDrawBatch&) = delete;
  TMMDrawBatch& operator=(const TMMDrawBatch&) = delete;

  // With a batch open on this thread: `draw` runs for `owner` when it ends,
  // in place of any `draw` deferred for it before, and true. False, with
  // nothing kept, when no batch is open: the caller draws now.
  static bool Defer(const void* owner, std::function<void()> draw);
  // Drops what `owner` deferred on this thread (it is going).
  static void Forget(const void* owner);
  // Whether `owner` has a draw deferred on this thread.
  static bool Deferred(const void* owner);

 private:
  TEnd end_;
  // The outermost batch's: what its passes and draws present reaches the
  // screen when it ends (a member, so released after the draws), as one picture.
  std::optional<plat::user::PresentHold> hold_;
};

class TMMDIBGraphicControl : public engine::TMMGraphicControl {
  VCL_DECLARE_CLASS(TMMDIBGraphicControl, engine::TMMGraphicControl)
 public:
  explicit TMMDIBGraphicControl(vcl::TComponent* owner);
  ~TMMDIBGraphicControl() override;

  int Tag2() const { return tag2_; }
  void SetTag2(int value) { tag2_ = value; }

  TMMDIBCanvas* DIBCanvas() const { return dib_canvas_.get(); }
  int32_t BitsPerPixel() const { return dib_canvas_->BitsPerPixel(); }
  // The canvas's palette while PaletteRealize, else none.
  plat::HPALETTE GetPalette() const;

  // The canvas follows the control's size.
  void SetBounds(int left, int top, int width, int height) override;

  // Paints at once through the control's Canvas, on the parent's window DC
  // moved and clipped to the control, from whichever thread delivers data.
  // Nothing when the control is hidden, has no parent window or lies wholly
  // outside what the parent shows.
  void DrawNow(const TMMDrawNowProc& callback, void* arg);
  // The DC the picture goes to: inside DrawNow the window's DC it was given,
  // else the Canvas's handle.
  plat::HDC ScreenDC();
  // Where the screen shows the last copy of `dib` this control made at `copy`
  // (position and size) and nothing since, moves that picture on the screen
  // by dx, dy as the DIB's picture moved; false, with nothing done, elsewhere.
  bool MoveKeptScreen(TMMDIBCanvas& dib, plat::HDC dc, const vcl::TRect& copy, int dx, int dy);

 protected:
  // Descendants publish these.
  vcl::TBitmap* BackGroundDIB() const { return background_.get(); }
  void SetBackGroundDIB(vcl::TBitmap* value) { background_->Assign(value); }
  bool UseBackGroundDIB() const { return background_in_use_; }
  void SetUseBackGroundDIB(bool value);
  bool PaletteRealize() const { return dib_canvas_->PaletteRealize(); }
  void SetPaletteRealize(bool value);
  bool PaletteMapped() const { return dib_canvas_->PaletteMapped(); }
  void SetPaletteMapped(bool value);

  // 8 or 24, else EMMDIBError from the canvas and nothing changes.
  virtual void SetBitsPerPixel(int32_t value);
  // Inside a drawing pass: the background picture over the whole DIB, or a
  // clear to BackColor without one.
  virtual void DrawBackGround();
  // Color as the passes read it: the class library stores Color without any
  // lock of ours, so a copy is taken under the display lock when it changes.
  vcl::TColor BackColor() const { return back_color_; }

  void Loaded() override;
  void CMColorChanged(vcl::TMessage& message) override;
  void BackGroundChanged(vcl::TObject* sender);
  // The display lock of a display (MMDisplay.h), none for other controls:
  // the writers here rebuild the DIB a pass on another thread draws into.
  std::unique_lock<std::recursive_mutex> LockDisplay() const;

 private:
  void ApplyBackGround();

  int tag2_ = 0;
  std::unique_ptr<TMMDIBCanvas> dib_canvas_;
  std::unique_ptr<vcl::TBitmap> background_;
  bool background_in_use_ = false;
  vcl::TColor back_color_;
  // UseBackGroundDIB as read from a description, applied by Loaded.
  bool requested_background_use_ = false;
};

}  // namespace displays
