// Linked into executables of sanitizer builds only. Mesa unloads its driver when
// the last display closes; LeakSanitizer then cannot name the module a leak came
// from, so third-party leaks could not be told from ours or suppressed. Keeping
// every library loaded for the life of the process keeps them attributable.
extern "C" int dlclose(void*)
{
    return 0;
}
