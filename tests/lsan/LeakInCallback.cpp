// A program for the leak-suppression test: it runs SDL's audio device (the
// dummy driver) with a callback that, when asked, loses 4000 bytes of ours on
// SDL's audio thread, and ends. Run under LeakSanitizer with the tests'
// suppressions file, the loss must be reported all the same.
#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int> calls{0};
bool leak = false;

// Kept out of line so that the report names it.
__attribute__((noinline)) void LeakInAudioCallback() {
  auto* lost = new char[4000];
  std::memset(lost, 1, 4000);
  // The only pointer goes; nothing can free it now.
  lost = nullptr;
}

void AudioCallback(void*, Uint8* stream, int length) {
  std::memset(stream, 0, static_cast<size_t>(length));
  if (leak && calls.load() == 0) LeakInAudioCallback();
  ++calls;
}

}  // namespace

int main(int argc, char** argv) {
  leak = argc > 1 && std::strcmp(argv[1], "leak") == 0;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "no audio: %s\n", SDL_GetError());
    return 2;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    std::fprintf(stderr, "no audio device: %s\n", SDL_GetError());
    SDL_Quit();
    return 2;
  }
  SDL_PauseAudioDevice(device, 0);
  // The dummy driver calls back every few milliseconds; a few calls are enough.
  for (int i = 0; i < 2000 && calls.load() < 3; ++i) SDL_Delay(5);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  std::fprintf(stderr, "callbacks %d\n", calls.load());
  return calls.load() >= 3 ? 0 : 3;
}
