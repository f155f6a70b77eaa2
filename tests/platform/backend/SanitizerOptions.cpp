// The backend's tests make SDL windows with titles beyond Latin-1, which
// libX11 converts for the window manager and keeps a piece of (see
// tests/lsan.supp). libX11 has no frame pointers, so only the slower unwinder
// reaches the function the suppression names; this program allocates little.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
