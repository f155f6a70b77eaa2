#include "app/CorrelationHistory.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace app {

namespace {

constexpr int kFixedBits = 116;
constexpr double kFixedUnit = 0x1p-116;

int Permille(double value) { return static_cast<int>(std::trunc(value * 1000.0)); }

bool SameValue(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

}  // namespace

int CorrelationBarPosition(int permille) { return std::clamp(permille, -1000, 1000) / 7 + 150; }

TCorrelationHistory::TValue TCorrelationHistory::ToFixed(double r) {
  TValue value;
  value.r = r;
  const auto bits = std::bit_cast<uint64_t>(r);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  // 2 and above, infinities and NaN.
  if (biased >= 1024) {
    value.wild = true;
    return value;
  }
  // |r| = mantissa * 2^(exponent - 1075), subnormals included.
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (biased != 0 ? uint64_t{1} << 52 : 0);
  const int shift = std::max(biased, 1) - 1075 + kFixedBits;
  unsigned __int128 magnitude = 0;
  if (shift >= 0)
    magnitude = static_cast<unsigned __int128>(mantissa) << shift;
  else if (shift > -64)
    magnitude = mantissa >> -shift;
  value.fixed = (bits >> 63) != 0 ? -static_cast<Fixed>(magnitude) : static_cast<Fixed>(magnitude);
  return value;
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

void TCorrelationHistory::Store(size_t slot, const TValue& value) {
  values_[slot] = value.r;
  fixed_[slot] = value.fixed;
  wild_[slot] = value.wild;
  window_sum_ += value.fixed;
  window_magnitude_ += value.fixed < 0 ? -value.fixed : value.fixed;
  window_wild_ += value.wild ? 1 : 0;
}

void TCorrelationHistory::Leave(size_t slot) {
  window_sum_ -= fixed_[slot];
  window_magnitude_ -= fixed_[slot] < 0 ? -fixed_[slot] : fixed_[slot];
  window_wild_ -= wild_[slot] ? 1 : 0;
}

void TCorrelationHistory::Write(int logical, const TValue& value) {
  const size_t slot = Slot(head_, logical);
  Leave(slot);
  Store(slot, value);
}

void TCorrelationHistory::Push(const TValue& value) {
  // The value at the window's end moves out; it stays in the ring one place
  // further, as the shift leaves it.
  Leave(Slot(head_, average_));
  head_ = (head_ - 1) & kMask;
  Store(static_cast<size_t>(head_), value);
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

TCorrelationHistory::TStep TCorrelationHistory::Passes(double r, int32_t count) {
  TStep last;
  const TValue value = ToFixed(r);
  for (; count > 0; --count) {
    TStep step;
    Step(value, step);
    step.new_min = step.new_min || last.new_min;
    step.new_max = step.new_max || last.new_max;
    last = step;
  }
  return last;
}

void TCorrelationHistory::Step(const TValue& value, TStep& step) {
  const double r = value.r;
  if (index_ <= average_) {
    Write(index_, value);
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
    Push(value);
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
}

void TCorrelationHistory::ShowMean(int divisor, TStep& step) {
  const int count = average_ + 1;
  if (window_wild_ == 0 && run_ < count) {
    // The sum in doubles lies within (count - 1) * 2^-53 of the magnitudes
    // around the exact one (taken four times over, which also covers the
    // rounding of these bounds and the values truncated in fixed point). The
    // mean and its per-mille value rise with the sum, so the ends of the
    // bound decide whatever they agree on.
    const double exact = static_cast<double>(window_sum_) * kFixedUnit;
    const double magnitude = static_cast<double>(window_magnitude_) * kFixedUnit;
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
