/*
 * Keeps an icon as the raw bytes of an .ico file and builds a platform icon handle from them only
 * when Handle() is asked for. The handle is a cache: it is created on demand from data_ and
 * destroyed by Changed() whenever the bytes are replaced, so the next Handle() call decodes them
 * again. Loading, assigning and clearing all go through Changed(), which also raises OnChange.
 */
#include "platform/vcl/GraphicsIcon.h"

#include "platform/gdi/Gdi.h"
#include "platform/user/Icon.h"
#include "platform/user/Screen.h"
#include "platform/vcl/Streams.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TIcon, BinaryProp("Data", &TIcon::ReadData, &TIcon::WriteData, &TIcon::HasData))

TIcon::~TIcon() {
  if (handle_) plat::DestroyIcon(handle_);
}

plat::HICON TIcon::Handle() const {
  // A cached handle is returned as it is; with no bytes there is nothing to decode, so the result
  // is null.
  if (handle_ || data_.empty()) return handle_;
  const int want_width = plat::GetSystemMetrics(plat::SM_CXICON);
  const int want_height = plat::GetSystemMetrics(plat::SM_CYICON);
  // The reader picks the picture in the file that best matches the system icon size, so the
  // handle's size follows that metric.
  auto image = plat::user::DecodeIconFile(data_.data(), data_.size(), want_width, want_height);
  if (!image) return nullptr;
  // A 32-bit colour bitmap decides by its alpha; the mask is then unused.
  plat::ICONINFO info;
  info.hbmColor = plat::CreateBitmap(image->width, image->height, 1, 32, image->pixels.data());
  info.hbmMask = plat::CreateBitmap(image->width, image->height, 1, 1, nullptr);
  handle_ = plat::CreateIconIndirect(&info);
  plat::DeleteObject(info.hbmColor);
  plat::DeleteObject(info.hbmMask);
  return handle_;
}

void TIcon::Clear() {
  // Clearing an already empty icon raises no change event.
  if (data_.empty()) return;
  data_.clear();
  Changed();
}

void TIcon::Assign(const TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  const auto* other = dynamic_cast<const TIcon*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  // Only the bytes are copied; this object builds its own handle later, because Changed() drops
  // the old one.
  data_ = other->data_;
  Changed();
}

void TIcon::LoadFromStream(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  // A stream already at or past its end gives a zero-length buffer, so the icon becomes empty but
  // OnChange still fires.
  std::vector<uint8_t> bytes(static_cast<size_t>(left > 0 ? left : 0));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  data_ = std::move(bytes);
  Changed();
}

void TIcon::SaveToStream(TStream& stream) const {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TIcon::Changed() {
  if (handle_) plat::DestroyIcon(handle_);
  handle_ = nullptr;
  if (OnChange) OnChange(this);
}

}  // namespace vcl
