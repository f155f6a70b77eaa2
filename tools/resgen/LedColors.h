#pragma once
// The colours of the LED strips and the dot-matrix fonts: lit and unlit
// segments or dots on a black ground. The controls recolour them as they draw.
#include "BmpWriter.h"

namespace resgen {

inline constexpr Rgb kLit{255, 255, 255};
inline constexpr Rgb kUnlit{192, 192, 192};
inline constexpr Rgb kBack{0, 0, 0};

}  // namespace resgen
