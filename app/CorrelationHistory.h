#pragma once
// The correlation meter's averages: the mean of r over the last passes, its
// extremes, and the mean of the bar positions it gives. A pass costs the same
// whatever the lengths: both histories are rings with exact running sums. The
// mean the meter shows is the history summed newest first in doubles; the exact
// sum bounds it, and the history is summed that way only when the bound cannot
// tell what the pass shows (a per-mille step, a new extreme), so every value
// shown is the one that sum gives.
#include <array>
#include <cstddef>
#include <cstdint>

namespace app {

// The bar position of a correlation x 1000: 150 is zero, 7 per step.
int CorrelationBarPosition(int permille);

class TCorrelationHistory {
 public:
  static constexpr int kMaxAverage = 490;
  static constexpr int kMaxHistoryLength = 490;

  // What a pass leaves for the picture: the bar of its last meter value (a
  // pass gives one or two) and whether an extreme moved.
  struct TStep {
    int draws = 0;
    int position = 0;
    int average = 0;
    bool new_min = false;
    bool new_max = false;
  };

  // Passes averaged; clamped to 1..kMaxAverage, a change restarts the average.
  int Average() const { return average_; }
  void SetAverage(int value);
  // Bar positions averaged; clamped to 1..kMaxHistoryLength. The bars average
  // over what the history holds at the new length.
  int HistoryLength() const { return history_length_; }
  void SetHistoryLength(int value);
  // Fill index: 1 after a restart, Average() + 1 once full.
  int Index() const { return index_; }
  // The average fills anew from the next pass.
  void Restart();

  // The sum the last pass divided by Index(); 0 after a pass that only filled.
  double Sum() const;
  // The extremes of the average within -1..1; 0 after a reset.
  double Min() const { return min_; }
  double Max() const { return max_; }
  void ResetExtremes();

  // One refresh pass with the correlation r.
  TStep Pass(double r) { return Passes(r, 1); }
  // `count` passes with the same r: the step of the last, with the extremes
  // moved by any of them.
  TStep Passes(double r, int32_t count);

 private:
  static constexpr int kRing = 512;  // above the longest window plus the value it drops
  static constexpr int kMask = kRing - 1;
  using Fixed = __int128;

  static size_t Slot(int head, int logical) { return static_cast<size_t>((head + logical) & kMask); }
  // A value with its fixed-point form: 116 fractional bits, exact for
  // |r| >= 2^-64 and truncated below; wild for |r| >= 2, which the sums cannot hold.
  struct TValue {
    double r = 0.0;
    Fixed fixed = 0;
    bool wild = false;
  };
  static TValue ToFixed(double r);
  void Step(const TValue& value, TStep& step);
  // A slot's value enters or leaves the window's sums.
  void Store(size_t slot, const TValue& value);
  void Leave(size_t slot);
  void Write(int logical, const TValue& value);
  void Push(const TValue& value);
  void Recount();
  // The history's logical 0..average_ summed newest first, as the meter sums it.
  double OrderedSum() const;
  double OrderedSumFrom(int first) const;
  // OrderedSum() where every value of the window is the same.
  double OrderedSumOfRun();
  void ShowMean(int divisor, TStep& step);
  void ShowValue(int permille, TStep& step);

  int average_ = 149;
  int history_length_ = kMaxHistoryLength;
  int index_ = 1;

  // Logical value j lives at slot (head_ + j) & kMask; a pass's shift moves
  // the head back by one.
  int head_ = 0;
  std::array<double, kRing> values_{};
  std::array<Fixed, kRing> fixed_{};
  std::array<bool, kRing> wild_{};  // a value ToFixed cannot hold
  // Over logical 0..average_: exact sum, exact sum of magnitudes, wild values.
  Fixed window_sum_ = 0;
  Fixed window_magnitude_ = 0;
  int window_wild_ = 0;
  // The same value pushed this many times in a row, no fill since.
  int run_ = 0;
  double run_value_ = 0.0;
  // OrderedSum() of a window of run_count_ values run_value_, once computed.
  int run_count_ = 0;
  double run_sum_ = 0.0;

  double fill_sum_ = 0.0;  // logical 1..index_-1 while filling, summed in that order
  // After a pass that shifted, Sum() is OrderedSum() unless sum_known_.
  bool sum_shifted_ = false;
  bool sum_known_ = true;
  double sum_ = 0.0;
  double min_ = 0.0;
  double max_ = 0.0;

  // The bar positions: logical 0..history_length_ in the ring, the places
  // beyond it stand in bars_ as the old length left them.
  int bar_head_ = 0;
  std::array<int, kRing> bar_ring_{};
  std::array<int, kMaxHistoryLength + 1> bars_{};
  int bar_sum_ = 0;
};

}  // namespace app
