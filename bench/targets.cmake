# quellix_bench(<file name without .cpp> DEPS <libraries>): target bench_<name>.

# fft: RealFFT beside the single-precision builds of FFTW and KissFFT. A peer
# whose package is missing is left out of the run, not the build.
quellix_bench(fft DEPS engine)
pkg_check_modules(QUELLIX_FFTW3F QUIET IMPORTED_TARGET fftw3f)
if(QUELLIX_FFTW3F_FOUND)
  target_link_libraries(bench_fft PRIVATE PkgConfig::QUELLIX_FFTW3F)
  target_compile_definitions(bench_fft PRIVATE QUELLIX_BENCH_FFTW=1)
endif()
pkg_check_modules(QUELLIX_KISSFFT QUIET IMPORTED_TARGET kissfft-float)
if(QUELLIX_KISSFFT_FOUND)
  target_link_libraries(bench_fft PRIVATE PkgConfig::QUELLIX_KISSFFT)
  target_compile_definitions(bench_fft PRIVATE QUELLIX_BENCH_KISSFFT=1)
endif()

# analysis_chain: generator pulled through a peak detector, per buffer.
quellix_bench(analysis_chain DEPS engine)

# displays: the connector's copy and pacing, and each display's refresh pass,
# as CPU time per second of audio.
quellix_bench(displays DEPS displays)

# display_chain: the main window's display set fed by three connectors,
# driven as fast as it goes; ends with cpu_ms_per_audio_second=<value>.
quellix_bench(display_chain DEPS displays)

# codecs: MP3 encoding through the encoder sink and decoding through the
# decoder object, as multiples of real time for 44.1 kHz stereo; a one-hour
# MP3 opened by the player source and its frames counted, failing over 10 ms
# and 0.15 s; ends with mpeg_hour_open_ms=<value> and mpeg_hour_count_s=<value>.
# The modules are loaded from the program folder of the build.
quellix_bench(codecs DEPS files)
target_compile_definitions(bench_codecs PRIVATE QUELLIX_BIN_DIR="${QUELLIX_BIN_DIR}")
if(TARGET lame_enc)
  add_dependencies(bench_codecs lame_enc)
endif()
if(TARGET mmmpeg32)
  add_dependencies(bench_codecs mmmpeg32)
  target_link_libraries(bench_codecs PRIVATE mp3lame)
endif()

# The whole program's cost as a user runs it is measured on the running
# binary by the script bench/program, not here.

# latency: a tone on the loopback input until the main window's first
# presented picture that shows it, on the real clock, per delivery mode of the
# input, quiet and under bench/load's busy loops; ends with per-mode lines and
# latency_ms_median=<value> and latency_ms_p95=<value> (with _loaded beside).
# Then through a private PulseAudio and a private PipeWire it starts with the
# tests' sound-server helper, compiled in here (the tests' library of helpers
# links GoogleTest and is not built without the tests); ends with
# latency_ms_median_<server>_<silence|signal>=<value> and the p95 beside.
quellix_bench(latency DEPS quellix_app)
target_compile_definitions(bench_latency PRIVATE QUELLIX_BENCH_LOAD="${CMAKE_CURRENT_SOURCE_DIR}/load")
target_sources(bench_latency PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/SoundServer.cpp)
target_include_directories(bench_latency PRIVATE ${CMAKE_SOURCE_DIR}/tests)
# The benchmark's own player into a server's sink.
pkg_check_modules(PULSE_BENCH REQUIRED IMPORTED_TARGET libpulse)
target_link_libraries(bench_latency PRIVATE PkgConfig::PULSE_BENCH)

# scan: a one-hour wave file scanned by the main window into a result slot;
# ends with scan_speed_x_realtime=<value> and scan_state_mb=<value>.
quellix_bench(scan DEPS quellix_app)

# These start the main window with the program's own default project, which
# the program's build puts beside it, and its MPEG decoder module from there.
foreach(bench latency scan)
  target_compile_definitions(bench_${bench} PRIVATE QUELLIX_BIN_DIR="${QUELLIX_BIN_DIR}")
  add_dependencies(bench_${bench} quellix)
  if(TARGET mmmpeg32)
    add_dependencies(bench_${bench} mmmpeg32)
  endif()
endforeach()

# settings_files: a project file of 123,000 to 2,000,000 keys read through the
# INI reader; past the INI files' limit it is refused at its size.
quellix_bench(settings_files DEPS platform_vcl)

# settings_store: the close's batch of values saved into a store of the
# largest size the reader takes.
quellix_bench(settings_store DEPS platform_registry)

# soundserver: the device layer's streams on a private PulseAudio and a
# private PipeWire beside other clients: capture's share of a core alone and
# beside a neighbour recording in 2 ms fragments, and a tone played by the
# program beside paplay's, quiet and under bench/load, with their breaks;
# and the main window's peak frequency read-out over minutes of a changing
# tone under pink noise.
quellix_bench(soundserver DEPS quellix_app)
target_compile_definitions(bench_soundserver PRIVATE QUELLIX_BENCH_LOAD="${CMAKE_CURRENT_SOURCE_DIR}/load")
target_sources(bench_soundserver PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/SoundServer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ThreadUse.cpp ${CMAKE_SOURCE_DIR}/tests/support/ClientProgram.cpp)
target_include_directories(bench_soundserver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(bench_soundserver PRIVATE QUELLIX_BIN_DIR="${QUELLIX_BIN_DIR}")
add_dependencies(bench_soundserver quellix)
if(TARGET mmmpeg32)
  add_dependencies(bench_soundserver mmmpeg32)
endif()
