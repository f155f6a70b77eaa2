// The correlation meter's averages against the meter that shifted and summed
// its whole history every pass: every bar, extreme and sum the same, over long
// runs of the values that sit on the read-outs' steps, with the lengths changed
// under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "app/CorrelationHistory.h"

namespace {

using app::TCorrelationHistory;

// The meter as it was: the history shifted by a copy every pass and summed whole.
struct ShiftingMeter {
  int average = 149;
  int history_length = 490;
  int index = 1;
  std::array<double, 492> history{};
  double sum = 0.0;
  double min = 0.0;
  double max = 0.0;
  std::array<int, 491> bars{};
  std::vector<std::array<int, 2>> drawn;  // position and bar average of each meter value

  static int Permille(double value) { return static_cast<int>(std::trunc(value * 1000.0)); }

  void SetAverage(int value) {
    value = std::clamp(value, 1, 490);
    if (value == average) return;
    average = value;
    index = 1;
  }
  void SetSpeed(int new_average, int new_length) {
    SetAverage(new_average);
    history_length = std::clamp(new_length, 1, 490);
    index = 1;
  }
  void Draw(int value) {
    const int x = app::CorrelationBarPosition(value);
    std::copy_backward(bars.begin(), bars.begin() + history_length, bars.begin() + history_length + 1);
    bars[0] = x;
    int total = 0;
    for (int k = 0; k <= history_length; ++k) total += bars[static_cast<size_t>(k)];
    drawn.push_back({x, total / (history_length + 1)});
  }
  void Pass(double r) {
    drawn.clear();
    if (index <= average) {
      history[static_cast<size_t>(index)] = r;
      sum = 0.0;
      for (int k = 1; k <= index; ++k) sum += history[static_cast<size_t>(k)];
      Draw(Permille(sum / index));
      ++index;
      sum = 0.0;
    }
    if (index >= average) {
      std::copy_backward(history.begin(), history.begin() + index, history.begin() + index + 1);
      history[0] = r;
      sum = 0.0;
      for (int k = 0; k <= average; ++k) sum += history[static_cast<size_t>(k)];
      const double mean = sum / index;
      Draw(Permille(mean));
      if (mean < min && mean >= -1.0) min = mean;
      if (mean > max && mean <= 1.0) max = mean;
    }
  }
};

bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Frames of passes with one r each, as the connector's trigger gives them; the
// values come from the places where a sum in doubles and the exact sum part.
class CorrelationValues {
 public:
  explicit CorrelationValues(uint32_t seed) : random_(seed) {}

  double Next() {
    static const double kSteps[] = {1.0,
                                    -1.0,
                                    0.0,
                                    0.5,
                                    0.1,
                                    -0.1,
                                    0.3,
                                    0.001,
                                    0.999,
                                    0.7,
                                    -0.35,
                                    1e-30,
                                    -1e-25,
                                    5e-324,
                                    0.123456789,
                                    2.5,
                                    -3.0,
                                    0.995,
                                    0.005,
                                    -0.005,
                                    0.01 / 3,
                                    1.0 / 3,
                                    std::nextafter(1.0, 0.0)};
    switch (Pick(6)) {
      case 0:
        return Uniform(-1.0, 1.0);
      case 1:
        return kSteps[Pick(std::size(kSteps))];
      case 2:
        // Creeping up to a new maximum by a few units in the last place.
        drift_ = std::min(drift_ + Pick(4) * 1e-16, 1.0);
        return drift_;
      case 3:
        drift_ = std::max(drift_ - Pick(4) * 1e-16, -1.0);
        return drift_;
      case 4:
        // A mean on a per-mille step: k/1000 in doubles.
        return static_cast<double>(static_cast<int>(Pick(2001)) - 1000) / 1000.0;
      default:
        return Uniform(0.99, 1.0);
    }
  }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }

  std::mt19937 random_;
  double drift_ = 0.98;
};

TEST(CorrelationHistory, EveryPassShowsWhatTheShiftingMeterShows) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    CorrelationValues signal(seed);
    ShiftingMeter old;
    TCorrelationHistory meter;
    int64_t passes = 0;
    for (int frame = 0; frame < 1500; ++frame) {
      // The settings change as the dialog, a project or a reset change them.
      switch (signal.Pick(60)) {
        case 0: {
          const int average = static_cast<int>(signal.Pick(520)) - 10;
          old.SetAverage(average);
          meter.SetAverage(average);
          break;
        }
        case 1: {
          static const int kSpeeds[][2] = {{50, 50}, {160, 100}, {490, 490}, {3, 1}, {1, 600}};
          const auto& speed = kSpeeds[signal.Pick(std::size(kSpeeds))];
          old.SetSpeed(speed[0], speed[1]);
          meter.SetAverage(speed[0]);
          meter.SetHistoryLength(speed[1]);
          meter.Restart();
          break;
        }
        case 2:
          old.index = 1;
          meter.Restart();
          break;
        case 3:
          old.min = old.max = 0.0;
          meter.ResetExtremes();
          break;
        default:
          break;
      }
      ASSERT_EQ(meter.Index(), old.index);
      ASSERT_TRUE(Same(meter.Sum(), old.sum)) << "after the settings of frame " << frame;
      // Runs of one value, long enough to fill the window with it.
      const double r = signal.Next();
      const int count = signal.Pick(8) == 0 ? 600 : 1 + static_cast<int>(signal.Pick(90));
      // Every other frame goes through at once, as the trigger gives it, and
      // shows its last pass; the extremes move if any pass moved them.
      if (frame % 2 == 1) {
        const double min = old.min;
        const double max = old.max;
        for (int pass = 0; pass < count; ++pass, ++passes) old.Pass(r);
        const TCorrelationHistory::TStep step = meter.Passes(r, count);
        ASSERT_EQ(step.draws, static_cast<int>(old.drawn.size())) << "pass " << passes;
        ASSERT_EQ(step.position, old.drawn.back()[0]) << "pass " << passes;
        ASSERT_EQ(step.average, old.drawn.back()[1]) << "pass " << passes;
        ASSERT_EQ(step.new_min, !Same(min, old.min)) << "pass " << passes;
        ASSERT_EQ(step.new_max, !Same(max, old.max)) << "pass " << passes;
        ASSERT_TRUE(Same(meter.Min(), old.min)) << "pass " << passes;
        ASSERT_TRUE(Same(meter.Max(), old.max)) << "pass " << passes;
        ASSERT_TRUE(Same(meter.Sum(), old.sum)) << "pass " << passes;
        continue;
      }
      for (int pass = 0; pass < count; ++pass, ++passes) {
        old.Pass(r);
        const TCorrelationHistory::TStep step = meter.Pass(r);
        ASSERT_EQ(step.draws, static_cast<int>(old.drawn.size())) << "pass " << passes;
        ASSERT_EQ(step.position, old.drawn.back()[0]) << "pass " << passes << " r " << r;
        ASSERT_EQ(step.average, old.drawn.back()[1]) << "pass " << passes;
        ASSERT_TRUE(Same(meter.Min(), old.min)) << "pass " << passes << ": " << meter.Min() << " " << old.min;
        ASSERT_TRUE(Same(meter.Max(), old.max)) << "pass " << passes << ": " << meter.Max() << " " << old.max;
        ASSERT_EQ(meter.Index(), old.index);
        if (passes % 13 == 0) {
          ASSERT_TRUE(Same(meter.Sum(), old.sum)) << "pass " << passes;
        }
      }
    }
  }
}

// After a reset the extremes stand at 0, each moving only on its own side; an
// average outside -1..1 moves neither. A pass tells whether it moved one.
TEST(CorrelationHistory, ExtremesMoveOnTheirSideAndStayWithinOne) {
  TCorrelationHistory meter;
  meter.SetAverage(1);
  struct Case {
    double r;
    bool new_min, new_max;
    double min, max;
  };
  // Averages of the two newest values.
  const Case cases[] = {{0.5, false, true, 0.0, 0.25},  {0.5, false, true, 0.0, 0.5},
                        {-0.5, false, false, 0.0, 0.5}, {-0.5, true, false, -0.5, 0.5},
                        {3.0, false, false, -0.5, 0.5}, {3.0, false, false, -0.5, 0.5},
                        {-1.0, false, true, -0.5, 1.0}, {-1.0, true, false, -1.0, 1.0}};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    const TCorrelationHistory::TStep step = meter.Pass(c.r);
    // The filling pass shows its value, then the shifted history.
    EXPECT_EQ(step.draws, first ? 2 : 1);
    first = false;
    EXPECT_EQ(step.new_min, c.new_min);
    EXPECT_EQ(step.new_max, c.new_max);
    EXPECT_EQ(meter.Min(), c.min);
    EXPECT_EQ(meter.Max(), c.max);
  }
  meter.ResetExtremes();
  EXPECT_EQ(meter.Min(), 0.0);
  EXPECT_EQ(meter.Max(), 0.0);
}

}  // namespace
