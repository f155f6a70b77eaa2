/*
 * Drives printing on one printer through its device context. The context is made on demand from
 * the chosen printer, orientation and copy count, and any setter that changes them frees it so the
 * next Handle() builds a new one. BeginDoc, NewPage and EndDoc, or Abort, run a job on that
 * context, and Canvas draws on it. Printer() hands out a single process-wide instance made on
 * first use, which SetPrinter can replace.
 */
#include "platform/vcl/Printers.h"

#include <algorithm>

#include "platform/user/Printing.h"

namespace vcl {

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
  // A job still running is aborted before its context is deleted.
  if (printing_) Abort();
  FreeDC();
}

TStrings* TPrinter::Printers() {
  if (!printers_) {
    // The printer list is read once and kept; later changes to the installed printers are not
    // seen.
    printers_ = std::make_unique<TStringList>();
    for (const std::string& name : plat::user::PrinterNames()) printers_->Add(name);
  }
  return printers_.get();
}

int TPrinter::PrinterIndex() {
  if (index_ < 0) {
    const std::string name = plat::user::DefaultPrinterName();
    // When the default printer is not in the list, IndexOf gives -1 and the first printer is
    // chosen.
    index_ = std::max(0, Printers()->IndexOf(name));
  }
  return index_;
}

void TPrinter::SetPrinterIndex(int value) {
  if (printing_) throw EPrinter("Printing in progress");
  // Negative values pass this check; -1 makes the next PrinterIndex choose the default printer
  // again.
  if (value >= Printers()->Count()) throw EPrinter("Printer selected is not valid");
  if (value == index_) return;
  index_ = value;
  FreeDC();
}

void TPrinter::SetOrientation(TPrinterOrientation value) {
  if (printing_) throw EPrinter("Printing in progress");
  if (value == orientation_) return;
  orientation_ = value;
  FreeDC();
}

void TPrinter::FreeDC() {
  // The canvas is detached first so it never holds a deleted context.
  if (canvas_) canvas_->SetHandle(nullptr);
  if (dc_) plat::DeleteDC(dc_);
  dc_ = nullptr;
}

plat::HDC TPrinter::Handle() {
  if (!dc_) {
    plat::DEVMODEA mode;
    mode.dmFields = plat::DM_ORIENTATION | plat::DM_COPIES;
    mode.dmOrientation = orientation_ == poLandscape ? plat::DMORIENT_LANDSCAPE : plat::DMORIENT_PORTRAIT;
    // Fewer than one copy is raised to one.
    mode.dmCopies = static_cast<short>(std::max(1, copies_));
    const std::string name = Printers()->Strings(PrinterIndex());
    dc_ = plat::CreateDCA("winspool", name.c_str(), nullptr, &mode);
    if (!dc_) throw EPrinter("Printer selected is not valid");
  }
  return dc_;
}

int TPrinter::PageWidth() { return plat::user::PrinterDeviceCaps(Handle(), plat::HORZRES); }
int TPrinter::PageHeight() { return plat::user::PrinterDeviceCaps(Handle(), plat::VERTRES); }

TCanvas* TPrinter::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TCanvas>();
  if (!canvas_->HandleAllocated()) canvas_->SetHandle(Handle());
  return canvas_.get();
}

void TPrinter::BeginDoc() {
  if (printing_) throw EPrinter("Printing in progress");
  FreeDC();  // copies and orientation as set now
  plat::DOCINFOA info;
  info.lpszDocName = title_.c_str();
  info.lpszOutput = file_name_.empty() ? nullptr : file_name_.c_str();
  const int job = plat::StartDocA(Handle(), &info);
  // SP_APPABORT marks the job aborted and throws EAbort while printing_ stays false.
  if (job == plat::SP_APPABORT) {
    // The user cancelled the choice of the output file: nothing to report.
    aborted_ = true;
    throw EAbort("Printing cancelled");
  }
  // On any other failure printing_ stays false, so BeginDoc can be called again.
  if (job <= 0) throw EPrinter("Printing could not be started");
  printing_ = true;
  aborted_ = false;
  page_number_ = 1;
  plat::StartPage(dc_);
  // Refresh lets the canvas set up its drawing objects again on the new page.
  Canvas()->Refresh();
}

void TPrinter::NewPage() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  plat::EndPage(dc_);
  plat::StartPage(dc_);
  ++page_number_;
  Canvas()->Refresh();
}

void TPrinter::EndDoc() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  // Detached before EndDoc so the canvas no longer draws on the finished job.
  canvas_->SetHandle(nullptr);
  plat::EndPage(dc_);
  const int result = plat::EndDoc(dc_);
  // The job state is cleared before any error is thrown, so a new BeginDoc can follow a failed
  // EndDoc.
  printing_ = false;
  page_number_ = 0;
  if (result == plat::SP_OUTOFDISK)
    throw EPrinter(
        "The document could not be written completely (the disk may be full); an earlier file of "
        "that name is kept as it was");
  if (result <= 0) throw EPrinter("The document could not be printed");
}

void TPrinter::Abort() {
  if (!printing_) throw EPrinter("Printer is not currently printing");
  if (canvas_) canvas_->SetHandle(nullptr);
  plat::AbortDoc(dc_);
  printing_ = false;
  aborted_ = true;
  page_number_ = 0;
}

namespace {
TPrinter* the_printer = nullptr;
}

TPrinter* Printer() {
  // Made on the first call and never deleted here.
  if (!the_printer) the_printer = new TPrinter();
  return the_printer;
}

// Returns the previous printer, which the caller then owns; passing null makes the next Printer()
// call create a new one.
TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* old = the_printer;
  the_printer = printer;
  return old;
}

}  // namespace vcl
