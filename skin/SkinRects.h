#pragma once
// Small measures the skinned controls share: a rectangle's extent, an
// element's margins as a rectangle, a mouse message's point and a window's
// style bits.
#include "platform/user/Window.h"
#include "platform/vcl/Graphics.h"
#include "skin/WinSkinData.h"

namespace skin {

inline int Width(const vcl::TRect& r) { return r.right - r.left; }
inline int Height(const vcl::TRect& r) { return r.bottom - r.top; }

// The element's left, top, right and bottom margins in a rectangle's fields.
inline vcl::TRect Margins(const TDataSkinObject& e) {
  return vcl::TRect{e.LeftWidth, e.TopHeight, e.RightWidth, e.BottomHeight};
}

// The signed point a mouse message packs in its lParam, and the packing.
inline vcl::TPoint PointOf(plat::LPARAM lparam) {
  return vcl::TPoint{static_cast<plat::SHORT>(plat::LOWORD(static_cast<uintptr_t>(lparam))),
                     static_cast<plat::SHORT>(plat::HIWORD(static_cast<uintptr_t>(lparam)))};
}
inline plat::LPARAM LParamOf(vcl::TPoint p) {
  return static_cast<plat::LPARAM>(
      plat::MAKELONG(static_cast<plat::WORD>(p.x), static_cast<plat::WORD>(p.y)));
}

inline plat::DWORD StyleOf(plat::HWND window) {
  return static_cast<plat::DWORD>(plat::GetWindowLongA(window, plat::GWL_STYLE));
}

}  // namespace skin
