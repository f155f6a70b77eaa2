// Reads arbitrary bytes as the skin data component's stored package: a
// length and the package bytes, as a form description holds them. A length
// the block holds is read with its bytes and nothing more; any other length
// skips the whole block. Nothing past the block is read, and a package that
// loads can paint a window's frame and caption.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/Streams.h"
#include "skin/SkinData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  skin::TSkinData component(nullptr);
  component.ReadSkinStream(stream);
  if (size >= 4) {
    uint32_t n = 0;
    std::memcpy(&n, data, 4);
    const bool held = n > 0 && n <= size - 4 && n <= skin::kSkinMaxPackageSize;
    if (stream.Position() != (held ? 4 + static_cast<int64_t>(n) : static_cast<int64_t>(size))) std::abort();
  } else if (stream.Position() != 0) {
    std::abort();
  }
  if (component.NotLoaded()) return 0;
  skin::TParsedSkin& s = component.Skin();
  if (!s.Title || !s.FramePicturesDecoded) std::abort();
  for (const auto* border : {s.Left.get(), s.Right.get(), s.Top.get(), s.Bottom.get()})
    if (!border || border->Bitmap.Empty()) std::abort();
  return 0;
}
