# The backends: SDL2 for windows, input and the sound card on the desktop.
pkg_check_modules(SDL2B REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(platform_backend PUBLIC PkgConfig::SDL2B)
# The X side of SDL's windows: the hints a window manager reads, our own
# handling of X errors, the windows' shapes and presenting through the X
# server's shared memory (MIT-SHM).
pkg_check_modules(X11B REQUIRED IMPORTED_TARGET x11 xext)
target_link_libraries(platform_backend PRIVATE PkgConfig::X11B)
# The desktop's sound server through its own client library.
pkg_check_modules(PULSEB REQUIRED IMPORTED_TARGET libpulse)
target_link_libraries(platform_backend PRIVATE PkgConfig::PULSEB)
