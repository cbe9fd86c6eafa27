# The configure checks of jpeg for the linux-aarch64 toolchain, as CMake's initial
# cache (packaging/build-deps.sh): written by a configure that ran them.
# key: 53667474bc8d8913
set(HAVE_BUILTIN_CTZL "1" CACHE INTERNAL "")
set(HAVE_SIZE_T "TRUE" CACHE INTERNAL "")
set(HAVE_STDDEF_H "1" CACHE INTERNAL "")
set(HAVE_STDINT_H "1" CACHE INTERNAL "")
set(HAVE_SYS_TYPES_H "1" CACHE INTERNAL "")
set(HAVE_UNSIGNED_LONG "TRUE" CACHE INTERNAL "")
set(HAVE_VERSION_SCRIPT "1" CACHE INTERNAL "")
set(INLINE_WORKS "1" CACHE INTERNAL "")
set(SIZE_T "8" CACHE INTERNAL "")
set(UNSIGNED_LONG "8" CACHE INTERNAL "")
