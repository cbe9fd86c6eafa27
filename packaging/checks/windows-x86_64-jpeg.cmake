# The configure checks of jpeg for the windows-x86_64 toolchain, as CMake's initial
# cache (packaging/build-deps.sh): written by a configure that ran them.
# key: cc27ffc8e4384e33
set(HAVE_SIZE_T "TRUE" CACHE INTERNAL "")
set(HAVE_STDDEF_H "1" CACHE INTERNAL "")
set(HAVE_STDINT_H "1" CACHE INTERNAL "")
set(HAVE_SYS_TYPES_H "1" CACHE INTERNAL "")
set(HAVE_UNSIGNED_LONG "TRUE" CACHE INTERNAL "")
set(INLINE_WORKS "1" CACHE INTERNAL "")
set(SIZE_T "8" CACHE INTERNAL "")
set(UNSIGNED_LONG "4" CACHE INTERNAL "")
