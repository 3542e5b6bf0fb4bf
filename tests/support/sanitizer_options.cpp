// Sanitizer options built into every test executable and fuzz replay, so
// that a test behaves alike under CTest and when run by hand.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libQt6Core.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Widgets.so\n"
           "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libicuuc.so\n";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// The leak check's scan of dynamic thread-local storage reads a stale entry
// that an unloaded Qt plugin leaves in the main thread's table with this C
// library, and the scan then crashes at exit after every test has passed.
// Without the interception the dynamic blocks are not scanned: objects held
// only there would be reported, never hidden.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
