// Interruption: a run cut short by Ctrl-C, SIGTERM or SIGHUP removes the
// output it created or truncated, so that no cut record is left to pass for
// a granule's metadata, and then ends as the signal would have ended it.
#ifndef HDFMDX_INTERRUPTION_H
#define HDFMDX_INTERRUPTION_H

#include <cstdio>

// From now on, one of those signals removes output_path, if it still names
// the regular file open as output, then ends the process by that signal.
// Called once the output is open and before the run confines itself: the
// removal is done by a helper process that keeps the rights the run gives
// up, and that does nothing else. Where the system has no such signals or
// no way to keep the helper (Windows, WebAssembly), it does nothing.
void remove_output_if_interrupted(std::FILE *output, const char *output_path);

// The output is complete: a signal from now on leaves it as it is.
void keep_output_if_interrupted();

#endif
