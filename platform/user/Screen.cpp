/*
 * Answers screen-size, work-area and system-metric queries. ScreenSize and WorkArea ask the
 * backend and substitute a usable value when it reports an empty size or rectangle.
 * GetSystemMetrics derives the screen and work-area entries from those two functions on every call
 * and returns fixed values for the other indices. SystemParametersInfoA fills the caller's buffer
 * from the same sources, building the non-client metrics out of GetSystemMetrics and
 * CaptionLogFont.
 */
#include "platform/user/Screen.h"

#include <cstring>

#include "platform/backend/Backend.h"
#include "platform/kernel/Errors.h"

namespace plat {

namespace user {

// A width or height that is zero or negative in either axis replaces both with 1024 by 768, so
// callers never divide by or lay out against an empty screen.
SIZE ScreenSize() {
  SIZE size = backend::Current().ScreenSize();
  if (size.cx <= 0 || size.cy <= 0) size = SIZE{1024, 768};
  return size;
}

// An empty or inverted rectangle falls back to the whole screen at the origin; for example, a
// backend answer of {0,0,0,0} with a 1280 by 1024 screen gives {0,0,1280,1024}.
RECT WorkArea() {
  RECT area = backend::Current().WorkArea();
  if (area.right <= area.left || area.bottom <= area.top) {
    const SIZE size = ScreenSize();
    area = RECT{0, 0, size.cx, size.cy};
  }
  return area;
}

// The same emptiness test as WorkArea, but the fallback is the general work area, which may itself
// fall back to the screen.
RECT WorkAreaOf(HWND hwnd) {
  const RECT area = backend::Current().WorkAreaOf(hwnd);
  return area.right <= area.left || area.bottom <= area.top ? WorkArea() : area;
}

SIZE DefaultWindowSize() {
  const RECT area = WorkArea();
  // Multiplying before dividing keeps the fraction; a 1024 by 740 work area gives 768 by 555.
  return SIZE{(area.right - area.left) * 3 / 4, (area.bottom - area.top) * 3 / 4};
}

// Only height, weight and face name are set here. Both variants get the same height and differ
// only in weight: 400 for the small caption, 700 otherwise.
LOGFONTA CaptionLogFont(bool small_caption) {
  LOGFONTA font;
  font.lfHeight = small_caption ? -11 : -11;
  font.lfWeight = small_caption ? 400 : 700;
  std::strcpy(font.lfFaceName, "MS Sans Serif");
  return font;
}

}  // namespace user

// The virtual screen is reported as the single screen, and SM_CMONITORS is 1.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return user::ScreenSize().cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return user::ScreenSize().cy;
    case SM_CXFULLSCREEN: {
      const RECT area = user::WorkArea();
      return area.right - area.left;
    }
    case SM_CYFULLSCREEN: {
      const RECT area = user::WorkArea();
      // Subtracts 19, the value this function returns for SM_CYCAPTION; a work area 728 high gives
      // 709.
      return area.bottom - area.top - 19;
    }
    case SM_CXMAXIMIZED: {
      const RECT area = user::WorkArea();
      return area.right - area.left;
    }
    case SM_CYMAXIMIZED: {
      const RECT area = user::WorkArea();
      return area.bottom - area.top;
    }
    case SM_CXMAXTRACK:
      // The largest tracking size exceeds the screen by 12 in each axis, so 1024 gives 1036.
      return user::ScreenSize().cx + 12;
    case SM_CYMAXTRACK:
      return user::ScreenSize().cy + 12;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
    case SM_SHOWSOUNDS:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE:
      return 18;
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return 75;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXMINSPACING:
    case SM_CXMINIMIZED:
      return 160;
    case SM_CYMINSPACING:
    case SM_CYMINIMIZED:
      return 24;
    case SM_CYSMCAPTION:
      return 15;
    case SM_CXSMSIZE:
      return 12;
    case SM_CYSMSIZE:
      return 14;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
      return 13;
    case SM_ARRANGE:
      return 8;  // ARW_HIDE
    case SM_NETWORK:
      return 3;
    default:
      // Unlisted indices such as SM_SWAPBUTTON, SM_DEBUG and SM_XVIRTUALSCREEN give 0, which for
      // the virtual-screen origin matches a screen placed at 0,0.
      return 0;
  }
}

// The second and fourth parameters are ignored. A null buffer fails before the action is examined,
// so even an unknown action with a null buffer sets ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoA(UINT action, UINT, void* pv, UINT) {
  if (!pv) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (action) {
    case SPI_GETWORKAREA:
      *static_cast<RECT*>(pv) = user::WorkArea();
      return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
      *static_cast<BOOL*>(pv) = TRUE;
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* out = static_cast<NONCLIENTMETRICSA*>(pv);
      const UINT size = out->cbSize;
      // cbSize is read from the caller's buffer, so it must be set before the call; anything under
      // 340 bytes is rejected.
      if (size < sizeof(NONCLIENTMETRICSA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      // Zeroes the part past the structure, then the memcpy below fills the first 340 bytes; with
      // cbSize 360, bytes 340 to 359 are cleared and the cbSize written back is 360.
      std::memset(static_cast<BYTE*>(pv) + sizeof(NONCLIENTMETRICSA), 0, size - sizeof(NONCLIENTMETRICSA));
      NONCLIENTMETRICSA metrics;
      metrics.cbSize = size;
      metrics.iBorderWidth = 1;
      metrics.iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
      metrics.iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
      metrics.iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
      metrics.iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
      metrics.lfCaptionFont = user::CaptionLogFont(false);
      metrics.iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
      metrics.iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
      metrics.lfSmCaptionFont = user::CaptionLogFont(true);
      metrics.iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
      metrics.iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
      // The menu, status and message fonts all use the small-caption variant, weight 400.
      LOGFONTA plain = user::CaptionLogFont(true);
      metrics.lfMenuFont = plain;
      metrics.lfStatusFont = plain;
      metrics.lfMessageFont = plain;
      std::memcpy(pv, &metrics, sizeof metrics);
      return TRUE;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

}  // namespace plat
