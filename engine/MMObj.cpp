/*
 * Implements the library's shared foundations: message strings and cursors read from the program's
 * resources, the identifier map for device ids, and the change-notifying persistent object with
 * its bevel subclass. TMMObject counts nested BeginUpdate/EndUpdate calls. The outermost
 * BeginUpdate fires Changing and the outermost EndUpdate fires Changed, while any Changed in
 * between is swallowed because the count is nonzero. Every TMMBevel setter goes through Store,
 * which notifies only on a real change, and Assign wraps its copies in one update. LibraryCursors
 * reports loaded handles only after MMObjInitialize has run.
 */
#include "engine/MMObj.h"

#include <algorithm>
#include <vector>

#include "engine/MMUtils.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Cursor.h"
#include "platform/vcl/Forms.h"

namespace engine {

// ---- Library messages ----

std::string LoadLibraryMessage(uint16_t n) {
  // The longest library message is far below this; LoadStringA cuts whole characters.
  std::vector<char> buffer(1024);
  // Message n is string id 28000 + n, so n = 62 reads id 28062; LoadStringA returns the number of
  // characters copied, 0 when the id is missing.
  const int length = plat::LoadStringA(nullptr, 28000u + n, buffer.data(), static_cast<int>(buffer.size()));
  // A zero length gives an empty string without reading the buffer.
  return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

// ---- Library cursors ----

namespace {
std::array<TLibraryCursor, kLibraryCursorCount>& CursorTable() {
  // The table is built once, on the first call. Its entries keep loaded false and a null handle
  // until LoadLibraryCursors fills them.
  static std::array<TLibraryCursor, kLibraryCursorCount> table = [] {
    std::array<TLibraryCursor, kLibraryCursorCount> t{};
    // Index 0 becomes 2001 and index 30 becomes 2031.
    for (int i = 0; i < kLibraryCursorCount; ++i) t[i].number = kLibraryCursorBase + 1 + i;
    return t;
  }();
  return table;
}
}  // namespace

plat::HCURSOR LoadLibraryCursor(uint16_t n) {
  // Cursor resources are looked up in the program's own module by integer id, so n = 5 loads
  // resource 2005.
  return plat::LoadCursorA(plat::GetModuleHandleA(nullptr),
                           plat::MAKEINTRESOURCEA(static_cast<plat::WORD>(kLibraryCursorBase + n)));
}

void LoadLibraryCursors() {
  for (TLibraryCursor& c : CursorTable()) {
    // The entry number is turned back into n: entry 2005 gives n = 5, which loads resource 2005
    // again.
    c.handle = LoadLibraryCursor(static_cast<uint16_t>(c.number - kLibraryCursorBase));
    // Loaded marks that loading was tried; the handle can still be null when the resource is
    // absent.
    c.loaded = true;
    // Controls name them by number through the screen's table (Cursor = 2005).
    if (vcl::Screen) vcl::Screen->SetCursors(c.number, c.handle);
  }
}

// Called before MMObjInitialize, this returns the numbered but unloaded entries.
const std::array<TLibraryCursor, kLibraryCursorCount>& LibraryCursors() { return CursorTable(); }

// ---- Device identifiers ----

const vcl::TIdentMap& DeviceIdIdents() {
  // Only these two values have names.
  static const vcl::TIdentMap map{{InvalidId, "InvalidId"}, {MapperId, "MapperId"}};
  return map;
}

bool IdentToDeviceId(std::string_view ident, int32_t& id) {
  int64_t value = 0;
  // When the name is unknown, id is left untouched.
  if (!DeviceIdIdents().IdentToInt(ident, value)) return false;
  // Both mapped values, -1 and -2, fit in 32 bits.
  id = static_cast<int32_t>(value);
  return true;
}

bool DeviceIdToIdent(int32_t id, std::string& ident) { return DeviceIdIdents().IntToIdent(id, ident); }

// Call it after the screen exists, or the cursors are not registered with the screen's table.
void MMObjInitialize() { LoadLibraryCursors(); }

// ---- TMMObject ----

VCL_IMPLEMENT_CLASS(TMMObject)

void TMMObject::BeginUpdate() {
  // Only the outermost call notifies. It notifies before the count rises, so Changing still sees
  // zero and fires OnChanging.
  if (update_count_ == 0) SetUpdateState(true);
  ++update_count_;
}

void TMMObject::EndUpdate() {
  // An unmatched EndUpdate must not drive the count negative and silence
  // every later change.
  if (update_count_ <= 0) return;
  // The count drops before the test, so Changed sees zero and fires. Two Begin calls and two End
  // calls give one OnChanging and one OnChange.
  --update_count_;
  if (update_count_ == 0) SetUpdateState(false);
}

// Descendants override this to react to an update opening or closing.
void TMMObject::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

void TMMObject::Changing() {
  // Silent while any update is open or when no handler is set.
  if (update_count_ == 0 && OnChanging) OnChanging(this);
}

void TMMObject::Changed() {
  if (update_count_ == 0 && OnChange) OnChange(this);
}

// ---- TMMBevel ----

// Every property is always written: stored descriptions rely on finding them all.
VCL_IMPLEMENT_CLASS(
    TMMBevel,
    EnumProp("BevelInner", &TMMBevel::BevelInner, &TMMBevel::SetBevelInner,
             {"bvNone", "bvLowered", "bvRaised", "bvSpace"}),
    EnumProp("BevelOuter", &TMMBevel::BevelOuter, &TMMBevel::SetBevelOuter,
             {"bvNone", "bvLowered", "bvRaised", "bvSpace"}),
    IntProp("BevelInnerWidth", &TMMBevel::BevelInnerWidth, &TMMBevel::SetBevelInnerWidth),
    IntProp("BevelOuterWidth", &TMMBevel::BevelOuterWidth, &TMMBevel::SetBevelOuterWidth),
    EnumProp("BorderStyle", &TMMBevel::BorderStyle, &TMMBevel::SetBorderStyle, {"bsNone", "bsSingle"}),
    IntProp("BorderWidth", &TMMBevel::BorderWidth, &TMMBevel::SetBorderWidth),
    IntProp("BorderSpace", &TMMBevel::BorderSpace, &TMMBevel::SetBorderSpace),
    ColorProp("BorderColor", &TMMBevel::BorderColor, &TMMBevel::SetBorderColor),
    ColorProp("BorderSpaceColor", &TMMBevel::BorderSpaceColor, &TMMBevel::SetBorderSpaceColor),
    ColorProp("InnerLightColor", &TMMBevel::InnerLightColor, &TMMBevel::SetInnerLightColor),
    ColorProp("InnerShadowColor", &TMMBevel::InnerShadowColor, &TMMBevel::SetInnerShadowColor),
    ColorProp("OuterLightColor", &TMMBevel::OuterLightColor, &TMMBevel::SetOuterLightColor),
    ColorProp("OuterShadowColor", &TMMBevel::OuterShadowColor, &TMMBevel::SetOuterShadowColor))

template <class T>
void TMMBevel::Store(T& field, T value) {
  // An equal value fires nothing, so redundant sets during loading or Assign stay silent.
  if (field == value) return;
  field = value;
  Changed();
}

void TMMBevel::SetBevelInner(TBevelCut value) { Store(bevel_inner_, value); }
void TMMBevel::SetBevelOuter(TBevelCut value) { Store(bevel_outer_, value); }
void TMMBevel::SetBevelInnerWidth(int value) {
  // A width of 250 is stored as 100 and -3 as 0. The equality test uses the clamped value.
  Store(bevel_inner_width_, std::clamp(value, 0, kMaxBevelWidth));
}
void TMMBevel::SetBevelOuterWidth(int value) {
  Store(bevel_outer_width_, std::clamp(value, 0, kMaxBevelWidth));
}
void TMMBevel::SetBorderStyle(TBorderStyle value) { Store(border_style_, value); }
void TMMBevel::SetBorderWidth(int value) { Store(border_width_, std::clamp(value, 0, kMaxBevelWidth)); }
void TMMBevel::SetBorderSpace(int value) { Store(border_space_, std::clamp(value, 0, kMaxBevelWidth)); }
void TMMBevel::SetBorderColor(vcl::TColor value) { Store(border_color_, value); }
void TMMBevel::SetBorderSpaceColor(vcl::TColor value) { Store(border_space_color_, value); }
void TMMBevel::SetInnerLightColor(vcl::TColor value) { Store(inner_light_color_, value); }
void TMMBevel::SetInnerShadowColor(vcl::TColor value) { Store(inner_shadow_color_, value); }
void TMMBevel::SetOuterLightColor(vcl::TColor value) { Store(outer_light_color_, value); }
void TMMBevel::SetOuterShadowColor(vcl::TColor value) { Store(outer_shadow_color_, value); }

void TMMBevel::Assign(const vcl::TPersistent* source) {
  // Sources that are not bevels go to the base class's Assign.
  const auto* other = dynamic_cast<const TMMBevel*>(source);
  if (!other) {
    inherited::Assign(source);
    return;
  }
  // Assigning a bevel to itself does nothing and fires nothing.
  if (other == this) return;
  // Each setter's Changed is swallowed here. The pair still fires one OnChanging and one OnChange,
  // even when no value differed.
  BeginUpdate();
  try {
    SetBevelInner(other->BevelInner());
    SetBevelOuter(other->BevelOuter());
    SetBevelInnerWidth(other->BevelInnerWidth());
    SetBevelOuterWidth(other->BevelOuterWidth());
    SetBorderStyle(other->BorderStyle());
    SetBorderWidth(other->BorderWidth());
    SetBorderSpace(other->BorderSpace());
    SetBorderColor(other->BorderColor());
    SetBorderSpaceColor(other->BorderSpaceColor());
    SetOuterLightColor(other->OuterLightColor());
    SetOuterShadowColor(other->OuterShadowColor());
    SetInnerLightColor(other->InnerLightColor());
    SetInnerShadowColor(other->InnerShadowColor());
  } catch (...) {
    // Closing the update before rethrowing keeps a throwing setter or handler from leaving the
    // count positive and muting every later change.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// For example, a border width of 2, border space 1, a raised outer bevel of width 1, no inner
// bevel and bsSingle give 2 + 1 + 1 + 1 = 5.
int TMMBevel::BevelExtent() const {
  int extent = border_width_ + border_space_;
  if (bevel_outer_ != bvNone) extent += bevel_outer_width_;
  if (bevel_inner_ != bvNone) extent += bevel_inner_width_;
  if (border_style_ != bsNone) extent += 1;
  return extent;
}

plat::RECT TMMBevel::Paint(vcl::TCanvas* canvas, const plat::RECT& rect, bool fill_border) {
  // Each band lambda passes r to Frame3D by reference. The rectangle returned is whatever r holds
  // after the last band.
  plat::RECT r = rect;
  auto band = [&](vcl::TColor top_left, vcl::TColor bottom_right, int width) {
    // A zero or negative width draws nothing.
    if (width > 0) vcl::Frame3D(canvas, r, top_left, bottom_right, width);
  };
  auto bevel = [&](TBevelCut cut, vcl::TColor light, vcl::TColor shadow, int width) {
    // bvSpace neither paints nor reserves its band.
    if (cut == bvLowered) band(shadow, light, width);
    // Lowered puts the shadow colour top-left and raised puts the light colour there. bvNone and
    // bvSpace match neither test.
    if (cut == bvRaised) band(light, shadow, width);
  };
  // The single border is always one pixel wide, in clWindowFrame, and is the outermost band.
  if (border_style_ == bsSingle) band(vcl::clWindowFrame, vcl::clWindowFrame, 1);
  bevel(bevel_outer_, outer_light_color_, outer_shadow_color_, bevel_outer_width_);
  if (fill_border) {
    band(border_color_, border_color_, border_width_);
  } else if (border_width_ > 0) {
    // The border area stays unpainted, but r shrinks by the width on every side, so the inner
    // bands land where they would if it were filled.
    r.left += border_width_;
    r.top += border_width_;
    r.right -= border_width_;
    r.bottom -= border_width_;
  }
  bevel(bevel_inner_, inner_light_color_, inner_shadow_color_, bevel_inner_width_);
  // The border space is the innermost band, drawn last.
  band(border_space_color_, border_space_color_, border_space_);
  return r;
}

// ---- Component bases ----

VCL_IMPLEMENT_CLASS(TMMComponent)

void TMMComponent::SetDesignMode(bool value) {
  // Overrides of ChangeDesignMode therefore run only on a real switch of state.
  if (value != DesignMode()) ChangeDesignMode(value);
}

void TMMComponent::ChangeDesignMode(bool value) { SetDesigning(value, true); }

VCL_IMPLEMENT_CLASS(TMMNonVisualComponent)

// ---- Lock and thread bases ----

VCL_IMPLEMENT_CLASS(TMMCriticalSection)

void TMMCriticalSection::Acquire() { inherited::Acquire(); }

void TMMCriticalSection::Release() { inherited::Release(); }

VCL_IMPLEMENT_CLASS(TMMThreadEx)

int TMMThreadEx::SystemPriority(vcl::TThreadPriority priority) {
  static constexpr int kPriorities[] = {plat::THREAD_PRIORITY_IDLE,         plat::THREAD_PRIORITY_LOWEST,
                                        plat::THREAD_PRIORITY_BELOW_NORMAL, plat::THREAD_PRIORITY_NORMAL,
                                        plat::THREAD_PRIORITY_ABOVE_NORMAL, plat::THREAD_PRIORITY_HIGHEST,
                                        plat::THREAD_PRIORITY_TIME_CRITICAL};
  const int index = static_cast<int>(priority);
  // Out-of-range priorities fall back to normal. Index 0 maps to idle and index 6 to
  // time-critical.
  return index >= 0 && index < 7 ? kPriorities[index] : plat::THREAD_PRIORITY_NORMAL;
}

void TMMThreadEx::SetPriority(vcl::TThreadPriority priority) {
  SetThreadPriorityBool(Handle(), SystemPriority(priority));
}

}  // namespace engine
