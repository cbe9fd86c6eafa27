// A filter plugin for HDF5, as HDF5 would load one from HDF5_PLUGIN_PATH:
// loaded, it says so on the standard error stream.
#include <unistd.h>

extern "C" {

__attribute__((constructor)) static void say_loaded()
{
    static const char said[] = "a plugin was loaded\n";
    (void)!write(2, said, sizeof said - 1);
}

__attribute__((visibility("default"))) int H5PLget_plugin_type() { return 0; }
__attribute__((visibility("default"))) const void *H5PLget_plugin_info() { return nullptr; }
}
