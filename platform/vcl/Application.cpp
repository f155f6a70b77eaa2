/*
 * Runs the main thread's message loop and reports errors through it. ProcessMessage takes one
 * queued message, lets IsKeyMsg claim form keys, then translates and dispatches the rest;
 * HandleMessage falls back to Idle, which runs OnIdle, drains work queued by other threads with
 * CheckSynchronize and otherwise blocks until a message arrives. Exceptions from handlers reach
 * HandleException, which passes them to OnException or to a message box shown through a
 * process-wide sink guarded by a mutex. Hints use one lazily made timer twice: first to wait
 * before showing, then to time how long the hint stays.
 */
#include "platform/vcl/Application.h"

#include <cstdio>
#include <mutex>

#include "platform/kernel/Modules.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/user/Controls.h"
#include "platform/user/Input.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/HintWindow.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/VclThread.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TApplication)

TApplication* Application = nullptr;

namespace {

std::mutex sink_mutex;
// Made on first use and never deleted, so calls made while other statics are being torn down still
// find it.
TMessageBoxSink& Sink() {
  static auto* sink = new TMessageBoxSink;
  return *sink;
}

// The fallback when no sink is set: prints "caption: text" and answers as if OK were pressed,
// whatever the flags.
int DefaultMessageBox(const std::string& text, const std::string& caption, unsigned) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return IDOK;
}

// The form's keys, taken before the focused control hears the key and before
// it is turned into a character: menu short-cuts, Tab to the next control,
// Enter and Escape for the form's buttons. A key taken here types nothing.
bool IsKeyMsg(const plat::MSG& msg) {
  if (msg.message != plat::WM_KEYDOWN && msg.message != plat::WM_SYSKEYDOWN) return false;
  // The edit inside a combo box is the combo box's.
  TWinControl* control = nullptr;
  // Climbs from the window that got the key to the first ancestor known as a TWinControl, so a
  // native child window counts as its owning control.
  for (plat::HWND w = msg.hwnd; w && !control; w = plat::GetParent(w)) control = TWinControl::FindControl(w);
  TCustomForm* form = control ? GetParentForm(control) : nullptr;
  if (!form) return false;
  const auto key = static_cast<uint16_t>(msg.wParam);
  const TShiftState shift = KeyDataToShiftState(msg.lParam);
  if (form->IsShortCut(key, shift)) return true;
  // The focused window can claim keys for itself: one that answers with DLGC_WANTTAB keeps Tab,
  // and one that answers with DLGC_WANTALLKEYS keeps Enter and Escape.
  const auto wants =
      plat::SendMessageA(msg.hwnd, plat::WM_GETDLGCODE, msg.wParam, reinterpret_cast<plat::LPARAM>(&msg));
  bool dialog_key = false;
  if (key == plat::VK_TAB)
    dialog_key = !(wants & plat::DLGC_WANTTAB) && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
  else if (key == plat::VK_RETURN || key == plat::VK_ESCAPE)
    dialog_key = !(wants & plat::DLGC_WANTALLKEYS);
  // Even a dialog key is taken only when the form answers CM_DIALOGKEY with non-zero; otherwise it
  // is translated and dispatched like any other key.
  return dialog_key && form->Perform(CM_DIALOGKEY, msg.wParam, msg.lParam) != 0;
}

}  // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  // The sink is copied under the lock and called outside it. A sink that shows a modal box or
  // calls SetMessageBoxSink therefore does not run while the lock is held.
  TMessageBoxSink sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = Sink();
  }
  // An empty std::function tests false, so setting an empty sink brings back the stderr fallback.
  return sink ? sink(text, caption, flags) : DefaultMessageBox(text, caption, flags);
}

void SetMessageBoxSink(TMessageBoxSink sink) {
  std::lock_guard lock(sink_mutex);
  Sink() = std::move(sink);
}

void ReportException(TObject* sender) {
  if (!plat::IsMainThread()) {
    // Handlers and message boxes belong to the main thread. The sender may be
    // gone by the time it runs there, so it is not passed on.
    TThread::Queue(nullptr, [error = std::current_exception()] {
      try {
        std::rethrow_exception(error);
      } catch (...) {
        ReportException(nullptr);
      }
    });
    return;
  }
  if (Application) {
    Application->HandleException(sender);
    return;
  }
  std::string text = "Unknown exception";
  try {
    // A bare throw rethrows the exception being handled, which is why this function must be called
    // from inside a catch block.
    throw;
  } catch (const EAbort&) {
    return;
  } catch (const Exception& e) {
    text = e.Message();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  // With a sender, the box is captioned with its class name; a report queued from another thread
  // always arrives as "Error".
  const std::string caption = sender ? sender->ClassName() : std::string("Error");
  ShowMessageBox(text, caption, MB_OK | MB_ICONSTOP);
}

void InitApplication() {
  // A second call does nothing; thread synchronisation is set up before the application object
  // exists.
  if (Application) return;
  InitThreadSynchronization();
  Application = new TApplication(nullptr);
}

// Teardown runs in the reverse order of InitApplication.
void DoneApplication() {
  delete Application;
  Application = nullptr;
  DoneThreadSynchronization();
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
  hint_control_ = nullptr;
  // The timer, whose handler uses the hint window, is destroyed before the window.
  hint_timer_.reset();
  hint_window_.reset();
}

// ---- hints ----

void TApplication::StartHintTimer(unsigned interval) {
  if (!hint_timer_) {
    hint_timer_ = std::make_unique<TTimer>(nullptr);
    // The handler captures this; the timer is owned by the application and dies with it.
    hint_timer_->OnTimer = [this](TObject*) { HintTimerTick(); };
  }
  hint_timer_->SetEnabled(false);
  hint_timer_->SetInterval(interval);
  hint_timer_->SetEnabled(true);
}

void TApplication::HintMouseMessage(TControl* control, plat::POINT cursor_pos) {
  if (!show_hint_ || !plat::IsMainThread()) return;
  // The position is updated on every move, so the hint appears where the pointer rests when the
  // pause ends.
  hint_pos_ = cursor_pos;
  // On the same control, the running timer is left alone, so moving within a control neither
  // restarts the pause nor brings back a hint that was hidden.
  if (control == hint_control_) return;
  CancelHint();
  hint_control_ = control;
  if (control) StartHintTimer(hint_pause_);
}

void TApplication::HintTimerTick() {
  // Each tick switches the timer off, so one tick happens per StartHintTimer.
  hint_timer_->SetEnabled(false);
  if (hint_showing_) {
    // Shown long enough; it comes back only on another control.
    hint_showing_ = false;
    if (hint_window_) hint_window_->ReleaseHint();
    return;
  }
  ShowHintNow();
}

void TApplication::ShowHintNow() {
  TControl* control = hint_control_;
  if (!control || !control->ShowHint() || control->Hint().empty()) return;
  THintInfo info{control, hint_pos_, control->Hint()};
  // The control may veto the hint with a non-zero answer, or change CursorPos and HintStr through
  // the info record.
  if (control->Perform(CM_HINTSHOW, 0, reinterpret_cast<plat::LPARAM>(&info)) != 0) return;
  if (!hint_window_) hint_window_ = std::make_unique<THintWindow>(nullptr);
  // Below the pointer's shape.
  hint_window_->ActivateHint(TPoint{info.CursorPos.x, info.CursorPos.y + 20}, info.HintStr);
  hint_showing_ = true;
  // The same timer now counts the hide pause (2500 ms by default); its next tick hides the hint.
  StartHintTimer(hint_hide_pause_);
}

void TApplication::CancelHint() {
  hint_control_ = nullptr;
  hint_showing_ = false;
  if (hint_timer_) hint_timer_->SetEnabled(false);
  if (hint_window_) hint_window_->ReleaseHint();
}

bool TApplication::ProcessMessage(plat::MSG& msg) {
  // Does not block; false means the queue is empty.
  if (!plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) return false;
  // WM_QUIT is never dispatched. It only sets terminated_, which Run checks before handling the
  // next message.
  if (msg.message == plat::WM_QUIT) {
    terminated_ = true;
    return true;
  }
  // A key claimed here never reaches TranslateMessage, so it produces no character message.
  if (IsKeyMsg(msg)) return true;
  plat::TranslateMessage(&msg);
  plat::DispatchMessageA(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  plat::MSG msg;
  // Drains the queue completely; a WM_QUIT sets terminated_ but does not stop this loop.
  while (ProcessMessage(msg)) {
  }
}

void TApplication::Idle() {
  bool done = true;
  // done starts true; an OnIdle that clears it is called again without waiting for a message.
  if (OnIdle) OnIdle(this, done);
  // Work handed over by threads counts as not idle: look again at once.
  if (CheckSynchronize()) done = false;
  if (done) plat::WaitMessage();
}

void TApplication::HandleMessage() {
  plat::MSG msg;
  if (!ProcessMessage(msg)) Idle();
}

void TApplication::Run() {
  while (!terminated_) {
    try {
      HandleMessage();
    } catch (...) {
      // Whatever one message raises is reported, and the loop goes on to the next message.
      HandleException(this);
    }
  }
}

void TApplication::Terminate() {
  // PostQuitMessage only reaches the calling thread's queue, so other threads post WM_QUIT to the
  // main thread by its id.
  if (plat::IsMainThread())
    plat::PostQuitMessage(0);
  else
    plat::PostThreadMessageA(plat::GetMainThreadId(), plat::WM_QUIT, 0, 0);
}

void TApplication::HandleException(TObject* sender) {
  std::exception_ptr current = std::current_exception();
  // Called outside a catch block, there is nothing to report.
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (OnException)
      OnException(sender, e);
    else
      ShowException(e);
  } catch (const std::exception& e) {
    // Foreign exceptions are wrapped so that OnException always receives an Exception.
    Exception wrapped(e.what());
    if (OnException)
      OnException(sender, wrapped);
    else
      ShowException(wrapped);
  } catch (...) {
    Exception wrapped("Unknown exception");
    if (OnException)
      OnException(sender, wrapped);
    else
      ShowException(wrapped);
  }
}

void TApplication::ShowException(const Exception& e) {
  std::string text = e.Message();
  // Compares the last byte: "Disk full" becomes "Disk full." and "Code 5" becomes "Code 5.", while
  // "Done." and "Done!" stay as they are because '!' sorts below '.'.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, Title(), MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  return ShowMessageBox(text, caption, flags);
}

std::string TApplication::Title() const {
  if (!title_.empty()) return title_;
  std::string name = ExeName();
  // Both separators are accepted: "/opt/tool/editor.bin" gives "editor".
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  auto dot = name.rfind('.');
  // dot > 0 keeps a name that starts with a dot, such as ".tool", whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void TApplication::SetTitle(const std::string& value) {
  if (value == title_) return;
  title_ = value;
}

std::string TApplication::ExeName() const {
  char buffer[4096];
  plat::DWORD n = plat::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return std::string(buffer, n);
}

}  // namespace vcl
