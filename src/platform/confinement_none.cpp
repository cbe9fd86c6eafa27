// Confinement where the system offers the tool no way to give up rights of
// its own (Windows, WebAssembly): a run keeps what its user may do.
#include "platform/confinement.h"

void confine_to_input(const char *)
{
}

void confine_to_inputs(const char *const *, int)
{
}
