// The stereo correlation meter above the spectrum: Pearson's r of the two top
// scopes' traces on every refresh pass of conect2, its moving average as a
// bar in Image4, the extremes of the average and the share of time it was
// not negative.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/Corre.h"
#include "app/MainForm.h"
#include "app/Settings.h"
#include "controls/MMColBtn.h"

namespace app {

namespace {

// Rows of Image4: the bars above, the scale in the bottom ones.
constexpr int kScaleRows = 17;

}  // namespace

void TFrmMain::StartCorrelation() {
  SetCorrelationAverage(ReadInteger("average_c", 149));
  TCorrelationColors colors = correlation_colors_;
  if (fCorre) {
    colors.zero = fCorre->MMColorButton5->Value();
    colors.below = fCorre->MMColorButton6->Value();
    colors.above = fCorre->MMColorButton4->Value();
    colors.line = fCorre->color_1->Value();
  }
  ReadCorrelationColors(colors);
  if (fCorre) fCorre->rg_correlationClick(fCorre);
  correlation_.history.Restart();
}

void TFrmMain::ReadCorrelationColors(TCorrelationColors colors) {
  colors.zero = ReadInteger("c_bar_o", colors.zero);
  colors.below = ReadInteger("c_bar_m", colors.below);
  colors.above = ReadInteger("c_bar_p", colors.above);
  colors.line = ReadInteger("c_line", colors.line);
  SetCorrelationColors(colors);
}

void TFrmMain::SetCorrelationAverage(int value) { correlation_.history.SetAverage(value); }

void TFrmMain::SetCorrelationSpeed(int average, int history_length) {
  TCorrelationHistory& history = correlation_.history;
  history.SetAverage(average);
  history.SetHistoryLength(history_length);
  history.Restart();
}

void TFrmMain::SetCorrelationColors(const TCorrelationColors& colors) {
  correlation_colors_ = colors;
  DrawCorrelationScale();
}

void TFrmMain::DrawCorrelationScale() {
  correlation_.drawn_position = correlation_.drawn_average = -1;
  vcl::TCanvas* canvas = Image4->Canvas();
  const int w = Image4->Width();
  const int h = Image4->Height();
  canvas->Brush()->SetColor(vcl::clBlack);
  canvas->FillRect(vcl::Rect(0, 0, w, h));
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(correlation_colors_.line);
  const int top = h - kScaleRows;
  canvas->MoveTo(CorrelationBarPosition(-1000), top + 1);
  canvas->LineTo(CorrelationBarPosition(1000) + 1, top + 1);
  for (int value = -1000; value <= 1000; value += 500) {
    canvas->MoveTo(CorrelationBarPosition(value), top + 1);
    canvas->LineTo(CorrelationBarPosition(value), top + 5);
  }
  vcl::TFont* font = canvas->Font();
  font->SetName("Arial");
  font->SetSize(7);
  font->SetColor(correlation_colors_.line);
  struct Label {
    int value;
    const char* text;
  };
  for (const Label& label : {Label{-1000, "-1"}, Label{0, "0"}, Label{1000, "+1"}}) {
    const int x = CorrelationBarPosition(label.value) - canvas->TextWidth(label.text) / 2;
    canvas->TextOut(std::clamp(x, 0, std::max(0, w - canvas->TextWidth(label.text))), top + 5, label.text);
  }
  Image4->Invalidate();
}

double TFrmMain::TraceCorrelationNow() {
  // Points 1..199 of each trace.
  std::array<double, 199> left;
  std::array<double, 199> right;
  os_l->CopyPointValues(1, left);
  os_r->CopyPointValues(1, right);
  const double r = TraceCorrelation(left, right, 0, left.size() - 1);
  return std::isfinite(r) ? r : 0.0;
}

void TFrmMain::UpdateCorrelation(double r, int32_t passes) {
  TCorrelationHistory& history = correlation_.history;
  const TCorrelationHistory::TStep last = history.Passes(r, passes);
  // Nothing is shown between the passes of a frame: the captions and the
  // bars are the ones its last pass leaves.
  if (last.new_min) Lab_Min->SetCaption(vcl::Format("%7.2f", history.Min()));
  if (last.new_max) Lab_Max->SetCaption(vcl::Format("%7.2f", history.Max()));
  if (last.draws > 0) DrawCorrelationMeter(last.position, last.average);
}

void TFrmMain::DrawCorrelationMeter(int position, int average) {
  // The bars drawn last are the bars of this pass: the picture stands.
  TCorrelationState& c = correlation_;
  if (position == c.drawn_position && average == c.drawn_average) return;
  c.drawn_position = position;
  c.drawn_average = average;
  vcl::TCanvas* canvas = Image4->Canvas();
  // The rows of the bars are cleared too, so the picture shows this pass only.
  canvas->Brush()->SetColor(vcl::clBlack);
  canvas->FillRect(vcl::Rect(0, 0, Image4->Width(), Image4->Height() - kScaleRows));
  canvas->Pen()->SetWidth(2);
  DrawCorrelationBar(Image4, static_cast<int>(std::trunc(c.history.Min())), average, position,
                     static_cast<int>(std::trunc(c.history.Max())));
}

void TFrmMain::DrawCorrelationBar(vcl::TImage* image, int, int average, int position, int) {
  if (average < 150) average -= 4;
  if (average > 150) average += 1;
  if (position < 150) position -= 4;
  if (position > 150) position += 4;
  image->Invalidate();
  vcl::TCanvas* canvas = image->Canvas();
  canvas->Brush()->SetColor(correlation_colors_.zero);
  canvas->Pen()->SetColor(vcl::clYellow);
  canvas->Rectangle(position, 0, average, 8);
  canvas->Pen()->SetColor(position == 150  ? correlation_colors_.zero
                          : position < 150 ? correlation_colors_.below
                                           : correlation_colors_.above);
  canvas->Rectangle(position, 15, position + 3, 0);
}

void TFrmMain::t_correTimer(vcl::TObject*) {
  TCorrelationState& c = correlation_;
  if (c.history.Sum() / c.history.Index() >= 0.0) ++c.positive;
  ++c.total;
  const int p = static_cast<int>(std::trunc(static_cast<double>(c.positive) / c.total * 100.0));
  lab_cor_p->SetCaption(vcl::IntToStr(p) + "%");
  lab_cor_p2->SetCaption(vcl::IntToStr(100 - p) + "%");
}

void TFrmMain::lab_cor_pClick(vcl::TObject*) {
  TCorrelationState& c = correlation_;
  c.positive = 0;
  c.total = 0;
  c.history.ResetExtremes();
  lab_cor_p->SetCaption("0%");
  lab_cor_p2->SetCaption("0%");
  Lab_Max->SetCaption("0.00");
  Lab_Min->SetCaption("0.00");
}

void TFrmMain::CorrelationSettings1Click(vcl::TObject*) {
  if (fCorre) fCorre->Show();
}

}  // namespace app
