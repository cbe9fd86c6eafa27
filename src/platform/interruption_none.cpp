// Interruption where a run cannot keep a helper to remove its output
// (Windows, WebAssembly): an interrupted run leaves what it wrote so far.
#include "platform/interruption.h"

void remove_output_if_interrupted(std::FILE *, const char *)
{
}

void keep_output_if_interrupted()
{
}
