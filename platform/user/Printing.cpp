/*
 * Printer device contexts are memory DCs holding a white, top-down 32-bit page bitmap at the
 * printer's resolution, each tracked in a process-wide map from HDC to a shared PrinterDC record.
 * The calls must come in order: CreateDCA, then StartDocA to open a cairo PDF surface, then
 * StartPage/EndPage pairs, then EndDoc or AbortDoc. Each EndPage scales the page pixels into one
 * PDF page. EndDoc either moves the finished file over the chosen name or hands a temporary file
 * to `lp` and deletes it. Records whose DC has been deleted are dropped by the next CreateDCA.
 */
#include "platform/user/Printing.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/kernel/UserFiles.h"

namespace plat {

namespace {

struct PrinterDC {
  std::string printer;
  // Stays 150 unless the DEVMODE asks for a print quality within 72..600.
  int dpi = 150;
  int width = 0;  // page pixels
  int height = 0;
  // Paper size in points (1/72 inch), after any landscape swap; A4 portrait is about 595.3 x
  // 841.9.
  double paper_width_pt = 0;
  double paper_height_pt = 0;
  int copies = 1;
  // The DIB selected into the DC; `bits` are its pixels, which EndPage hands to cairo directly.
  HBITMAP page = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  uint8_t* bits = nullptr;
  // The document being printed.
  cairo_surface_t* pdf = nullptr;
  std::string pdf_path;
  // The file cairo writes: a hidden name beside a chosen file, which takes
  // that file's place only once the document is complete.
  std::string pdf_temp;
  bool to_printer = false;  // send through lp at EndDoc
  std::string title;
  // Set by StartPage and cleared by EndPage or AbortDoc; EndDoc closes a page left open.
  bool in_page = false;
};

// Guards only the map; records are shared_ptr so one stays alive after erasure while a caller
// still holds it.
std::mutex& PrinterLock() {
  static std::mutex m;
  return m;
}
std::map<HDC, std::shared_ptr<PrinterDC>>& Printers() {
  static std::map<HDC, std::shared_ptr<PrinterDC>> m;
  return m;
}

// Null for any DC not registered by CreateDCA, including the "DISPLAY" DC.
std::shared_ptr<PrinterDC> FindPrinter(HDC hdc) {
  std::lock_guard lock(PrinterLock());
  auto it = Printers().find(hdc);
  return it == Printers().end() ? nullptr : it->second;
}

// Records of DCs deleted meanwhile give their page bitmaps back.
void Purge() {
  std::vector<std::shared_ptr<PrinterDC>> gone;
  {
    std::lock_guard lock(PrinterLock());
    for (auto it = Printers().begin(); it != Printers().end();) {
      // A type of 0 means the handle no longer names a GDI object, so the DC was deleted; records
      // are only collected under the lock and freed after it is released.
      if (GetObjectType(it->first) == 0) {
        gone.push_back(it->second);
        it = Printers().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& p : gone) {
    if (p->pdf) {
      cairo_surface_destroy(p->pdf);
      std::error_code ec;
      std::filesystem::remove(p->pdf_temp, ec);
    }
    DeleteObject(p->page);
  }
}

// Runs `command` through the shell and returns its standard output; empty when popen fails.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

bool HaveCommand(const char* name) {
  // `command -v` prints something only when the program exists.
  return !RunCommand(std::string("command -v ") + name + " 2>/dev/null").empty();
}

// Single-quotes for the shell; an embedded quote becomes '\'' (close, escaped quote, reopen), so
// it's gives 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Whether the file ends as a complete PDF does: its last bytes hold "%%EOF".
bool EndsAsPdf(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char tail[32] = {};
  size_t n = 0;
  // Seeks to 32 bytes before the end; a shorter file fails that seek and is read from its start
  // instead.
  if (std::fseek(f, -static_cast<long>(sizeof tail), SEEK_END) == 0 || std::fseek(f, 0, SEEK_SET) == 0)
    n = std::fread(tail, 1, sizeof tail, f);
  std::fclose(f);
  return std::string(tail, n).find("%%EOF") != std::string::npos;
}

// Finishes the document; false when cairo could not write all of it (a full
// disk), which leaves an unreadable file behind. cairo's file output does not
// report every failed write in the surface's status, so the file must also
// end as a complete PDF does.
bool CloseDocument(PrinterDC& p) {
  if (!p.pdf) return false;
  cairo_surface_finish(p.pdf);
  const bool ok = cairo_surface_status(p.pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(p.pdf);
  p.pdf = nullptr;
  return ok && EndsAsPdf(p.pdf_temp);
}

}  // namespace

HDC CreateDCA(const char* driver, const char* device, const char* output, const DEVMODEA* mode) {
  // Clears stale records first so deleted DCs give their bitmaps back.
  Purge();
  // A plain screen-compatible memory DC, never registered as a printer.
  if (driver && !device && std::string(driver) == "DISPLAY") return CreateCompatibleDC(nullptr);
  // Printer name from `device`, else the DEVMODE's device name, else the default printer; names
  // not in PrinterNames give null.
  std::string name = device ? device : (mode ? mode->dmDeviceName : "");
  if (name.empty()) name = user::DefaultPrinterName();
  const auto names = user::PrinterNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
  auto p = std::make_shared<PrinterDC>();
  p->printer = name;
  p->title = output ? output : "";
  const bool landscape =
      mode && (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE;
  const bool letter = mode && (mode->dmFields & DM_PAPERSIZE) && mode->dmPaperSize == DMPAPER_LETTER;
  if (mode && (mode->dmFields & DM_PRINTQUALITY) && mode->dmPrintQuality >= 72 && mode->dmPrintQuality <= 600)
    p->dpi = mode->dmPrintQuality;
  if (mode && (mode->dmFields & DM_COPIES) && mode->dmCopies > 0) p->copies = mode->dmCopies;
  // A4 (210 x 297 mm) unless letter is asked for; at 150 dpi A4 gives 8.27 in * 150 = 1240 by 1754
  // pixels.
  double w_in = letter ? 8.5 : 210.0 / 25.4;
  double h_in = letter ? 11.0 : 297.0 / 25.4;
  if (landscape) std::swap(w_in, h_in);
  p->paper_width_pt = w_in * 72.0;
  p->paper_height_pt = h_in * 72.0;
  p->width = static_cast<int>(std::lround(w_in * p->dpi));
  p->height = static_cast<int>(std::lround(h_in * p->dpi));
  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hdc) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = p->width;
  info.bmiHeader.biHeight = -p->height;  // top-down, as cairo reads it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  p->page = CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!p->page) {
    DeleteDC(hdc);
    return nullptr;
  }
  p->bits = static_cast<uint8_t*>(bits);
  p->old_bitmap = SelectObject(hdc, p->page);
  RECT all{0, 0, p->width, p->height};
  // The page starts white, as paper does.
  FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  std::lock_guard lock(PrinterLock());
  // Registered only once the bitmap exists, so a failed call leaves no record.
  Printers()[hdc] = p;
  return hdc;
}

int StartDocA(HDC hdc, const DOCINFOA* info) {
  auto p = FindPrinter(hdc);
  // A DC holds one open document at a time.
  if (!p || p->pdf) return SP_ERROR;
  p->title = info && info->lpszDocName ? info->lpszDocName : "Document";
  std::string output = info && info->lpszOutput ? info->lpszOutput : "";
  p->to_printer = false;
  // Three outcomes: the PDF printer without an output asks the user for a file; another printer
  // without one gets a temporary file for lp; an explicit output is written as a file.
  if (output.empty() && p->printer == user::kPdfPrinterName) {
    char file[4096] = {};
    OPENFILENAMEA ofn;
    ofn.lpstrFilter = "PDF files\0*.pdf\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "pdf";
    ofn.lpstrTitle = "Print to File";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&ofn)) return SP_APPABORT;
    output = file;
  } else if (output.empty()) {
    // mkstemp creates the file under a unique name; it is closed at once because cairo reopens it
    // by path.
    char name[] = "/tmp/quellix-print-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return SP_ERROR;
    close(fd);
    output = name;
    p->to_printer = true;
  }
  p->pdf_path = output;
  // A file the user named keeps its old content until the new one is whole.
  p->pdf_temp = p->to_printer ? output : TemporaryNameBeside(output);
  p->pdf = cairo_pdf_surface_create(p->pdf_temp.c_str(), p->paper_width_pt, p->paper_height_pt);
  if (cairo_surface_status(p->pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(p->pdf);
    p->pdf = nullptr;
    std::error_code ec;
    std::filesystem::remove(p->pdf_temp, ec);
    // A surface that cannot be created is reported as out of disk, and any partial file is
    // removed.
    return SP_OUTOFDISK;
  }
  cairo_pdf_surface_set_metadata(p->pdf, CAIRO_PDF_METADATA_TITLE, p->title.c_str());
  // Job numbers count up from 1 per process; a positive result means success.
  static int job = 0;
  return ++job;
}

int StartPage(HDC hdc) {
  auto p = FindPrinter(hdc);
  if (!p || !p->pdf) return SP_ERROR;
  RECT all{0, 0, p->width, p->height};
  // Each page starts blank, whatever the previous page drew.
  FillRect(hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  p->in_page = true;
  return 1;
}

int EndPage(HDC hdc) {
  auto p = FindPrinter(hdc);
  if (!p || !p->pdf || !p->in_page) return SP_ERROR;
  // Makes pending GDI drawing land in `bits` before cairo reads them.
  GdiFlush();
  // The page pixels are 32-bit BGRX rows, which is cairo's RGB24 here.
  cairo_surface_t* image =
      cairo_image_surface_create_for_data(p->bits, CAIRO_FORMAT_RGB24, p->width, p->height, p->width * 4);
  cairo_t* cr = cairo_create(p->pdf);
  // Pixels to points: at 150 dpi one pixel is 0.48 pt, so 1240 pixels fill 595.2 pt.
  cairo_scale(cr, 72.0 / p->dpi, 72.0 / p->dpi);
  cairo_set_source_surface(cr, image, 0, 0);
  // Nearest-neighbour sampling keeps the page pixels sharp rather than blurred by the scaling.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  // Emits the page into the PDF and starts the next one.
  cairo_surface_show_page(p->pdf);
  p->in_page = false;
  return cairo_surface_status(p->pdf) == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
}

int EndDoc(HDC hdc) {
  auto p = FindPrinter(hdc);
  if (!p || !p->pdf) return SP_ERROR;
  if (p->in_page) EndPage(hdc);
  std::error_code ec;
  // On failure only the temporary file goes; a file the user chose keeps its old content.
  if (!CloseDocument(*p)) {
    std::filesystem::remove(p->pdf_temp, ec);
    return SP_OUTOFDISK;
  }
  if (!p->to_printer) {
    // Only now does the finished PDF replace the chosen file.
    std::filesystem::rename(p->pdf_temp, p->pdf_path, ec);
    if (ec) {
      std::filesystem::remove(p->pdf_temp, ec);
      return SP_ERROR;
    }
  }
  if (p->to_printer) {
    // -s silences lp, -d picks the queue, -t sets the job title and -n the copies; each string is
    // shell-quoted.
    const std::string command = "lp -s -d " + Quote(p->printer) + " -t " + Quote(p->title) + " -n " +
                                std::to_string(p->copies) + " " + Quote(p->pdf_path) + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // The temporary file is removed whether lp succeeded or not.
    std::filesystem::remove(p->pdf_path, ec);
    if (status != 0) return SP_ERROR;
  }
  return 1;
}

int AbortDoc(HDC hdc) {
  auto p = FindPrinter(hdc);
  if (!p || !p->pdf) return SP_ERROR;
  // Closing the surface releases it; its result is discarded, and an earlier file at the chosen
  // path stays untouched.
  CloseDocument(*p);
  std::error_code ec;
  std::filesystem::remove(p->pdf_temp, ec);
  p->in_page = false;
  return 1;
}

namespace user {

std::vector<std::string> PrinterNames() {
  std::vector<std::string> names{kPdfPrinterName};
  // Whether lpstat exists is checked once per process.
  static const bool have_lpstat = HaveCommand("lpstat");
  if (!have_lpstat) return names;
  const std::string out = RunCommand("lpstat -e 2>/dev/null");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    // `lpstat -e` lists one queue per line; empty lines and a queue named like the PDF printer are
    // skipped so that name is not listed twice.
    if (!line.empty() && line != kPdfPrinterName) names.push_back(line);
    start = end + 1;
  }
  return names;
}

std::string DefaultPrinterName() {
  static const bool have_lpstat = HaveCommand("lpstat");
  if (have_lpstat) {
    // "system default destination: NAME"
    const std::string out = RunCommand("lpstat -d 2>/dev/null");
    // For "system default destination: office\n" the text after ": " is trimmed to "office"; a
    // name not among PrinterNames falls back to the PDF printer.
    const size_t colon = out.find(": ");
    if (colon != std::string::npos) {
      std::string name = out.substr(colon + 2);
      while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
      const auto names = PrinterNames();
      if (std::find(names.begin(), names.end(), name) != names.end()) return name;
    }
  }
  return kPdfPrinterName;
}

int PrinterDeviceCaps(HDC hdc, int index) {
  auto p = FindPrinter(hdc);
  if (!p) return GetDeviceCaps(hdc, index);
  switch (index) {
    case TECHNOLOGY:
      return 2;  // DT_RASPRINTER
    case HORZRES:
    case PHYSICALWIDTH:
      return p->width;
    case VERTRES:
    case PHYSICALHEIGHT:
      return p->height;
    case HORZSIZE:
      // Points to millimetres: 595.3 / 72 * 25.4 gives 210 for A4.
      return static_cast<int>(std::lround(p->paper_width_pt / 72.0 * 25.4));
    case VERTSIZE:
      return static_cast<int>(std::lround(p->paper_height_pt / 72.0 * 25.4));
    case LOGPIXELSX:
    case LOGPIXELSY:
      return p->dpi;
    // The whole bitmap is printable, so there is no margin offset and HORZRES equals
    // PHYSICALWIDTH.
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY:
      return 0;
    default:
      return GetDeviceCaps(hdc, index);
  }
}

}  // namespace user

}  // namespace plat
