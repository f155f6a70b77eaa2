#pragma once
// The analyser modes the main window's mode group offers past the octave
// bands, by their place in the group.

namespace app {

inline constexpr int kFFT2048Mode = 4;
inline constexpr int kFFT4096Mode = 5;
inline constexpr int kZoomMode = 6;

}  // namespace app
