// Confinement: once the output is open, a run needs nothing but to read its
// input and to write the streams it already holds. A granule that takes over
// the library inside SDstart then gains nothing beyond the run's own output.
#ifndef HDFMDX_CONFINEMENT_H
#define HDFMDX_CONFINEMENT_H

// For the rest of the process: no file opened for writing, created, removed,
// renamed, linked or truncated; no file read but input_path (the file it
// names now, not whatever the path names later); nothing executed; no TCP
// bind or connect; no socket created; no signal to a process outside. On
// Linux it uses Landlock and seccomp where the kernel has them and goes on
// without either where it has not, silently; elsewhere it does nothing.
void confine_to_input(const char *input_path);

// The same, reading any of count paths: for a run that reads several files.
void confine_to_inputs(const char *const *input_paths, int count);

// A sanitizer reads /proc and the loaded objects, and may run a symbolizer,
// to report a fault; builds that carry one leave reading and running open,
// so that a fault inside the library is still reported with its frames.
#if defined(__SANITIZE_ADDRESS__)
#define HDFMDX_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HDFMDX_SANITIZER_BUILD 1
#endif
#endif
#ifndef HDFMDX_SANITIZER_BUILD
#define HDFMDX_SANITIZER_BUILD 0
#endif
constexpr bool confinement_leaves_reading_open = HDFMDX_SANITIZER_BUILD;

#endif
