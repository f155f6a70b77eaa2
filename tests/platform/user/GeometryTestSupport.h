#pragma once
// Rectangles and points compare by value in the window layer's tests.
#include "platform/user/Geometry.h"

namespace plat {

inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace plat
