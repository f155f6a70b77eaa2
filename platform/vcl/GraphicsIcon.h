#pragma once
// An icon as a form description stores it: the bytes of an .ico file, filed
// as Icon.Data, and an icon handle made from them when one is asked for.
#include <cstdint>
#include <vector>

#include "platform/kernel/Types.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Lists.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

class TIcon : public TPersistent {
  VCL_DECLARE_CLASS(TIcon, TPersistent)
 public:
  TIcon() = default;
  ~TIcon() override;
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  bool Empty() const { return data_.empty(); }
  // The icon at the system's icon size, owned by this object; nullptr when
  // empty or when the bytes hold no picture the icon reader takes.
  plat::HICON Handle() const;
  void Clear();

  void Assign(const TPersistent* source) override;
  // The whole rest of the stream is the file.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // The stored form.
  void ReadData(TStream& stream) { LoadFromStream(stream); }
  void WriteData(TStream& stream) const { SaveToStream(stream); }
  bool HasData() const { return !data_.empty(); }

  TNotifyEvent OnChange;

 private:
  void Changed();

  std::vector<uint8_t> data_;
  mutable plat::HICON handle_ = nullptr;
};

}  // namespace vcl
