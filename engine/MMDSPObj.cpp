/*
 * Keeps a process-wide registry of audio chain components, links them into input/output chains,
 * and sends wave formats, buffer sizes, buffers and device state changes along those chains.
 * Linking a component first broadcasts through the registry, so a former partner whose published
 * link still points back drops its side; only then are both sides of the new link set. Formats
 * flow downstream by SetFormat calling the output's SetInputFormat. Buffers go the other way by
 * direction: ready buffers pass down through Output, and load requests pass up through Input.
 * Sound components treat the chain members between themselves and the next device as passive and
 * walk them with each state change. A separate locked registry of device threads lets
 * DSPSynchronize find the calling thread's object.
 */
#include "engine/MMDSPObj.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/MMUtils.h"
#include "engine/MMWaveIO.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/vcl/TypInfo.h"

namespace engine {

namespace {

// Every live chain component, oldest first; made by the first and freed by
// the last, so components that outlive static destruction still find it.
std::vector<TMMDSPComponent*>* dsp_components = nullptr;

// The list is created on first use, so registration works even before or after static
// initialisation of this file.
void AddDSPComponent(TMMDSPComponent* component) {
  if (!dsp_components) dsp_components = new std::vector<TMMDSPComponent*>;
  dsp_components->push_back(component);
}

// Unknown components are ignored; the list is deleted once the last entry goes.
void RemoveDSPComponent(TMMDSPComponent* component) {
  if (!dsp_components) return;
  auto it = std::find(dsp_components->begin(), dsp_components->end(), component);
  if (it != dsp_components->end()) dsp_components->erase(it);
  if (dsp_components->empty()) {
    delete dsp_components;
    dsp_components = nullptr;
  }
}

// Sound components are the devices that bound a stretch of the chain; everything between them is
// passive.
bool IsSoundComponent(const TMMDSPComponent* component) {
  return dynamic_cast<const TMMCustomSoundComponent*>(component) != nullptr;
}

// A stale link (left by a partner that publishes no back property) could
// make a walk circle; no walk is longer than the number of chain components.
size_t WalkLimit() { return dsp_components ? dsp_components->size() + 1 : 1; }

// The component a published reference property of `component` names, or null
// when it publishes no such reference.
vcl::TObject* PublishedLink(const vcl::TComponent* component, const std::string& prop_name) {
  // The property must be a component reference with a getter; otherwise the partner is treated as
  // publishing no link.
  const vcl::TPropInfo* info = vcl::GetPropInfo(component, prop_name);
  if (!info || info->kind != vcl::tkComponent || !info->get_obj) return nullptr;
  return info->get_obj(component);
}

}  // namespace

// Every registered component checks whether it links to `component` under the name prop_name and
// that property still names it back. When flag is true the input side is checked, otherwise the
// output side. The component that matches drops its own side.
void BroadcastConnectionChanged(vcl::TComponent* component, bool flag, const std::string& prop_name) {
  // By index: the list does not change during a broadcast, but stay inside it anyway.
  for (size_t i = 0; dsp_components && i < dsp_components->size(); ++i)
    (*dsp_components)[i]->ConnectionChanged(component, flag, prop_name);
}

int DSPComponentCount() { return dsp_components ? static_cast<int>(dsp_components->size()) : 0; }

// Published descriptors that let the property system read and write these members by name.
vcl::TPropInfo DSPInputProp() {
  return vcl::published::RefProp("Input", &TMMDSPComponent::Input, &TMMDSPComponent::SetInput);
}
vcl::TPropInfo DSPOutputProp() {
  return vcl::published::RefProp("Output", &TMMDSPComponent::Output, &TMMDSPComponent::SetOutput);
}
vcl::TPropInfo DSPBufferSizeProp() {
  return vcl::published::IntProp("BufferSize", &TMMDSPComponent::BufferSize, &TMMDSPComponent::SetBufferSize)
      .Default(kDefaultBufferSize);
}
vcl::TPropInfo DSPOnBufferReadyProp() {
  return vcl::published::EventProp("OnBufferReady", &TMMDSPComponent::OnBufferReady);
}
vcl::TPropInfo DSPOnBufferLoadProp() {
  return vcl::published::EventProp("OnBufferLoad", &TMMDSPComponent::OnBufferLoad);
}

// ---- TMMDSPComponent ----

VCL_IMPLEMENT_CLASS(TMMCustomDSPComponent)
VCL_IMPLEMENT_CLASS(TMMDSPComponent)

TMMDSPComponent::TMMDSPComponent(vcl::TComponent* owner) : TMMCustomDSPComponent(owner) {
  AddDSPComponent(this);
}

// Each setter broadcasts to partners that still publish their links, and SetFormat frees the held
// format block.
TMMDSPComponent::~TMMDSPComponent() {
  SetInput(nullptr);
  SetOutput(nullptr);
  SetFormat(nullptr);
  // Descendants are gone by now, so the broadcasts above cannot read their
  // published links, and partners that publish none keep theirs. Clear
  // whatever still names this component.
  if (dsp_components) {
    for (TMMDSPComponent* d : *dsp_components) {
      // Link setters are used directly, bypassing Stopped and format updates on the partner.
      if (d->input_ == this) d->SetInputLink(nullptr, std::string());
      if (d->output_ == this) d->SetOutputLink(nullptr, std::string());
    }
  }
  input_ = nullptr;
  output_ = nullptr;
  RemoveDSPComponent(this);
}

// Formats are not pushed while loading, so the held format is re-sent down the chain once loading
// ends.
void TMMDSPComponent::Loaded() {
  inherited::Loaded();
  SetFormat(GetFormat());
}

// While loading, reading or destroying, partners may be half built, so format propagation is held
// back.
bool TMMDSPComponent::FormatFrozen() const {
  const vcl::TComponentState state = ComponentState();
  return state.Contains(vcl::csLoading) || state.Contains(vcl::csReading) ||
         state.Contains(vcl::csDestroying);
}

// FreeNotification in the link setters makes a partner's destruction arrive here, and the link to
// it is dropped.
void TMMDSPComponent::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  inherited::Notification(component, operation);
  if (operation != vcl::opRemove || !component) return;
  if (input_ && component == static_cast<vcl::TComponent*>(input_)) SetInput(nullptr);
  if (output_ && component == static_cast<vcl::TComponent*>(output_)) SetOutput(nullptr);
}

// Prefer taking the format from upstream; with no input, push this component's own format down
// instead. Either way SetFormat carries it further along the outputs.
void TMMDSPComponent::UpdateFormat() {
  if (FormatFrozen()) return;
  if (input_)
    SetInputFormat(input_->GetFormat());
  else if (output_)
    output_->SetInputFormat(GetFormat());
}

void TMMDSPComponent::ConnectionChanged(vcl::TComponent* component, bool flag, const std::string& prop_name) {
  if (!component) return;
  // SetInput to X broadcasts (X, true, "Output"), so the old downstream partner of X drops its
  // input here.
  if (flag) {
    if (component == static_cast<vcl::TComponent*>(input_) && input_link_name_ == prop_name &&
        PublishedLink(component, prop_name) == this)
      SetInputLink(nullptr, std::string());
  } else {
    // SetOutput to Y broadcasts (Y, false, "Input"), so the old upstream partner of Y drops its
    // output here.
    if (component == static_cast<vcl::TComponent*>(output_) && output_link_name_ == prop_name &&
        PublishedLink(component, prop_name) == this)
      SetOutputLink(nullptr, std::string());
  }
}

// The old input forgets this component before this side is cleared. The new input's old downstream
// partner is unhooked before both sides are set.
void TMMDSPComponent::SetInput(TMMDSPComponent* value) {
  if (value == input_) return;
  if (value && !CanConnectInput(value)) return;
  Stopped();
  if (input_) {
    BroadcastConnectionChanged(this, false, "Input");
    SetInputLink(nullptr, std::string());
    SetInputFormat(nullptr);
  }
  if (value) {
    BroadcastConnectionChanged(value, true, "Output");
    SetInputLink(value, "Output");
    value->SetOutputLink(this, "Input");
    UpdateFormat();
  }
}

void TMMDSPComponent::SetOutput(TMMDSPComponent* value) {
  if (value == output_) return;
  if (value && !CanConnectOutput(value)) return;
  Stopped();
  // The old output gets a null format so it does not keep describing data it no longer receives.
  if (TMMDSPComponent* old = output_) {
    BroadcastConnectionChanged(this, true, "Output");
    old->SetInputFormat(nullptr);
    SetOutputLink(nullptr, std::string());
  }
  if (value) {
    BroadcastConnectionChanged(value, false, "Input");
    SetOutputLink(value, "Input");
    value->SetInputLink(this, "Output");
    UpdateFormat();
  }
}

// Each member down the output chain repeats the check. A member that is the candidate refuses, so
// linking A's output into its own downstream member is rejected and no loop can form.
bool TMMDSPComponent::CanConnectInput(vcl::TComponent* component) {
  auto* dsp = dynamic_cast<TMMDSPComponent*>(component);
  if (!dsp || dsp == this || !vcl::IsPublishedProp(component, "Output")) return false;
  if (!output_) return true;
  // The question walks down the chain and fails where it meets the candidate.
  return output_->CanConnectInput(component);
}

bool TMMDSPComponent::CanConnectOutput(vcl::TComponent* component) {
  auto* dsp = dynamic_cast<TMMDSPComponent*>(component);
  if (!dsp || dsp == this) return false;
  // A candidate without a published Input is still accepted if it declares itself connectable as
  // an input.
  if (!vcl::IsPublishedProp(component, "Input") && !dsp->ConnectableAsInput()) return false;
  if (!input_) return true;
  return input_->CanConnectOutput(component);
}

void TMMDSPComponent::SetInputLink(TMMDSPComponent* component, const std::string& link_name) {
  input_ = component;
  // The stored name is cut to kMaxLinkNameLength; ConnectionChanged compares against this stored
  // copy.
  input_link_name_ = link_name.substr(0, kMaxLinkNameLength);
  // Partners of another owner hear of each other's end through this.
  if (component) FreeNotification(component);
}

void TMMDSPComponent::SetOutputLink(TMMDSPComponent* component, const std::string& link_name) {
  output_ = component;
  output_link_name_ = link_name.substr(0, kMaxLinkNameLength);
  if (component) FreeNotification(component);
}

// A changed format stops a running component and replaces the owned copy. The push downstream runs
// even when the format is unchanged.
void TMMDSPComponent::SetFormat(const plat::WAVEFORMATEX* format) {
  if (format != format_) {
    if (started_) Stopped();
    GlobalFreeAndNil(format_);
    format_ = CopyWaveFormat(format);
  }
  if (!FormatFrozen() && output_) output_->SetInputFormat(GetFormat());
}

void TMMDSPComponent::SetInputFormat(const plat::WAVEFORMATEX* format) { SetFormat(format); }

// While open, the size fixed by Opened is reported instead of the requested one.
int32_t TMMDSPComponent::BufferSize() const { return opened_ ? effective_size_ : buffer_size_; }

// A new size takes effect only at the next Opened, where effective_size_ is recomputed.
void TMMDSPComponent::SetBufferSize(int32_t value) {
  if (value == buffer_size_) return;
  if (started_) Stopped();
  buffer_size_ = value;
}

void TMMDSPComponent::Opened() {
  if (opened_) return;
  effective_size_ = buffer_size_;
  // A block align of 0 is refused by the devices before they open; should
  // one get here anyway it counts as no format rather than a division by zero.
  if (format_ && format_->nBlockAlign > 0) {
    const int32_t align = format_->nBlockAlign;
    // Rounds down to whole blocks but never below one block: 1001 with align 4 gives 1000, 1000
    // with align 6 gives 996, and 2 with align 4 gives 4.
    effective_size_ = std::max(buffer_size_ / align * align, align);
  }
  opened_ = true;
  started_ = false;
  paused_ = false;
}

void TMMDSPComponent::Closed() { opened_ = false; }

void TMMDSPComponent::Started() {
  // Starting needs an open component; Stopped does nothing unless started.
  if (opened_ && !started_) started_ = true;
}

void TMMDSPComponent::Paused() { paused_ = true; }

void TMMDSPComponent::Restarted() { paused_ = false; }

void TMMDSPComponent::Stopped() {
  if (!started_) return;
  started_ = false;
  paused_ = false;
}

void TMMDSPComponent::Reset() {}

void TMMDSPComponent::Looped() {}

// Ready buffers go to this handler first, then down the chain.
void TMMDSPComponent::BufferReady(plat::WAVEHDR* lpwh) {
  if (OnBufferReady) OnBufferReady(this, lpwh);
  if (output_) output_->BufferReady(lpwh);
}

// Load requests go to this handler, then up toward the source; any handler may clear more_buffers.
void TMMDSPComponent::BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) {
  if (OnBufferLoad) OnBufferLoad(this, lpwh, more_buffers);
  if (input_) input_->BufferLoad(lpwh, more_buffers);
}

// ---- Device threads ----

namespace {

// Device threads are made and freed on the main thread while others search
// the list from their own, so it has a lock.
std::mutex dsp_threads_lock;
std::vector<TMMDSPThread*>* dsp_threads = nullptr;

}  // namespace

VCL_IMPLEMENT_CLASS(TMMDSPThread)

TMMDSPThread::TMMDSPThread(vcl::TComponent* owner) : TMMThreadEx(true), owner_(owner) {
  std::lock_guard lock(dsp_threads_lock);
  if (!dsp_threads) dsp_threads = new std::vector<TMMDSPThread*>;
  dsp_threads->push_back(this);
}

TMMDSPThread::~TMMDSPThread() {
  std::lock_guard lock(dsp_threads_lock);
  if (!dsp_threads) return;
  std::erase(*dsp_threads, this);
  if (dsp_threads->empty()) {
    delete dsp_threads;
    dsp_threads = nullptr;
  }
}

int DSPThreadCount() {
  std::lock_guard lock(dsp_threads_lock);
  return dsp_threads ? static_cast<int>(dsp_threads->size()) : 0;
}

// The search holds the lock, but the lock is released before Synchronize, so the main thread can
// still create and free threads meanwhile. Callers on the main thread or on an unregistered thread
// run the method directly.
void DSPSynchronize(const vcl::TThreadMethod& method) {
  TMMDSPThread* caller = nullptr;
  if (!plat::IsMainThread()) {
    const plat::DWORD id = plat::GetCurrentThreadId();
    std::lock_guard lock(dsp_threads_lock);
    if (dsp_threads) {
      for (TMMDSPThread* t : *dsp_threads) {
        if (t->ThreadID() == id) {
          caller = t;
          break;
        }
      }
    }
  }
  // The caller's own thread object cannot go while it runs this.
  if (caller)
    caller->Synchronize(method);
  else
    method();
}

// ---- TMMCustomSoundComponent ----

VCL_IMPLEMENT_CLASS(TMMCustomSoundComponent)
VCL_IMPLEMENT_CLASS(TMMCustomWaveOutComponent)

TMMDSPComponent* TMMCustomSoundComponent::WalkUp(bool& met_device) {
  // Climbs Input links to the top of the passive stretch. Meeting another device upstream makes
  // this component a slave, and the walk then starts at this component itself.
  met_device = false;
  TMMDSPComponent* current = this;
  for (size_t steps = WalkLimit(); current->Input() && steps > 0; --steps) {
    current = current->Input();
    if (current == this) break;
    if (IsSoundComponent(current)) {
      met_device = true;
      return this;
    }
  }
  return current;
}

// For chain Src, Flt, this, Mix, Dev2, Out, WalkUp returns Src. Src, Flt, Mix and Dev2 are
// notified, Dev2 being the last. When handing sizes, each gets this device's size before Opened,
// which is still buffer_size_ because this component is not open yet.
void TMMCustomSoundComponent::WalkDown(TNotify notify, bool hand_buffer_size) {
  bool met_device = false;
  TMMDSPComponent* member = WalkUp(met_device);
  if (hand_buffer_size) slave_ = met_device;
  const int32_t buffer_size = BufferSize();
  for (size_t steps = WalkLimit(); member && steps > 0; --steps) {
    if (member != this) {
      const bool next_device = IsSoundComponent(member);
      if (hand_buffer_size) member->SetBufferSize(buffer_size);
      (member->*notify)();
      if (next_device) break;
    }
    member = member->Output();
  }
}

// Using the same chain, Dev2 is notified first and then Src, Flt and Mix; the walk stops at Dev2.
void TMMCustomSoundComponent::WalkDownDeviceFirst(TNotify notify) {
  // The next device below stops (or closes) before the passive members.
  TMMDSPComponent* member = Output();
  for (size_t steps = WalkLimit(); member && steps > 0; --steps) {
    if (member == this) break;
    if (IsSoundComponent(member)) {
      (member->*notify)();
      break;
    }
    member = member->Output();
  }
  bool met_device = false;
  member = WalkUp(met_device);
  for (size_t steps = WalkLimit(); member && steps > 0; --steps) {
    if (member != this) {
      if (IsSoundComponent(member)) break;
      (member->*notify)();
    }
    member = member->Output();
  }
}

void TMMCustomSoundComponent::Opened() {
  // slave_ is reset here, then WalkDown sets it from WalkUp; chain members open before this
  // component itself.
  slave_ = false;
  WalkDown(&TMMDSPComponent::Opened, true);
  TMMDSPComponent::Opened();
}

void TMMCustomSoundComponent::Started() {
  WalkDown(&TMMDSPComponent::Started, false);
  TMMDSPComponent::Started();
}

void TMMCustomSoundComponent::Paused() {
  WalkDown(&TMMDSPComponent::Paused, false);
  TMMDSPComponent::Paused();
}

void TMMCustomSoundComponent::Restarted() {
  WalkDown(&TMMDSPComponent::Restarted, false);
  TMMDSPComponent::Restarted();
}

void TMMCustomSoundComponent::Reset() {
  WalkDown(&TMMDSPComponent::Reset, false);
  TMMDSPComponent::Reset();
}

void TMMCustomSoundComponent::Looped() {
  WalkDown(&TMMDSPComponent::Looped, false);
  TMMDSPComponent::Looped();
}

void TMMCustomSoundComponent::Stopped() {
  WalkDownDeviceFirst(&TMMDSPComponent::Stopped);
  TMMDSPComponent::Stopped();
}

void TMMCustomSoundComponent::Closed() {
  WalkDownDeviceFirst(&TMMDSPComponent::Closed);
  TMMDSPComponent::Closed();
}

}  // namespace engine
