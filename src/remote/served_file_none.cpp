// Serving files where the C library has no cookie streams: none.
#include "remote/served_file.h"

bool files_can_be_served()
{
    return false;
}

void serve_file(const char *, ServedBytes *) {}
