// A program for the leak-suppression test: it runs SDL's audio device (the
// dummy driver) with a callback that, when asked, loses 4000 bytes of ours on
// SDL's audio thread, and ends; or ("font-leak") has FreeType read a font
// through a stream of ours whose read loses 3000 bytes under FreeType's
// frames. Run under LeakSanitizer with the tests' suppressions file, the loss
// must be reported all the same.
#include <SDL2/SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<int> calls{0};
bool leak = false;
bool font_read = false;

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

__attribute__((noinline)) void LeakInFontRead() {
  auto* lost = new char[3000];
  std::memset(lost, 1, 3000);
  lost = nullptr;
}

// A font of zeros, which no driver takes; the first read loses ours.
unsigned long ReadFont(FT_Stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  if (!font_read) {
    font_read = true;
    LeakInFontRead();
  }
  if (count == 0) return offset <= 64 ? 0 : 1;  // a seek: 0 when it lands inside
  const unsigned long n = offset >= 64 ? 0 : std::min(count, 64 - offset);
  std::memset(buffer, 0, n);
  return n;
}

int OpenFontThroughOurStream() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 2;
  FT_StreamRec stream{};
  stream.size = 64;
  stream.read = ReadFont;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &stream;
  FT_Face face = nullptr;
  const FT_Error error = FT_Open_Face(library, &args, 0, &face);
  if (error == 0) FT_Done_Face(face);
  FT_Done_FreeType(library);
  std::fprintf(stderr, "font read %s, %s\n", font_read ? "ours" : "nothing",
               error == 0 ? "opened" : "refused");
  return font_read ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "font-leak") == 0) return OpenFontThroughOurStream();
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
