#include "app/CorrelationHistory.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace app {

namespace {

constexpr int kFixedBits = 116;

int Permille(double value) { return static_cast<int>(std::trunc(value * 1000.0)); }

bool SameValue(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

int CorrelationBarPosition(int permille) { return std::clamp(permille, -1000, 1000) / 7 + 150; }

bool TCorrelationHistory::ToFixed(double r, Fixed& out) {
  out = 0;
  if (r == 0.0) return true;
  if (!(std::fabs(r) < 2.0)) return false;
  int exponent = 0;
  // r = mantissa * 2^(exponent - 53) with |mantissa| < 2^53 and exponent <= 1.
  const auto mantissa = static_cast<int64_t>(std::ldexp(std::frexp(r, &exponent), 53));
  const int shift = exponent - 53 + kFixedBits;
  if (shift >= 0)
    out = static_cast<Fixed>(mantissa) * (static_cast<Fixed>(1) << shift);
  else if (shift > -63)
    out = mantissa / (int64_t{1} << -shift);
  return true;
}

void TCorrelationHistory::SetAverage(int value) {
  // A longer average would reach past the ring; a different one with the old
  // fill index would divide the new sum by the old count.
  value = std::clamp(value, 1, kMaxAverage);
  if (value == average_) return;
  // What the last pass summed is read over the window it had.
  sum_ = Sum();
  sum_known_ = true;
  average_ = value;
  Recount();
  Restart();
}

void TCorrelationHistory::SetHistoryLength(int value) {
  value = std::clamp(value, 1, kMaxHistoryLength);
  if (value == history_length_) return;
  // The places past the old length kept their values while it held; the ring
  // starts over from the whole history in order.
  for (int j = 0; j <= history_length_; ++j) bars_[static_cast<size_t>(j)] = bar_ring_[Slot(bar_head_, j)];
  history_length_ = value;
  bar_head_ = 0;
  bar_sum_ = 0;
  for (int j = 0; j <= history_length_; ++j) {
    bar_ring_[static_cast<size_t>(j)] = bars_[static_cast<size_t>(j)];
    bar_sum_ += bars_[static_cast<size_t>(j)];
  }
}

void TCorrelationHistory::Restart() {
  index_ = 1;
  fill_sum_ = 0.0;
}

double TCorrelationHistory::Sum() const { return sum_shifted_ && !sum_known_ ? OrderedSum() : sum_; }

void TCorrelationHistory::ResetExtremes() {
  min_ = 0.0;
  max_ = 0.0;
}

void TCorrelationHistory::Recount() {
  window_sum_ = 0;
  window_magnitude_ = 0;
  window_wild_ = 0;
  for (int j = 0; j <= average_; ++j) {
    const size_t slot = Slot(head_, j);
    window_sum_ += fixed_[slot];
    window_magnitude_ += fixed_[slot] < 0 ? -fixed_[slot] : fixed_[slot];
    window_wild_ += wild_[slot] ? 1 : 0;
  }
}

void TCorrelationHistory::Write(int logical, double r) {
  const size_t slot = Slot(head_, logical);
  window_sum_ -= fixed_[slot];
  window_magnitude_ -= fixed_[slot] < 0 ? -fixed_[slot] : fixed_[slot];
  window_wild_ -= wild_[slot] ? 1 : 0;
  values_[slot] = r;
  wild_[slot] = !ToFixed(r, fixed_[slot]);
  window_sum_ += fixed_[slot];
  window_magnitude_ += fixed_[slot] < 0 ? -fixed_[slot] : fixed_[slot];
  window_wild_ += wild_[slot] ? 1 : 0;
}

void TCorrelationHistory::Push(double r) {
  // The value at the window's end moves out; it stays in the ring one place
  // further, as the shift leaves it.
  const size_t dropped = Slot(head_, average_);
  window_sum_ -= fixed_[dropped];
  window_magnitude_ -= fixed_[dropped] < 0 ? -fixed_[dropped] : fixed_[dropped];
  window_wild_ -= wild_[dropped] ? 1 : 0;
  head_ = (head_ - 1) & kMask;
  const auto slot = static_cast<size_t>(head_);
  values_[slot] = r;
  wild_[slot] = !ToFixed(r, fixed_[slot]);
  window_sum_ += fixed_[slot];
  window_magnitude_ += fixed_[slot] < 0 ? -fixed_[slot] : fixed_[slot];
  window_wild_ += wild_[slot] ? 1 : 0;
}

double TCorrelationHistory::OrderedSumFrom(int first) const {
  double sum = 0.0;
  for (int j = first; j <= average_; ++j) sum += values_[Slot(head_, j)];
  return sum;
}

double TCorrelationHistory::OrderedSum() const { return OrderedSumFrom(0); }

double TCorrelationHistory::OrderedSumOfRun() {
  const int count = average_ + 1;
  if (run_count_ != count) {
    run_sum_ = 0.0;
    for (int k = 0; k < count; ++k) run_sum_ += run_value_;
    run_count_ = count;
  }
  return run_sum_;
}

TCorrelationHistory::TStep TCorrelationHistory::Pass(double r) {
  TStep step;
  if (index_ <= average_) {
    Write(index_, r);
    run_ = 0;
    // Until the last place the filled values are summed as they came; the
    // last sums the places the filling pass before shifted.
    double sum = 0.0;
    if (index_ < average_) {
      fill_sum_ += r;
      sum = fill_sum_;
    } else {
      sum = OrderedSumFrom(1);
    }
    ShowValue(Permille(sum / index_), step);
    ++index_;
    sum_ = 0.0;
    sum_known_ = true;
    sum_shifted_ = false;
  }
  // The pass that ends the filling runs this part as well, with the same r.
  if (index_ >= average_) {
    Push(r);
    if (run_ > 0 && SameValue(r, run_value_)) {
      ++run_;
    } else {
      run_ = 1;
      run_value_ = r;
      run_count_ = 0;
    }
    sum_shifted_ = true;
    sum_known_ = false;
    ShowMean(index_, step);
  }
  return step;
}

void TCorrelationHistory::ShowMean(int divisor, TStep& step) {
  const int count = average_ + 1;
  if (window_wild_ == 0 && run_ < count) {
    // The sum in doubles lies within (count - 1) * 2^-53 of the magnitudes
    // around the exact one (taken four times over, which also covers the
    // rounding of these bounds and the values truncated in fixed point). The
    // mean and its per-mille value rise with the sum, so the ends of the
    // bound decide whatever they agree on.
    const double exact = std::ldexp(static_cast<double>(window_sum_), -kFixedBits);
    const double magnitude = std::ldexp(static_cast<double>(window_magnitude_), -kFixedBits);
    const double slack = magnitude * (count + 4) * 0x1p-51 + count * 0x1p-115;
    const double low = (exact - slack) / divisor;
    const double high = (exact + slack) / divisor;
    const int permille = Permille(low);
    const bool new_min_possible = low < min_ && high >= -1.0 && min_ > -1.0;
    const bool new_max_possible = high > max_ && low <= 1.0 && max_ < 1.0;
    if (permille == Permille(high) && !new_min_possible && !new_max_possible) {
      ShowValue(permille, step);
      return;
    }
  }
  sum_ = run_ >= count ? OrderedSumOfRun() : OrderedSum();
  sum_known_ = true;
  const double mean = sum_ / divisor;
  ShowValue(Permille(mean), step);
  if (mean < min_ && mean >= -1.0) {
    min_ = mean;
    step.new_min = true;
  }
  if (mean > max_ && mean <= 1.0) {
    max_ = mean;
    step.new_max = true;
  }
}

void TCorrelationHistory::ShowValue(int permille, TStep& step) {
  const int position = CorrelationBarPosition(permille);
  const size_t dropped = Slot(bar_head_, history_length_);
  bar_sum_ += position - bar_ring_[dropped];
  bar_head_ = (bar_head_ - 1) & kMask;
  bar_ring_[static_cast<size_t>(bar_head_)] = position;
  ++step.draws;
  step.position = position;
  step.average = bar_sum_ / (history_length_ + 1);
}

}  // namespace app
