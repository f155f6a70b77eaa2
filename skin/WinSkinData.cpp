/*
 * Turns a skin package's description and bitmap members into a TParsedSkin. LoadFromPackage takes
 * the first member whose name contains ".ini" and parses it. LoadDescription then runs a TLoader
 * on a fresh skin and moves that skin in. TLoader reads each description section into an element
 * and gets pictures through TImageSource. TImageSource decodes each member once, caches it by
 * lower-case name, and charges every copy, and every image the loader builds itself, against one
 * pixel budget per load. After reading, frame counts are fixed and edges clamped. The combo and
 * toolbar images are then derived, edges clamped again, and the face brush made last.
 */
#include "skin/WinSkinData.h"

#include <algorithm>
#include <map>

#include "platform/kernel/ByteOrder.h"
#include "platform/user/Screen.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/SysUtils.h"
#include "skin/ImgUtil.h"
#include "skin/SkinDraw.h"
#include "skin/SkinReader.h"
#include "skin/SkinRects.h"
#include "skin/WinSkinIni.h"

namespace skin {

namespace {

// ASCII-only upper-casing, so section names compare without regard to case; other bytes pass
// through unchanged.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The sides a BMP member announces, read before anything is decoded.
bool BmpSides(const vcl::TMemoryStream& bytes, int64_t& width, int64_t& height) {
  const uint8_t* p = bytes.Memory();
  const int64_t size = const_cast<vcl::TMemoryStream&>(bytes).Size();
  // The 26-byte minimum covers every header byte read below (up to offset 25), and an empty stream
  // from a missing member fails here.
  if (size < 26 || p[0] != 'B' || p[1] != 'M') return false;
  // In the BMP layout the field at 14 is the info header's size; 12 marks the old core header,
  // whose sides are 16-bit at 18 and 20.
  if (plat::Le32(p + 14) == 12) {
    width = p[18] | p[19] << 8;
    height = p[20] | p[21] << 8;
    return true;
  }
  // Newer headers hold signed 32-bit sides; a negative width is left as is for the caller to
  // refuse.
  width = static_cast<int32_t>(plat::Le32(p + 18));
  height = static_cast<int32_t>(plat::Le32(p + 22));
  if (height < 0) height = -height;  // top-down
  return true;
}

// The images of one load: each member decoded once, every copy handed to an
// element counted against the load's pixel budget.
class TImageSource {
 public:
  // Keeps a reference to the reader, which must outlive this source.
  explicit TImageSource(const TSkinReader& reader) : reader_(reader) {}

  // `value` names a member; only its file part after the last "\" or ":"
  // counts, and only with the extension ".bmp" exactly as written. True when
  // `target` got the picture.
  bool Load(const std::string& value, vcl::TBitmap& target) {
    // For "skins\\Blue:Top.bmp" the name becomes "Top.bmp". The extension test is case-sensitive,
    // so "Top.BMP" is refused even though the lookup itself is lower-cased.
    size_t cut = value.find_last_of("\\:");
    std::string name = cut == std::string::npos ? value : value.substr(cut + 1);
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bmp") != 0) return false;
    const vcl::TBitmap* decoded = Decoded(vcl::LowerCase(name));
    if (!decoded) return false;
    // Each copy is charged, even when the image comes from the cache: a 100x20 image given to two
    // elements costs 4000 pixels. On refusal `target` is left untouched.
    int64_t pixels = int64_t{decoded->Width()} * decoded->Height();
    if (pixels > budget_) return false;
    budget_ -= pixels;
    target.Assign(decoded);
    return true;
  }

  // For images the loader makes itself.
  bool Take(int64_t pixels) {
    if (pixels > budget_) return false;
    budget_ -= pixels;
    return true;
  }

 private:
  // The map slot is created before decoding, so a failed member leaves a null entry. Later lookups
  // return that null without extracting or decoding again.
  const vcl::TBitmap* Decoded(const std::string& name) {
    auto found = cache_.find(name);
    if (found != cache_.end()) return found->second.get();
    std::unique_ptr<vcl::TBitmap>& slot = cache_[name];
    vcl::TMemoryStream bytes;
    reader_.ExtractMember(name, bytes);
    int64_t width = 0, height = 0;
    // The sides are checked from the header before LoadFromStream, so an oversized picture is
    // never decoded.
    if (!BmpSides(bytes, width, height) || width <= 0 || height <= 0 || width > kSkinMaxImageSide ||
        height > kSkinMaxImageSide)
      return nullptr;
    auto bitmap = std::make_unique<vcl::TBitmap>();
    try {
      bitmap->LoadFromStream(bytes);
    } catch (const vcl::Exception&) {
      // A damaged member is a missing image: the element stays without one.
      return nullptr;
    }
    // A stream that loads but yields no pixels counts as missing, like a failed decode.
    if (bitmap->Empty()) return nullptr;
    slot = std::move(bitmap);
    return slot.get();
  }

  const TSkinReader& reader_;
  std::map<std::string, std::unique_ptr<vcl::TBitmap>> cache_;
  int64_t budget_ = kSkinLoadPixelBudget;
};

// Fills one TParsedSkin (`s_`) from a parsed description (`ini_`). Pictures are looked up through
// `images_`, which belongs to this load alone; Run is the single pass that does it all.
class TLoader {
 public:
  TLoader(TParsedSkin& skin, const TQuickIni& ini, const TSkinReader& reader)
      : s_(skin), ini_(ini), images_(reader) {}

  void Run() {
    // Starts true; FramePicture clears it when a frame, caption or caption-button picture fails to
    // load.
    s_.FramePicturesDecoded = true;
    s_.SkinName = ini_.ReadString("TitlebarSkin", "SkinName");
    LoadBorders();
    LoadColours();
    LoadSysButtons();
    LoadButtons();
    LoadTitle();
    LoadProgress();
    s_.ProgressChunk = Elem("Progress.Chunk");
    LoadMenuBar();
    s_.GroupBoxEdge = Elem("GroupBoxEdge");
    // The group box reads no "Frame" key; FixFrameCounts later sets its count to 1.
    s_.GroupBox = Elem<TDataSkinBoxLabel>("GroupBox", "", false);
    if (s_.GroupBox) {
      s_.GroupBox->BackgroundAlignment = Int("GroupBox", "BackgroundAlignment", 0);
      s_.GroupBox->BackgroundLeftShift = Int("GroupBox", "BackgroundLeftShift", 0);
      s_.GroupBox->BackgroundRightShift = Int("GroupBox", "BackgroundRightShift", 0);
    }
    s_.Tabs = Elem<TDataSkinBorder>("Tabs", "Border", false);
    s_.StatusBarEdges = Elem("StatusBarEdges");
    s_.TabPane = Elem("Tab.Pane");
    if (TDataSkinObject* pane = s_.TabPane.get()) {
      // Each tab-pane edge is capped at 4 pixels.
      for (int* edge : {&pane->LeftWidth, &pane->TopHeight, &pane->RightWidth, &pane->BottomHeight})
        *edge = std::min(*edge, 4);
    }
    s_.ToolBars = Elem("ToolBars");
    s_.ComboButton = Elem<TDataSkinBorder>("ComboButton", "****", false);
    s_.SunkEdge = Elem("SunkEdge");
    if (TDataSkinBorder* combo = s_.ComboButton.get(); combo && !combo->Bitmap.Empty()) {
      // The mirrored copy is charged like any other image. When the budget refuses it, Bitmap2
      // keeps what Elem loaded for the "****" key.
      if (images_.Take(int64_t{combo->Bitmap.Width()} * combo->Bitmap.Height())) {
        combo->Bitmap2.Assign(&combo->Bitmap);
        MirrorBitmap(combo->Bitmap2);
      }
    }
    s_.ExtraImages = Elem("ExtraImages");
    s_.Headerbar = Elem("Headerbar");
    s_.MenuItem = Elem("MenuItem");
    s_.MenuBackground = Elem("MenuBackground");
    s_.ScrollBar = Elem("Scrollbar");
    s_.HorzScroll = Elem("HorzScroll");
    s_.VertScroll = Elem("VertScroll");
    s_.HorzScrollThumb = Elem("HorzScrollThumb");
    s_.VertScrollThumb = Elem("VertScrollThumb");
    s_.TrackThumbHorz = Elem("Trackbar.ThumbHorz");
    s_.TrackThumbVert = Elem("Trackbar.ThumbVert");
    s_.TrackThumbLeft = Elem("Trackbar.ThumbLeft");
    s_.TrackThumbRight = Elem("Trackbar.ThumbRight");
    s_.TrackThumbUp = Elem("Trackbar.ThumbUp");
    s_.TrackThumbDown = Elem("Trackbar.ThumbDown");
    s_.UpDownHorz = Elem<TDataSkinBorder>("UpDown.Horz", "GlyphImage", false);
    s_.UpDownVert = Elem<TDataSkinBorder>("UpDown.Vert", "GlyphImage", false);
    LoadTracks();
    // Sanitise runs after the counts are set so every Frame is at least 1. MakeComboComposite
    // multiplies by the sunken edge's count, and MakeComboArrow divides by it.
    FixFrameCounts();
    Sanitise();
    // The toolbar's colours come from the menu bar background, so it is
    // taken from this skin's top border before the images derived from it.
    LoadMenuBarBackground();
    MakeComboComposite();
    MakeComboArrow();
    MakeToolbar();
    // Run again because the derived images replace bitmaps and set new edges, such as the combo
    // button's right width of button + 2.
    Sanitise();
    // Built from the final ButtonFace; Reset frees any brush the skin held before.
    s_.FaceBrush.Reset(plat::CreateSolidBrush(vcl::ColorToRGB(s_.ButtonFace)));
  }

 private:
  int Int(const char* section, const std::string& key, int default_value) const {
    return ini_.ReadInteger(section, key, default_value);
  }

  void Image(const std::string& section, const std::string& key, vcl::TBitmap& target) {
    images_.Load(ini_.ReadString(section, key), target);
  }

  // A picture of the frame, the caption or a caption button. The frame's own
  // are `required`; the others only when the description names them.
  void FramePicture(const std::string& value, vcl::TBitmap& target, bool required) {
    // A missing optional picture with no name is not a failure. A named one that fails, or any
    // failed required one, clears FramePicturesDecoded.
    if (images_.Load(value, target)) return;
    if (required || !value.empty()) s_.FramePicturesDecoded = false;
  }

  void LoadBorders() {
    struct Side {
      const char* key;
      // A reference to the skin's member, so the loop stores each border straight into it.
      std::unique_ptr<TDataSkinBorder>& element;
      bool horizontal;  // top and bottom: the two heights are the fixed ends
    };
    for (const Side& side : {Side{"Left", s_.Left, false}, Side{"Right", s_.Right, false},
                             Side{"Top", s_.Top, true}, Side{"Bottom", s_.Bottom, true}}) {
      const std::string b = side.key;
      auto e = std::make_unique<TDataSkinBorder>(b);
      // The two keys are "<side>TopHeight" and "<side>BotHeight". For "Top", "TopTopHeight" fills
      // LeftWidth and "TopBotHeight" fills RightWidth. For "Left" they fill TopHeight and
      // BottomHeight.
      int first = Int("Personality", b + "TopHeight", 0), second = Int("Personality", b + "BotHeight", 0);
      (side.horizontal ? e->LeftWidth : e->TopHeight) = first;
      (side.horizontal ? e->RightWidth : e->BottomHeight) = second;
      e->Frame = Int("Personality", b + "Frame", 1);
      // Stretch values above 1 become 1; zero and negatives stay as read.
      e->Tile = std::min(Int("Personality", b + "Stretch", 1), 1);
      e->Trans = Int("Personality", b + "Trans", 1);
      FramePicture(ini_.ReadString("Personality", b), e->Bitmap, true);
      side.element = std::move(e);
    }
  }

  void LoadColours() {
    auto colour = [&](const char* key, vcl::TColor def) { return ini_.ReadColour("Colours", key, def); };
    s_.WindowText = colour("WindowText", vcl::clWindowText);
    s_.ButtonFace = colour("ButtonFace", vcl::clBtnFace);
    s_.ScrollBarColour = colour("Scrollbar", vcl::clScrollBar);
    s_.HilightText = colour("HilightText", vcl::clHighlightText);
    s_.Hilight = colour("Hilight", vcl::clHighlight);
    // Defaults to the ButtonFace read just above, so it must follow that line.
    s_.MenuBarColour = colour("Menubar", s_.ButtonFace);
    s_.MenuColour = colour("Menu", vcl::clMenu);
    s_.MenuText = colour("MenuText", vcl::clMenuText);
    s_.ButtonText = colour("ButtonText", vcl::clBtnText);
    s_.ButtonHilight = colour("ButtonHilight", vcl::clBtnHighlight);
    s_.ButtonLight = colour("Buttonlight", vcl::clBtnHighlight);
    s_.ButtonShadow = colour("ButtonShadow", vcl::clBtnShadow);
    s_.ButtonDkShadow = colour("ButtonDkShadow", vcl::cl3DDkShadow);
    s_.MenuBarText = colour("MenuBarText", vcl::clMenuText);
    s_.TitleTextActive = colour("TitleTextActive", vcl::clCaptionText);
    s_.TitleTextNoActive = colour("TitleTextNoActive", vcl::clInactiveCaptionText);
    s_.ExtraColours.clear();
    // Every section named "COLOUR..." in any case, apart from "Colours" itself, adds one colour in
    // section order. Each reads its "color" key, defaulting to WindowText.
    for (const std::string& name : ini_.ReadSections()) {
      std::string upper = Upper(name);
      if (upper.starts_with("COLOUR") && upper != "COLOURS")
        s_.ExtraColours.push_back(ini_.ReadColour(name, "color", s_.WindowText));
    }
    // Ten slots, "Color0" to "Color9", each white when absent.
    for (int i = 0; i < 10; ++i)
      s_.CustomColours[static_cast<size_t>(i)] =
          ini_.ReadColour("Customcolors", "Color" + std::to_string(i), vcl::clWhite);
  }

  void LoadSysButtons() {
    std::vector<std::string> kept;
    for (const std::string& name : ini_.ReadSections()) {
      std::string upper = Upper(name);
      if (!upper.starts_with("BUTTON") || upper == "BUTTONS" || upper == "BUTTON.RADIO" ||
          upper == "BUTTON.CHECKBOX" || upper == "BUTTON")
        continue;
      // A button with Action -1 is kept only when its Visibility is explicitly 0. With no
      // Visibility key the default -1 drops it.
      if (ini_.ReadInteger(name, "Action", 0) == -1 && ini_.ReadInteger(name, "Visibility", -1) != 0)
        continue;
      kept.push_back(name);
    }
    s_.SysButtons.clear();
    // Three more slots for the child-window buttons LoadChildButtons appends.
    s_.SysButtons.reserve(kept.size() + 3);
    for (const std::string& name : kept) {
      auto b = std::make_unique<TDataSkinSysButton>(Upper(name));
      b->Action = ini_.ReadInteger(name, "Action", 0);
      b->Align = ini_.ReadInteger(name, "Align", 0);
      b->Xcoord = ini_.ReadInteger(name, "Xcoord", 0);
      b->Ycoord = ini_.ReadInteger(name, "Ycoord", 0);
      b->Visibility = ini_.ReadInteger(name, "Visibility", 0);
      // Action -1 buttons default Visibility1 to -1, all others to 0.
      b->Visibility1 = ini_.ReadInteger(name, "Visibility1", b->Action == -1 ? -1 : 0);
      b->CombineOp = ini_.ReadInteger(name, "CombineOp", -1);
      b->Frame = ini_.ReadInteger(name, "frame", 0);
      FramePicture(ini_.ReadString(name, "ButtonImage"), b->Bitmap, false);
      // A count of 0 or less is no count: the image's shape decides.
      if (b->Frame <= 0) {
        b->Frame = 6;
        if (!b->Bitmap.Empty() && b->Action >= 0)
          b->Frame = b->Bitmap.Width() * 10 <= b->Bitmap.Height() * 38 ? 3 : 6;
        // These show the window's icon instead.
        if (b->Action == 3 || b->Action == 11) b->Bitmap.SetSize(0, 0);
      }
      s_.SysButtons.push_back(std::move(b));
    }
    LoadChildButtons();
  }

  // The three buttons of a maximised child window, cut from one strip.
  void LoadChildButtons() {
    vcl::TBitmap strip;
    Image("MDICONTROLS", "Image", strip);
    // The strip is twelve equal columns and each button takes four. For a 120-pixel strip w is 10,
    // and button k copies x 40k to 40k+40.
    const int w = strip.Width() / 12;
    for (int k = 0; k < 3; ++k) {
      auto b = std::make_unique<TDataSkinSysButton>("MDICONTROLS");
      // Actions 7, 8 and 9, in strip order.
      b->Action = 7 + k;
      b->Align = b->Visibility = b->Visibility1 = 100;
      b->Frame = 4;
      if (w > 0 && images_.Take(int64_t{4} * w * strip.Height())) {
        b->Bitmap.SetPixelFormat(vcl::pf24bit);
        b->Bitmap.SetSize(4 * w, strip.Height());
        b->Bitmap.Canvas()->CopyRect(vcl::Rect(0, 0, 4 * w, strip.Height()), strip.Canvas(),
                                     vcl::Rect(4 * k * w, 0, 4 * (k + 1) * w, strip.Height()));
        // With w = 10 the offsets are 42, 28 and 14. Without a strip (w = 0) the buttons are still
        // added, with empty bitmaps and Xcoord 0.
        b->Xcoord = (3 - k) * (w + 4);
      }
      s_.SysButtons.push_back(std::move(b));
    }
  }

  // The four edges, "Trans" and "Tile"; a tile above 1 becomes `tile_above_1`.
  void ReadEdges(const char* sec, TDataSkinObject& e, int tile_above_1) {
    // Most elements pass 0, so a Tile of 2 or more becomes 0; the progress bar passes 1.
    e.LeftWidth = Int(sec, "LeftWidth", 0);
    e.RightWidth = Int(sec, "RightWidth", 0);
    e.TopHeight = Int(sec, "TopHeight", 0);
    e.BottomHeight = Int(sec, "BottomHeight", 0);
    e.Trans = Int(sec, "Trans", 0);
    e.Tile = Int(sec, "Tile", 0);
    if (e.Tile > 1) e.Tile = tile_above_1;
  }

  // The keys every element section shares; `with_frame` false for the
  // border variant and the group box.
  void ReadElementKeys(const std::string& section, TDataSkinObject& e, bool with_frame) {
    e.Style = Int(section.c_str(), "Style", 0);
    ReadEdges(section.c_str(), e, 0);
    if (with_frame) e.Frame = Int(section.c_str(), "Frame", 0);
    // These three are read as plain integers with -1 when absent. The "2" colours are parsed as
    // colours defaulting to ButtonText.
    e.NormalColour = Int(section.c_str(), "NormalColour", -1);
    e.MouseOverColour = Int(section.c_str(), "MouseOverColour", -1);
    e.PressedColour = Int(section.c_str(), "PressedColour", -1);
    e.NormalColour2 = ini_.ReadColour(section, "NormalColour2", s_.ButtonText);
    e.MouseOverColour2 = ini_.ReadColour(section, "MouseOverColour2", s_.ButtonText);
    e.PressedColour2 = ini_.ReadColour(section, "PressedColour2", s_.ButtonText);
  }

  // An element of section S, or nil when S names no image.
  template <class T = TDataSkinObject>
  std::unique_ptr<T> Elem(const std::string& section, const std::string& second_key = {},
                          bool with_frame = true) {
    // A section without an "Image" key gives no element at all. An image that fails to load still
    // gives an element, with an empty bitmap.
    std::string image = ini_.ReadString(section, "Image");
    if (image.empty()) return nullptr;
    auto e = std::make_unique<T>(section);
    images_.Load(image, e->Bitmap);
    ReadElementKeys(section, *e, with_frame);
    if constexpr (std::is_same_v<T, TDataSkinBorder>) {
      // Only border elements read a second picture, and only when a key is named.
      if (!second_key.empty()) Image(section, second_key, e->Bitmap2);
    }
    return e;
  }

  void LoadButtons() {
    // Always created, so s_.Buttons exists whether or not the section does.
    auto b = std::make_unique<TDataSkinButton>("Buttons");
    const char* sec = "Buttons";
    ReadEdges(sec, *b, 0);
    Image(sec, "Bitmap", b->Bitmap);
    Image(sec, "CheckButton", b->CheckBitmap);
    Image(sec, "RadioButton", b->RadioBitmap);
    b->NormalColour = Int(sec, "NormalColour", -1);
    b->MouseOverColour = Int(sec, "MouseOverColour", -1);
    b->PressedColour = Int(sec, "PressedColour", -1);
    b->RadioButtonFrame = Int(sec, "RadioButtonFrame", 0);
    b->CheckButtonFrame = Int(sec, "CheckButtonFrame", 0);
    // Records whether each key was written at all, which the colours read below cannot show, since
    // an absent key yields ButtonText.
    b->HasNormalColour2 = !ini_.ReadString(sec, "NormalColour2").empty();
    b->HasMouseOverColour2 = !ini_.ReadString(sec, "MouseOverColour2").empty();
    b->HasPressedColour2 = !ini_.ReadString(sec, "PressedColour2").empty();
    b->NormalColour2 = ini_.ReadColour(sec, "NormalColour2", s_.ButtonText);
    b->MouseOverColour2 = ini_.ReadColour(sec, "MouseOverColour2", s_.ButtonText);
    b->PressedColour2 = ini_.ReadColour(sec, "PressedColour2", s_.ButtonText);
    s_.Buttons = std::move(b);
  }

  void LoadTitle() {
    auto t = std::make_unique<TDataSkinTitle>("Title");
    const char* sec = "Personality";
    // The title's edge fields hold text placement values here, not picture edges.
    FramePicture(ini_.ReadString(sec, "TextBack"), t->Bitmap, false);
    t->LeftWidth = Int(sec, "TextShift", 0);
    t->TopHeight = Int(sec, "TextShiftVert", 0);
    t->RightWidth = Int(sec, "TextRightClip", 0);
    t->TextAlignment = Int(sec, "TextAlignment", 0);
    t->Textbackground = Int(sec, "Textbackground", 0);
    t->TXTBackleft = Int(sec, "TXTBackleft", 0);
    t->TXTBackRight = Int(sec, "TXTBackRight", 0);
    // Read from the "Fonts" section, not "Personality"; 14 when absent.
    t->FontHeight = Int("Fonts", "FontHeight", 14);
    t->ActiveText = ini_.ReadColourTriple(sec, "ActiveText", kSkinNoColour);
    t->InActiveText = ini_.ReadColourTriple(sec, "InActiveText", kSkinNoColour);
    s_.Title = std::move(t);
  }

  void LoadProgress() {
    std::string image = ini_.ReadString("Progress", "Bitmap");
    // Cleared first so a skin without a progress bitmap ends with none.
    s_.Progress.reset();
    if (image.empty()) return;
    auto p = std::make_unique<TDataSkinBorder>("Progress");
    images_.Load(image, p->Bitmap);
    const char* sec = "Progress";
    p->Style = Int(sec, "Style", 0);
    ReadEdges(sec, *p, 1);
    s_.Progress = std::move(p);
  }

  void LoadMenuBar() {
    std::string image = ini_.ReadString("Personality", "menuBar");
    s_.MenuBar.reset();
    if (image.empty()) return;
    auto m = std::make_unique<TDataSkinObject>("Personality");
    images_.Load(image, m->Bitmap);
    // TileMenu is capped at 1; the two widths default to 1 rather than 0.
    m->Tile = std::min(Int("Personality", "TileMenu", 1), 1);
    m->LeftWidth = Int("Personality", "TileLeftMenu", 1);
    m->RightWidth = Int("Personality", "TileRightMenu", 1);
    s_.MenuBar = std::move(m);
  }

  // Without sections of their own the tracks come from the program's
  // resources.
  void LoadTracks() {
    s_.Track = Elem("Track");
    s_.TrackVert = Elem("TRACKVERT");
    // The same names serve as element name and resource name. A section found above is kept; only
    // absent tracks fall back to the resource.
    for (auto [element, name] : {std::pair{&s_.Track, "TRACK"}, std::pair{&s_.TrackVert, "TRACKVERT"}}) {
      if (*element) continue;
      auto e = std::make_unique<TDataSkinObject>(name);
      try {
        e->Bitmap.LoadFromResourceName(nullptr, name);
      } catch (const vcl::Exception&) {
        // A program built without the resource draws plain tracks.
        e->Bitmap.SetSize(0, 0);
      }
      // Fallback tracks get 3-pixel edges on every side, no tiling and one frame.
      e->LeftWidth = e->TopHeight = e->RightWidth = e->BottomHeight = 3;
      e->Tile = 0;
      e->Frame = 1;
      *element = std::move(e);
    }
  }

  void FixFrameCounts() {
    // Only touches elements that exist; absent ones stay null.
    auto set = [](const auto& e, int frames) {
      if (e) e->Frame = frames;
    };
    set(s_.Title, 2);
    // A styled progress bar has one frame, the default style two.
    if (s_.Progress) s_.Progress->Frame = s_.Progress->Style != 0 ? 1 : 2;
    set(s_.MenuBar, 2);
    set(s_.GroupBoxEdge, 2);
    set(s_.Toolbar, 1);
    set(s_.TabPane, 1);
    set(s_.GroupBox, 1);
    set(s_.MenuBackground, 1);
    for (const auto* e : {&s_.ToolBars, &s_.ExtraImages, &s_.MenuItem, &s_.TrackThumbHorz, &s_.TrackThumbVert,
                          &s_.TrackThumbLeft, &s_.TrackThumbRight, &s_.TrackThumbUp, &s_.TrackThumbDown})
      set(*e, 5);
    set(s_.Tabs, 5);
    // The header bar keeps its own count unless it read 0.
    if (s_.Headerbar && s_.Headerbar->Frame == 0) s_.Headerbar->Frame = 5;
    set(s_.StatusBarEdges, 3);
    set(s_.ComboButton, 4);
    set(s_.SunkEdge, 4);
    set(s_.HorzScroll, 4);
    set(s_.VertScroll, 4);
    set(s_.ScrollBar, 23);
    set(s_.UpDownHorz, 8);
    set(s_.UpDownVert, 8);
    set(s_.HorzScrollThumb, Int("HorzScrollThumb", "FrameCount", 3));
    set(s_.VertScrollThumb, Int("VertScrollThumb", "FrameCount", 3));
    set(s_.Buttons, 5);
    // Never null here, since LoadButtons always sets it.
    TDataSkinButton& b = *s_.Buttons;
    b.RadioButtonFrame = StateFrames(b.RadioButtonFrame, b.RadioBitmap);
    b.CheckButtonFrame = StateFrames(b.CheckButtonFrame, b.CheckBitmap);
  }

  // Check and radio images: a given count, or one 13- or 16-pixel square per
  // frame, at least 4.
  static int StateFrames(int given, const vcl::TBitmap& image) {
    // With no given count: an image under 16 pixels tall uses 13-pixel cells, else 16, never fewer
    // than 4. A 52x13 image gives 4 and a 96x16 one gives 6.
    if (given > 0) return given;
    if (image.Empty()) return 4;
    return std::max(image.Width() / (image.Height() < 16 ? 13 : 16), 4);
  }

  void Sanitise() {
    for (const auto* e :
         {&s_.Left, &s_.Right, &s_.Tabs, &s_.UpDownHorz, &s_.UpDownVert, &s_.ComboButton, &s_.Progress})
      SanitiseElement(e->get(), false);
    SanitiseElement(s_.Top.get(), true);
    SanitiseElement(s_.Bottom.get(), true);
    SanitiseElement(s_.MenuBar.get(), true);
    SanitiseElement(s_.Buttons.get(), false);
    SanitiseElement(s_.GroupBox.get(), false);
    for (const auto* e : {&s_.SunkEdge,        &s_.ExtraImages,    &s_.ComboArrow,      &s_.GroupBoxEdge,
                          &s_.Toolbar,         &s_.ToolBars,       &s_.ProgressChunk,   &s_.StatusBarEdges,
                          &s_.TabPane,         &s_.Headerbar,      &s_.MenuItem,        &s_.MenuBackground,
                          &s_.ScrollBar,       &s_.HorzScroll,     &s_.VertScroll,      &s_.HorzScrollThumb,
                          &s_.VertScrollThumb, &s_.TrackThumbHorz, &s_.TrackThumbVert,  &s_.Track,
                          &s_.TrackVert,       &s_.TrackThumbLeft, &s_.TrackThumbRight, &s_.TrackThumbUp,
                          &s_.TrackThumbDown})
      SanitiseElement(e->get(), false);
    for (const auto& b : s_.SysButtons) SanitiseElement(b.get(), false);
    TDataSkinButton& b = *s_.Buttons;
    // A count above the image's width is cut to it, with 1 for an empty image.
    b.RadioButtonFrame = std::min(b.RadioButtonFrame, std::max(b.RadioBitmap.Width(), 1));
    b.CheckButtonFrame = std::min(b.CheckButtonFrame, std::max(b.CheckBitmap.Width(), 1));
    // The title's edge slots place its text; only the text back's two ends
    // are edges of its (stacked) frames.
    TDataSkinTitle& t = *s_.Title;
    // Title frames are stacked, so the count is capped by the height. The text-back ends must fall
    // within the image's width.
    t.Frame = FrameCount(t.Frame, t.Bitmap, true);
    t.TXTBackleft = std::clamp(t.TXTBackleft, 0, t.Bitmap.Width());
    t.TXTBackRight = std::clamp(t.TXTBackRight, 0, t.Bitmap.Width());
  }

  // Painters divide by the count and cut frames from the image: at least
  // one, and no more than the image has pixels along its frames.
  static int FrameCount(int frames, const vcl::TBitmap& image, bool stacked) {
    // Five frames of a 3-pixel-wide side-by-side image become 3; an empty image keeps any count of
    // at least 1.
    frames = std::max(frames, 1);
    if (!image.Empty()) frames = std::min(frames, stacked ? image.Height() : image.Width());
    return frames;
  }

  // Edges within one frame, so no part of a nine-part copy has a negative
  // size.
  static void SanitiseElement(TDataSkinObject* e, bool stacked) {
    if (!e) return;
    e->Frame = FrameCount(e->Frame, e->Bitmap, stacked);
    // Stacked images split their height into frames, others their width. For 100x20 with 5
    // side-by-side frames each frame is 20x20, so a LeftWidth of 30 becomes 20 and a negative one
    // 0.
    const int fw = stacked ? e->Bitmap.Width() : e->Bitmap.Width() / e->Frame;
    const int fh = stacked ? e->Bitmap.Height() / e->Frame : e->Bitmap.Height();
    e->LeftWidth = std::clamp(e->LeftWidth, 0, fw);
    e->RightWidth = std::clamp(e->RightWidth, 0, fw);
    e->TopHeight = std::clamp(e->TopHeight, 0, fh);
    e->BottomHeight = std::clamp(e->BottomHeight, 0, fh);
  }

  // One strip of combo box cells, each the sunken edge with the button at
  // its right end and a key-coloured inside, for the combo button; the
  // sunken edge gets it mirrored.
  void MakeComboComposite() {
    TDataSkinObject* sunk = s_.SunkEdge.get();
    TDataSkinBorder* combo = s_.ComboButton.get();
    if (!sunk || !combo) return;
    // Fixed 50x21 cells; the button area is the scroll-arrow width plus 2. With a 17-pixel arrow
    // it spans x 31 to 50.
    constexpr int kCellWidth = 50, kCellHeight = 21;
    const int frames = sunk->Frame;
    const int button = plat::GetSystemMetrics(plat::SM_CXHSCROLL) + 2;
    // Charged twice because the strip goes to both the combo button and the sunken edge.
    if (!images_.Take(int64_t{2} * kCellWidth * frames * kCellHeight)) return;
    vcl::TBitmap strip;
    strip.SetPixelFormat(vcl::pf24bit);
    strip.SetSize(kCellWidth * frames, kCellHeight);
    vcl::TCanvas& canvas = *strip.Canvas();
    canvas.Brush()->SetColor(kSkinKeyColour);
    canvas.FillRect(vcl::Rect(0, 0, strip.Width(), kCellHeight));
    const vcl::TRect button_area = vcl::Rect(kCellWidth - button, 0, kCellWidth, kCellHeight);
    for (int k = 1; k <= frames; ++k) {
      vcl::TBitmap cell;
      cell.SetPixelFormat(vcl::pf24bit);
      cell.SetSize(kCellWidth, kCellHeight);
      plat::HDC dc = cell.Canvas()->Handle();
      // Each cell layers the sunken edge's frame k, then the button's frame k over the right end,
      // then the centred extra image. The button uses its own frame count for k.
      SkinDrawElement(dc, vcl::Rect(0, 0, kCellWidth, kCellHeight), &sunk->Bitmap, false, sunk->Tile == 1,
                      false, frames, k, Margins(*sunk));
      SkinDrawElement(dc, button_area, &combo->Bitmap, false, combo->Tile == 1, false, combo->Frame, k,
                      Margins(*combo));
      if (s_.ExtraImages)
        SkinDrawCentredFrame(dc, button_area, &s_.ExtraImages->Bitmap, true, s_.ExtraImages->Frame, k);
      cell.Canvas()->Brush()->SetColor(kSkinKeyColour);
      // The inside is repainted in the key colour: with a 19-pixel button, x 2 to 30 and y 2 to
      // 18.
      cell.Canvas()->FillRect(vcl::Rect(2, 2, kCellWidth - 1 - button, 18));
      canvas.CopyRect(vcl::Rect(kCellWidth * (k - 1), 0, kCellWidth * k, kCellHeight), cell.Canvas(),
                      vcl::Rect(0, 0, kCellWidth, kCellHeight));
    }
    combo->Style = 2;
    // Style 2 marks the composite, which MakeComboArrow checks for. The edges keep the button end
    // whole when the cell is stretched.
    combo->TopHeight = sunk->TopHeight;
    combo->BottomHeight = sunk->BottomHeight;
    combo->LeftWidth = 2;
    combo->RightWidth = button + 2;
    combo->Bitmap.Assign(&strip);
    sunk->Bitmap.Assign(&strip);
    // The mirror puts the button at the left, so the sunken edge's wide end is its left one.
    MirrorBitmap(sunk->Bitmap);
    sunk->LeftWidth = button + 2;
    sunk->RightWidth = 2;
  }

  // The combo box's arrow squares: cut from the composite, or the combo
  // button's own image on the face colour.
  void MakeComboArrow() {
    if (s_.ComboArrow) return;
    TDataSkinBorder* combo = s_.ComboButton.get();
    const TDataSkinObject* sunk = s_.SunkEdge.get();
    if (!combo) return;
    auto arrow = std::make_unique<TDataSkinObject>("ComboxArrow");
    if (sunk && combo->Style == 2) {
      // Cuts a 17x17 square ending 2 pixels inside each cell's right edge. With 50-pixel cells,
      // frame 1 comes from x 31 to 48 and y 2 to 19; cells under 19 wide give no arrow.
      const int frames = sunk->Frame, c = combo->Bitmap.Width() / frames;
      if (c < 19 || !images_.Take(int64_t{17} * 17 * frames)) return;
      arrow->Bitmap.SetPixelFormat(vcl::pf24bit);
      arrow->Bitmap.SetSize(17 * frames, 17);
      for (int k = 1; k <= frames; ++k)
        arrow->Bitmap.Canvas()->CopyRect(vcl::Rect(17 * (k - 1), 0, 17 * k, 17), combo->Bitmap.Canvas(),
                                         vcl::Rect(k * c - 19, 2, k * c - 2, 19));
      arrow->Frame = frames;
    } else if (!sunk) {
      if (!images_.Take(int64_t{combo->Bitmap.Width()} * combo->Bitmap.Height())) return;
      arrow->Bitmap.Assign(&combo->Bitmap);
      if (!arrow->Bitmap.Empty()) ReplaceKeyColour(arrow->Bitmap, s_.ButtonFace);
      arrow->Frame = combo->Frame;
    } else {
      // A sunken edge with no composite (for example when the budget refused it) leaves the skin
      // without an arrow.
      return;
    }
    s_.ComboArrow = std::move(arrow);
  }

  // A vertical gradient from the face towards the menu bar background; a
  // vivid background gives a lighter second colour the more vivid it is.
  void MakeToolbar() {
    // Made only when the skin has no toolbar element yet.
    if (s_.Toolbar) return;
    auto bar = std::make_unique<TDataSkinObject>("Toolbar");
    constexpr int kWidth = 10, kHeight = 40;
    const vcl::TColor first = BlendColours(s_.ButtonFace, vcl::clWhite, 150);
    vcl::TColor second = BlendColours(vcl::clGray, s_.MenuBarBackground, 150);
    const int saturation = ColourSaturation(s_.MenuBarBackground);
    if (saturation > 110)
      second = BlendColours(s_.MenuBarBackground, vcl::clWhite, (225 - saturation) * 25 / 140 + 50);
    // When the budget refuses, the toolbar still exists with an empty bitmap and one frame.
    if (images_.Take(kWidth * kHeight)) {
      bar->Bitmap.SetPixelFormat(vcl::pf24bit);
      bar->Bitmap.SetSize(kWidth, kHeight);
      GradientFill(bar->Bitmap.Canvas()->Handle(), vcl::Rect(0, 0, kWidth, kHeight), first, true, second);
    }
    bar->Frame = 1;
    s_.Toolbar = std::move(bar);
  }

  void LoadMenuBarBackground() {
    // The face colour stands in when there is no top border picture.
    s_.MenuBarBackground = s_.ButtonFace;
    if (!s_.Top || s_.Top->Bitmap.Empty()) return;
    vcl::TBitmap& top = s_.Top->Bitmap;
    // Samples a third of the way across the top border's first stacked frame: for a 90x60 image
    // with 2 frames, pixel (30, 10). Frame is at least 1 after the first Sanitise.
    s_.MenuBarBackground = top.Canvas()->Pixels(top.Width() / 3, top.Height() / s_.Top->Frame / 3);
  }

  TParsedSkin& s_;
  const TQuickIni& ini_;
  TImageSource images_;
};

}  // namespace

// Takes ownership of `brush`. The old handle is deleted only when it differs, so passing the same
// handle again keeps it alive.
void TSkinBrush::Reset(plat::HBRUSH brush) {
  if (brush_ && brush_ != brush) plat::DeleteObject(brush_);
  brush_ = brush;
}

// Title and Buttons exist from construction, so the loader may dereference them even when the
// description lacks their sections.
TParsedSkin::TParsedSkin()
    : Title(std::make_unique<TDataSkinTitle>("Title")),
      Buttons(std::make_unique<TDataSkinButton>("Buttons")) {
  CustomColours.fill(vcl::clWhite);
}

TParsedSkin::~TParsedSkin() = default;
// Moving transfers the element pointers and the brush; LoadDescription relies on move assignment
// to swap a finished skin in.
TParsedSkin::TParsedSkin(TParsedSkin&&) noexcept = default;
TParsedSkin& TParsedSkin::operator=(TParsedSkin&&) noexcept = default;

// False, with the skin unchanged, when no member's name contains ".ini".
bool TParsedSkin::LoadFromPackage(const TSkinReader& reader) {
  vcl::TMemoryStream description;
  std::string name;
  reader.ExtractMemberLike(".ini", description, name);
  if (name.empty()) return false;
  TQuickIni ini;
  ini.LoadFromStream(&description);
  LoadDescription(ini, reader);
  return true;
}

// `reader` must be the package the description came from, since every image name is looked up in
// it.
void TParsedSkin::LoadDescription(const TQuickIni& ini, const TSkinReader& reader) {
  // Built aside and moved in whole, so a skin is never half replaced.
  TParsedSkin fresh;
  TLoader(fresh, ini, reader).Run();
  *this = std::move(fresh);
}

}  // namespace skin
