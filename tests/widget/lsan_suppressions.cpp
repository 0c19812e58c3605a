// Fontconfig keeps the patterns of the fonts Pango loaded in caches it never frees; the leak
// checker reports them on exit. Leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
