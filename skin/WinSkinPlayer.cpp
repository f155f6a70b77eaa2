/*
 * Covers a media player control with a panel of the same parent, bounds and visibility, placed
 * just above it, that paints the player's visible buttons as skin button frames with glyphs drawn
 * once in the constructor. Which buttons are visible, enabled and colored is read again from the
 * player's properties as text on every paint and hit test. Left presses are forwarded to the
 * player with Perform, and a release only over the button that was pressed; a shared alive_ flag
 * lets WndProc notice when forwarding frees the panel. TSkinMP makes the panel on attach, moves it
 * on the player's position and visibility changes and deletes it on unskin; free notifications
 * null the pointers on both sides.
 */
#include "skin/WinSkinPlayer.h"

#include "platform/gdi/Gdi.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"
#include "platform/user/WindowMessages.h"
#include "skin/SkinData.h"
#include "skin/SkinDraw.h"
#include "skin/WinSkinData.h"
#include "skin/WinSubClassPaint.h"

namespace skin {

namespace {

// Searched for as substrings of the player's button-set properties; index i matches button type i,
// as the constructor casts it.
const char* const kButtonIdents[vcl::kMediaButtonCount] = {
    "btPlay", "btPause", "btStop", "btNext", "btPrev", "btStep", "btBack", "btRecord", "btEject"};

bool BeingDestroyed(const vcl::TComponent* component) {
  return component->ComponentState().Contains(vcl::csDestroying);
}

}  // namespace

// ------------------------------------------------------------ TWMediaPlayer

TWMediaPlayer::TWMediaPlayer(vcl::TComponent* owner)
    : vcl::TCustomPanel(owner), alive_(std::make_shared<bool>(true)) {
  SetBevelOuter(vcl::bvNone);
  SetTabStop(false);
  SetVisible(false);
  // Three glyphs per button, indexed 0 enabled, 1 disabled and 2 colored, the same numbers Paint
  // picks as its kind.
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    const auto button = static_cast<vcl::TMPBtnType>(i);
    vcl::DrawMediaGlyph(&ButtonGlyphs[i][0], button, vcl::mgEnabled);
    vcl::DrawMediaGlyph(&ButtonGlyphs[i][1], button, vcl::mgDisabled);
    vcl::DrawMediaGlyph(&ButtonGlyphs[i][2], button, vcl::mgColored);
  }
}

// The flag is shared with any WndProc call still running, which checks it after forwarding to the
// player; the player is told to stop notifying the freed panel.
TWMediaPlayer::~TWMediaPlayer() {
  *alive_ = false;
  if (MediaPlayer) MediaPlayer->RemoveFreeNotification(this);
}

void TWMediaPlayer::BindToPlayer(TSkinControl* companion, vcl::TWinControl* player) {
  Companion = companion;
  MediaPlayer = player;
  // Notification clears MediaPlayer when the player is freed, so FollowPlayer, ReadButtons and
  // WndProc then see null.
  player->FreeNotification(this);
  // The form skin never skins the panel itself.
  if (companion->SkinData()) SetTag(companion->SkinData()->DisableTag());
  FollowPlayer();
}

void TWMediaPlayer::FollowPlayer() {
  if (!MediaPlayer || !MediaPlayer->Parent()) return;
  if (Parent() != MediaPlayer->Parent()) SetParent(MediaPlayer->Parent());
  SetBounds(MediaPlayer->Left(), MediaPlayer->Top(), MediaPlayer->Width(), MediaPlayer->Height());
  SetVisible(MediaPlayer->Visible());
  if (HandleAllocated() && MediaPlayer->HandleAllocated()) {
    // Directly above the player.
    plat::HWND before = plat::GetWindow(MediaPlayer->Handle(), plat::GW_HWNDPREV);
    // When the panel already sits above the player, the player's previous window is the panel
    // itself, so the one before it is taken; SetWindowPos puts the panel just below that window,
    // or on top when there is none.
    if (before == Handle()) before = plat::GetWindow(before, plat::GW_HWNDPREV);
    plat::SetWindowPos(Handle(), before ? before : plat::HWND_TOP, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
  }
  Invalidate();
}

void TWMediaPlayer::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TCustomPanel::Notification(component, operation);
  if (operation != vcl::opRemove || component != MediaPlayer) return;
  MediaPlayer = nullptr;
  // Nothing left to cover; a parent that is going takes the panel along anyway.
  if (!BeingDestroyed(this) && Parent() && !BeingDestroyed(Parent())) SetVisible(false);
}

void TWMediaPlayer::ReadButtons() {
  // Without a player all three texts are empty, so no button shows and ButtonWidth is 0. The width
  // is whole division: a 100-pixel panel with 3 visible buttons gives 33 each, leaving one pixel
  // unused.
  const std::string visible = MediaPlayer ? GetPropText(MediaPlayer, "VisibleButtons") : std::string();
  const std::string enabled = MediaPlayer ? GetPropText(MediaPlayer, "EnabledButtons") : std::string();
  const std::string colored = MediaPlayer ? GetPropText(MediaPlayer, "ColoredButtons") : std::string();
  VisibleCount = 0;
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    ButtonVisible[i] = visible.find(kButtonIdents[i]) != std::string::npos;
    ButtonEnabled[i] = enabled.find(kButtonIdents[i]) != std::string::npos;
    ButtonColored[i] = colored.find(kButtonIdents[i]) != std::string::npos;
    VisibleCount += ButtonVisible[i] ? 1 : 0;
  }
  ButtonWidth = VisibleCount > 0 ? ClientWidth() / VisibleCount : 0;
}

int TWMediaPlayer::HitTest(int x) {
  ReadButtons();
  int left = 0;
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    if (!ButtonVisible[i]) continue;
    // Both ends are inclusive, so with width 33 the point x = 33 still hits the first visible
    // button; past the last one the result is kPlayerNoButton.
    if (x >= left && x <= left + ButtonWidth) return i;
    left += ButtonWidth;
  }
  return kPlayerNoButton;
}

void TWMediaPlayer::Paint() {
  ReadButtons();
  if (VisibleCount == 0 || !Companion || !Companion->SkinData()) return;
  TDataSkinButton* element = Companion->SkinData()->Skin().Buttons.get();
  const int w = ClientWidth(), h = ClientHeight();
  vcl::TBitmap work;
  work.SetPixelFormat(vcl::pf24bit);
  work.SetSize(w, h);
  plat::HDC dc = work.Canvas()->Handle();
  FillFace(Companion, dc, vcl::Rect(0, 0, w, h));
  int left = 0;
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    if (!ButtonVisible[i]) continue;
    // kind picks the glyph (disabled 1, colored 2, else 0) and frame the skin state (disabled 3,
    // pressed on this button 2, else 1).
    const int kind = !ButtonEnabled[i] ? 1 : ButtonColored[i] ? 2 : 0;
    const int frame = !ButtonEnabled[i] ? 3 : IsPressed && PressedIndex == i ? 2 : 1;
    const vcl::TRect r = vcl::Rect(left, 0, left + ButtonWidth, h);
    if (element && !element->Bitmap.Empty())
      DrawElementState(Companion, dc, r, element->Frame, frame, element);
    vcl::TBitmap& glyph = ButtonGlyphs[i][kind];
    if (!glyph.Empty()) {
      // Pressed glyphs move one pixel right and down: a 16-pixel glyph in a 33-wide button at left
      // 33 sits at x 41, or 42 while pressed.
      const int shift = frame == 2 ? 1 : 0;
      const int gx = left + (ButtonWidth - glyph.Width()) / 2 + shift;
      const int gy = (h - glyph.Height()) / 2 + shift;
      SkinDrawTransparent(dc, vcl::Bounds(gx, gy, glyph.Width(), glyph.Height()), &glyph,
                          vcl::kMediaGlyphKey);
    }
    left += ButtonWidth;
  }
  // The whole face is built in an off-screen bitmap and copied in one blit, which is why WndProc
  // suppresses erasing.
  plat::BitBlt(Canvas()->Handle(), 0, 0, w, h, dc, 0, 0, plat::SRCCOPY);
}

void TWMediaPlayer::WndProc(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_ERASEBKGND:
      message.Result = 1;
      return;
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONDBLCLK: {
      IsPressed = true;
      vcl::TCustomPanel::WndProc(message);
      // Forwarding runs the player's own handler, which may free this panel; the copied flag
      // tells, and no member is touched after that.
      std::shared_ptr<bool> alive = alive_;
      if (MediaPlayer) MediaPlayer->Perform(message.Msg, message.WParam, message.LParam);
      if (!*alive) return;
      // The player took the mouse; the release must come to the panel.
      plat::ReleaseCapture();
      HotIndex = HitTest(plat::GET_X_LPARAM(message.LParam));
      PressedIndex = HotIndex;
      Invalidate();
      return;
    }
    case plat::WM_LBUTTONUP: {
      IsPressed = false;
      vcl::TCustomPanel::WndProc(message);
      HotIndex = HitTest(plat::GET_X_LPARAM(message.LParam));
      std::shared_ptr<bool> alive = alive_;
      // The release reaches the player only over the button that was pressed; a release over
      // another button or off the buttons is not forwarded.
      if (HotIndex == PressedIndex && MediaPlayer)
        MediaPlayer->Perform(message.Msg, message.WParam, message.LParam);
      if (!*alive) return;
      PressedIndex = HotIndex;
      Invalidate();
      return;
    }
    default:
      vcl::TCustomPanel::WndProc(message);
  }
}

// ------------------------------------------------------------------- TSkinMP

void TSkinMP::AttachControl(TWinSkinForm* skin_form, TSkinData* skin_data, bool use_skin_colour,
                            vcl::TCanvas* canvas) {
  // Attaching twice is a no-op; a panel is made only when the base attach succeeds and the player
  // has a parent for the panel to share.
  if (Attached()) return;
  TSkinControl::AttachControl(skin_form, skin_data, use_skin_colour, canvas);
  vcl::TWinControl* player = Control();
  if (!Attached() || !player || !player->Parent()) return;
  PlayerPanel = new TWMediaPlayer(nullptr);
  AdoptHelper(PlayerPanel);
  PlayerPanel->BindToPlayer(this, player);
}

void TSkinMP::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TSkinControl::Notification(component, operation);
  // Clears PlayerPanel when the panel is freed elsewhere, so Unskin and PostProcessMessage never
  // reach it.
  if (operation == vcl::opRemove && component == PlayerPanel) PlayerPanel = nullptr;
}

void TSkinMP::Unskin() {
  TSkinControl::Unskin();
  // Once the player's window is gone its parent may be going too: the panel
  // is left to it, or to the companion's end.
  if (SkinState() == kSkinWindowGone || !PlayerPanel) return;
  TWMediaPlayer* panel = PlayerPanel;
  // Cleared before the delete, so nothing reached during the delete finds the panel through
  // PlayerPanel.
  PlayerPanel = nullptr;
  delete panel;
}

void TSkinMP::PostProcessMessage(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_WINDOWPOSCHANGED:
    case vcl::CM_VISIBLECHANGED:
      // Moves, size changes and visibility changes of the player are mirrored by the panel; these
      // two messages are not passed to the base.
      if (PlayerPanel) PlayerPanel->FollowPlayer();
      break;
    default:
      TSkinControl::PostProcessMessage(message);
      break;
  }
}

}  // namespace skin
