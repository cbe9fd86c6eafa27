// Sanitizer defaults built into every program of a sanitizer build, so that
// the tool behaves the same however it is started (tests, CI, fuzzing).
//
// HDF4 asks malloc for absurd sizes on some damaged files and copes with the
// null it gets, as it does from the real allocator; it keeps a few blocks
// when SDstart fails, as HDF5 (linked in) keeps blocks of its free lists
// when it gives up on a damaged file; and a sanitizer's report ends a run with status 86,
// which no run of the tool has of its own.
extern "C" {

const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=1:exitcode=86";
}

const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:exitcode=86";
}

const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

const char *__lsan_default_suppressions()
{
    // HDF4's libraries under the names of each kind of build; HDF5's
    // allocators, in the program.
    return "leak:libmfhdf.so\nleak:libdf.so\nleak:libhdf.so\nleak:libmfhdfalt.so\nleak:libdfalt.so\n"
           "leak:H5FL_\nleak:H5MM_\n";
}

} // extern "C"
