#include "platform/backend/PulseAudio.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/kernel/Environment.h"

namespace plat::backend {

namespace {

constexpr int kConnectWaitMs = 2000;
// What an open (from the window, as a rule) waits for the server: a stream
// it has not answered by then is handed over still connecting, and sound
// flows once it answers. A connection still being made is waited for as a
// scan waits: a busy machine can take long to make one, and a connection
// already made (a stopped server among them) is not waited for at all.
constexpr int kOpenWaitMs = 50;
constexpr pa_usec_t kRetryUs = 1000000;
// What playback keeps in the server's queue for the stream, as desktop
// players keep enough there that a busy machine holding up the program's
// threads does not run it dry.
constexpr int kPlaybackAheadMs = 250;

// The time `us` from now, as the main loop's timers take it.
timeval After(pa_usec_t us) {
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, us);
  return when;
}

std::string ServerError(pa_context* context) {
  const int error = context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED;
  return pa_strerror(error);
}

// Why the server refused a stream it never made ready, in plain words.
std::string Refusal(int error) {
  if (error == PA_ERR_NOENTITY) return "the sound server does not have it now";
  if (error == PA_ERR_TIMEOUT) return "the sound server did not answer";
  return pa_strerror(error);
}

}  // namespace

// One stream of the server. Its callbacks run on the main loop's thread.
class PulseStream : public AudioStream {
 public:
  PulseStream(PulseAudio& owner, bool capture, AudioCallback callback, void* context, size_t block)
      : owner_(owner), capture_(capture), callback_(callback), context_(context), block_(block) {}

  ~PulseStream() override {
    pa_threaded_mainloop_lock(owner_.loop_);
    Detach();
    pa_threaded_mainloop_unlock(owner_.loop_);
  }

  // Lock held. Connects to the device; false with `why` (and `gone` for a
  // device the server does not have) when the server refuses.
  bool Connect(const std::string& id, const AudioFormat& format, std::string* why, bool* gone) {
    pa_sample_spec spec{};
    spec.format = format.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    // Unsigned 8-bit sound is silent at its middle.
    silence_.fill(format.bits == 8 ? 0x80 : 0x00);
    spec.rate = static_cast<uint32_t>(format.rate);
    spec.channels = static_cast<uint8_t>(format.channels);
    // About 20 ms a period, as the device layer's buffers expect.
    size_t frames = 256;
    while (frames < 4096 && frames < static_cast<size_t>(format.rate) / 50) frames *= 2;
    period_bytes_ = frames * block_;
    stream_ = pa_stream_new(owner_.context_, capture_ ? "Capture" : "Playback", &spec, nullptr);
    if (!stream_) {
      *why = ServerError(owner_.context_);
      return false;
    }
    pa_stream_set_state_callback(stream_, &PulseStream::OnState, this);
    pa_buffer_attr attr{};
    const auto bytes = static_cast<uint32_t>(period_bytes_);
    // The server keeps at most half a second for a reader held up; the rest
    // is dropped at its end, oldest first, and the picture stays on time.
    attr.maxlength = static_cast<uint32_t>(format.rate / 2 * static_cast<int>(block_));
    // Capture asks for fragments of a period, the device layer's buffer: the
    // source runs no faster for this stream than its buffers fill. (A reader
    // beside it asking for less still makes the server hand over smaller
    // pieces; all that is there is taken at each.)
    attr.fragsize = capture_ ? bytes : static_cast<uint32_t>(-1);
    // Playback: the server asks for each period it has played, and starts
    // playing once two periods are there. The latency asked for is the
    // whole of it, device and queue, as desktop players ask, so a device
    // never runs further ahead than the program asked; the server gives
    // the device half of what is past two periods and keeps the rest, the
    // quarter second, in the stream's queue.
    const auto ahead =
        std::max(static_cast<uint32_t>(format.rate * kPlaybackAheadMs / 1000) * static_cast<uint32_t>(block_),
                 2 * bytes);
    const uint32_t latency = 2 * (ahead - bytes);
    attr.tlength = capture_ ? static_cast<uint32_t>(-1) : latency;
    attr.prebuf = capture_ ? static_cast<uint32_t>(-1) : 2 * bytes;
    attr.minreq = capture_ ? static_cast<uint32_t>(-1) : bytes;
    if (!capture_) attr.maxlength = std::max(attr.maxlength, 2 * latency);
    // A device chosen by name stays that device: when it goes the stream ends
    // rather than moving to another. The default's stream is named no device,
    // so the server moves it wherever the desktop's default goes. Capture
    // sets the source's latency to its fragments, playback the device's to
    // its share of the quarter second.
    const char* device = id.empty() ? nullptr : id.c_str();
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                      (device ? PA_STREAM_DONT_MOVE : PA_STREAM_NOFLAGS));
    int result;
    if (capture_) {
      pa_stream_set_read_callback(stream_, &PulseStream::OnRead, this);
      result = pa_stream_connect_record(stream_, device, &attr, flags);
    } else {
      pa_stream_set_write_callback(stream_, &PulseStream::OnWrite, this);
      result = pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr);
      // Half a period: the device layer refills its ring after each write.
      top_up_us_ = static_cast<pa_usec_t>(frames) * 500000 / static_cast<pa_usec_t>(format.rate);
      pa_mainloop_api* api = pa_threaded_mainloop_get_api(owner_.loop_);
      const timeval when = After(top_up_us_);
      top_up_ = api->time_new(api, &when, &PulseStream::OnTopUp, this);
    }
    if (result < 0) {
      *why = ServerError(owner_.context_);
      Detach();
      return false;
    }
    const bool settled = owner_.WaitLocked(
        [&] {
          const pa_stream_state_t state = pa_stream_get_state(stream_);
          return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        },
        kOpenWaitMs);
    // Not answered yet (a server stopped, or slow): the stream connects on the
    // loop's thread; a refusal then ends it as a device lost.
    if (!settled || pa_stream_get_state(stream_) == PA_STREAM_READY) return true;
    const int error = pa_context_errno(owner_.context_);
    *gone = error == PA_ERR_NOENTITY || !owner_.Ready();
    *why = Refusal(error);
    Detach();
    return false;
  }

  size_t PeriodBytes() const override { return period_bytes_; }

  // Both are done on the loop's thread at its next write or top-up, a
  // period at most from now.
  void Discard() override { discard_.store(true); }
  void Hold(bool held) override { held_.store(held); }

  bool Lost(std::string* why) const override {
    if (!lost_.load(std::memory_order_acquire)) return false;
    if (why) *why = why_;
    return true;
  }

 private:
  void Detach() {
    if (top_up_) {
      pa_threaded_mainloop_get_api(owner_.loop_)->time_free(top_up_);
      top_up_ = nullptr;
    }
    if (!stream_) return;
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
      // Unanswered, it cannot be disconnected yet: the connection keeps it,
      // and it is let go once the server makes it.
      pa_stream_set_state_callback(stream_, &PulseStream::OnAbandoned, nullptr);
    } else {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
    }
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  // A stream let go before the server answered: disconnected once made.
  static void OnAbandoned(pa_stream* stream, void*) {
    if (pa_stream_get_state(stream) == PA_STREAM_READY) pa_stream_disconnect(stream);
  }

  static void OnState(pa_stream* stream, void* context) {
    auto* self = static_cast<PulseStream*>(context);
    self->owner_.Wake();
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) self->made_ = true;
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED) return;
    if (self->lost_.load()) return;
    self->why_ = !self->owner_.Ready() ? "the sound server stopped answering"
                 : self->made_         ? "the sound server removed it"
                                       : Refusal(pa_context_errno(self->owner_.context_));
    self->lost_.store(true, std::memory_order_release);
    self->callback_(self->context_, nullptr, 0);
  }

  // Everything readable is taken each time, whatever the server's fragments.
  static void OnRead(pa_stream* stream, size_t, void* context) {
    auto* self = static_cast<PulseStream*>(context);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0) return;
      if (bytes == 0) break;  // nothing after all
      if (data) {
        // The callback only reads capture data.
        self->callback_(self->context_, static_cast<uint8_t*>(const_cast<void*>(data)), bytes);
      } else {
        // A hole: the server lost that audio; silence keeps the timing.
        for (size_t done = 0; done < bytes;) {
          const size_t n = std::min(bytes - done, self->silence_.size() / self->block_ * self->block_);
          self->callback_(self->context_, self->silence_.data(), n);
          done += n;
        }
      }
      pa_stream_drop(stream);
    }
  }

  // Playback: the server gets what the device layer has, as it asks and
  // between its asks; it plays silence only when it would run dry.
  static void OnWrite(pa_stream* stream, size_t, void* context) {
    auto* self = static_cast<PulseStream*>(context);
    // What the server holds from before a reset goes before anything after
    // it; a pause holds it there rather than letting it play out.
    if (self->discard_.exchange(false))
      if (pa_operation* flush = pa_stream_flush(stream, nullptr, nullptr)) pa_operation_unref(flush);
    if (const bool held = self->held_.load(); held != self->corked_) {
      self->corked_ = held;
      if (pa_operation* cork = pa_stream_cork(stream, held, nullptr, nullptr)) pa_operation_unref(cork);
    }
    for (size_t room = pa_stream_writable_size(stream);
         room >= self->block_ && room != static_cast<size_t>(-1); room = pa_stream_writable_size(stream)) {
      size_t n = std::min(room, self->period_bytes_) / self->block_ * self->block_;
      void* data = nullptr;
      if (pa_stream_begin_write(stream, &data, &n) < 0 || !data) return;
      n = std::min(n, self->period_bytes_) / self->block_ * self->block_;
      const size_t given = n == 0 ? 0 : self->callback_(self->context_, static_cast<uint8_t*>(data), n);
      if (given == 0) {
        pa_stream_cancel_write(stream);
        return;
      }
      if (pa_stream_write(stream, data, given, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    }
  }

  // Between the server's asks, what the device layer made since is passed on.
  static void OnTopUp(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* context) {
    auto* self = static_cast<PulseStream*>(context);
    if (self->stream_ && pa_stream_get_state(self->stream_) == PA_STREAM_READY)
      OnWrite(self->stream_, 0, self);
    const timeval when = After(self->top_up_us_);
    api->time_restart(event, &when);
  }

  PulseAudio& owner_;
  const bool capture_;
  const AudioCallback callback_;
  void* const context_;
  const size_t block_;
  size_t period_bytes_ = 0;
  std::array<uint8_t, 4096> silence_{};
  pa_stream* stream_ = nullptr;
  pa_time_event* top_up_ = nullptr;
  pa_usec_t top_up_us_ = 0;
  std::string why_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> discard_{false};
  std::atomic<bool> held_{false};
  bool corked_ = false;  // loop's thread
  bool made_ = false;    // the server made the stream ready; loop's thread
};

PulseAudio::PulseAudio() = default;

PulseAudio::~PulseAudio() {
  if (!loop_) return;
  pa_threaded_mainloop_stop(loop_);
  if (retry_) pa_threaded_mainloop_get_api(loop_)->time_free(retry_);
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_free(loop_);
}

void PulseAudio::StartLoop() {
  std::lock_guard lock(start_mutex_);
  if (loop_) return;
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (!loop) return;
  pa_threaded_mainloop_set_name(loop, "sound server");
  if (pa_threaded_mainloop_start(loop) < 0) {
    pa_threaded_mainloop_free(loop);
    return;
  }
  loop_ = loop;
}

template <class Done>
bool PulseAudio::WaitLocked(Done done, int ms) {
  // Every change of the connection, a stream or the lists wakes the loop's
  // waiters; a timer of the loop's own ends the wait at the bound.
  struct Bound {
    PulseAudio* self;
    bool passed = false;
  } bound{this};
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  const timeval when = After(static_cast<pa_usec_t>(ms) * 1000);
  pa_time_event* timer = api->time_new(
      api, &when,
      [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        auto* bound = static_cast<Bound*>(data);
        bound->passed = true;
        bound->self->Wake();
      },
      &bound);
  while (!done() && !bound.passed) pa_threaded_mainloop_wait(loop_);
  api->time_free(timer);
  return done();
}

void PulseAudio::Wake() { pa_threaded_mainloop_signal(loop_, 0); }

bool PulseAudio::Ready() const { return ready_; }

void PulseAudio::Connect() {
  if (context_) return;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Quellix");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "quellix");
  // The client library reads the server's address, its cookie and its
  // settings from the environment as it makes and connects the context,
  // here often on the loop's thread.
  std::unique_lock environment(EnvironmentMutex());
  context_ = pa_context_new_with_proplist(api, "Quellix", props);
  pa_proplist_free(props);
  if (!context_) {
    error_ = "the sound server's client library could not start";
    ScheduleRetry();
    return;
  }
  pa_context_set_state_callback(context_, &PulseAudio::OnContextState, this);
  // Never start a server of our own: the desktop's is the one to follow.
  const int connected = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  environment.unlock();
  if (connected < 0) {
    error_ = ServerError(context_);
    Disconnect();
    ScheduleRetry();
  }
}

void PulseAudio::Disconnect() {
  if (!context_) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseAudio::ScheduleRetry() {
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  const timeval when = After(kRetryUs);
  if (retry_)
    api->time_restart(retry_, &when);
  else
    retry_ = api->time_new(api, &when, &PulseAudio::OnRetry, this);
}

void PulseAudio::OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* context) {
  auto* self = static_cast<PulseAudio*>(context);
  api->time_free(event);
  self->retry_ = nullptr;
  // A caller may have connected again meanwhile.
  if (self->context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(self->context_))) return;
  self->Disconnect();
  self->Connect();
}

void PulseAudio::OnContextState(pa_context* context, void* data) {
  auto* self = static_cast<PulseAudio*>(data);
  self->Wake();
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      self->ready_ = true;
      self->ever_ready_ = true;
      self->error_.clear();
      pa_context_set_subscribe_callback(
          context,
          [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
            auto* self = static_cast<PulseAudio*>(data);
            const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
            // A device's volume or state changes often; only its coming and
            // going, and the server's defaults, change the list.
            if (facility == PA_SUBSCRIPTION_EVENT_SERVER || kind != PA_SUBSCRIPTION_EVENT_CHANGE)
              self->Refresh();
          },
          self);
      const auto mask = static_cast<pa_subscription_mask_t>(
          PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
      if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(op);
      self->Refresh();
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED: {
      const bool was_ready = self->ready_;
      self->ready_ = false;
      // The questions of a lost connection are never answered.
      self->refreshing_ = false;
      self->refresh_again_ = false;
      self->error_ = ServerError(context);
      if (was_ready) {
        self->lists_ = Lists{};
        self->Changed();
      }
      // The context is let go on the retry, outside its own callback.
      self->ScheduleRetry();
      break;
    }
    default:
      break;
  }
}

void PulseAudio::Refresh() {
  if (!ready_) return;
  if (refreshing_) {
    refresh_again_ = true;
    return;
  }
  refreshing_ = true;
  refresh_again_ = false;
  ++refreshes_;
  next_ = Lists{};
  pending_ = 3;
  pa_operation* ops[3] = {
      pa_context_get_server_info(
          context_,
          [](pa_context*, const pa_server_info* info, void* data) {
            auto* self = static_cast<PulseAudio*>(data);
            if (info) {
              self->next_.default_source = info->default_source_name ? info->default_source_name : "";
              self->next_.default_sink = info->default_sink_name ? info->default_sink_name : "";
            }
            self->Answered();
          },
          this),
      pa_context_get_source_info_list(context_, &PulseAudio::OnDevice<pa_source_info, &Lists::sources>, this),
      pa_context_get_sink_info_list(context_, &PulseAudio::OnDevice<pa_sink_info, &Lists::sinks>, this),
  };
  for (pa_operation* op : ops) {
    if (op)
      pa_operation_unref(op);
    else
      Answered();
  }
}

template <class Info, std::vector<PulseAudio::Device> PulseAudio::Lists::*list>
void PulseAudio::OnDevice(pa_context*, const Info* info, int last, void* data) {
  auto* self = static_cast<PulseAudio*>(data);
  if (last) {
    self->Answered();
    return;
  }
  (self->next_.*list)
      .push_back(
          {info->name, info->description ? info->description : info->name, info->sample_spec.channels});
}

void PulseAudio::Answered() {
  if (--pending_ == 0) RefreshDone();
}

void PulseAudio::RefreshDone() {
  refreshing_ = false;
  refreshed_ = refreshes_;
  Wake();
  const bool changed = !lists_ready_ || !(next_ == lists_) || unanswered_;
  unanswered_ = false;
  lists_ = std::move(next_);
  lists_ready_ = true;
  if (changed) Changed();
  if (refresh_again_) Refresh();
}

void PulseAudio::Changed() {
  if (AudioChangeListener listener = listener_.load()) listener();
}

void PulseAudio::Listen(AudioChangeListener listener) { listener_.store(listener); }

bool PulseAudio::Connected() {
  StartLoop();
  if (!loop_) return false;
  pa_threaded_mainloop_lock(loop_);
  ConnectLocked();
  WaitLocked([&] { return ready_ || Refused(); }, kConnectWaitMs);
  const bool ready = ready_;
  pa_threaded_mainloop_unlock(loop_);
  return ready;
}

void PulseAudio::ConnectLocked() {
  // A server lost is tried again now rather than at the next retry.
  if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) Disconnect();
  if (!context_) Connect();
}

bool PulseAudio::Refused() const { return !context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }

AudioDeviceList PulseAudio::Scan() {
  AudioDeviceList list;
  StartLoop();
  if (!loop_) {
    list.absent = "No sound server answered: its client library could not start.";
    return list;
  }
  pa_threaded_mainloop_lock(loop_);
  ConnectLocked();
  // The lists are asked for afresh, so a server that stopped answering is
  // found out; one connecting now sends them once it is ready.
  const uint64_t wanted = refreshes_ + 1;
  Refresh();
  const bool answered =
      WaitLocked([&] { return (ready_ && refreshed_ >= wanted) || Refused(); }, kConnectWaitMs) && ready_;
  Lists lists;
  if (answered) {
    lists = lists_;
  } else if (!Refused()) {
    // Connected, or connecting, but silent: the lists stay as it last gave
    // them, and its next answer is told as a change.
    unanswered_ = true;
    lists = lists_;
    list.absent = "The sound server does not answer.";
  } else {
    list.absent = "No sound server answered: " + (error_.empty() ? std::string("no answer") : error_) + ".";
  }
  pa_threaded_mainloop_unlock(loop_);
  for (const bool capture : {true, false}) {
    const auto& devices = capture ? lists.sources : lists.sinks;
    const std::string& preferred = capture ? lists.default_source : lists.default_sink;
    auto& out = capture ? list.capture : list.playback;
    for (const Device& device : devices) {
      if (device.name == preferred) (capture ? list.default_capture : list.default_playback) = out.size();
      out.push_back({device.description, device.name, std::max(1, device.channels)});
    }
  }
  return list;
}

std::unique_ptr<AudioStream> PulseAudio::Open(const std::string& id, bool capture, const AudioFormat& format,
                                              AudioCallback callback, void* context, std::string* why,
                                              bool* gone) {
  *gone = false;
  if (!Connected()) {
    *gone = true;
    *why = "no sound server answers";
    return nullptr;
  }
  const size_t block = static_cast<size_t>(format.channels) * static_cast<size_t>(format.bits / 8);
  auto stream = std::make_unique<PulseStream>(*this, capture, callback, context, std::max<size_t>(block, 1));
  pa_threaded_mainloop_lock(loop_);
  const bool open = ready_ && stream->Connect(id, format, why, gone);
  if (!ready_ && why->empty()) {
    *gone = true;
    *why = "no sound server answers";
  }
  pa_threaded_mainloop_unlock(loop_);
  if (!open) return nullptr;
  return stream;
}

}  // namespace plat::backend
