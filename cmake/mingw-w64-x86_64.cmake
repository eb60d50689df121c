# Cross-building the Windows edition (64-bit) with Debian's mingw-w64 toolchain, POSIX threads
# flavour (std::thread and std::mutex need it). The `windows` and `windows-core` presets
# (CMakePresets.json) name it with QUENDAL_WINDOWS_DEPS, the parts of the per-machine cache
# ($QUENDAL_WIN_CACHE, else ~/.cache/quendal-windows) to build against: "core" (libcurl,
# GoogleTest) and "qt" (Qt, QtKeychain).
# The prefixes in CMAKE_PREFIX_PATH are searched as given; the host's own folders never are,
# so nothing built for Linux can slip into the link.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUENDAL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENDAL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENDAL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENDAL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QUENDAL_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUENDAL_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

set(QUENDAL_WIN_CACHE "$ENV{QUENDAL_WIN_CACHE}")
if(NOT QUENDAL_WIN_CACHE)
    set(QUENDAL_WIN_CACHE "$ENV{HOME}/.cache/quendal-windows")
endif()
foreach(part IN LISTS QUENDAL_WINDOWS_DEPS)
    list(APPEND CMAKE_PREFIX_PATH ${QUENDAL_WIN_CACHE}/${part})
endforeach()
if("qt" IN_LIST QUENDAL_WINDOWS_DEPS AND NOT QT_HOST_PATH)
    # Qt's tools (moc, rcc, uic) are the host's: Debian's Qt 6 for Linux.
    execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE multiarch
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(QT_HOST_PATH /usr CACHE PATH "")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${multiarch}/cmake CACHE PATH "")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${QUENDAL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Prefixes given on the command line are taken as they are, not under the find root.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

# Programs built here run under Wine (the libraries' configure checks); quendal's own build
# starts its tests through scripts/windows-wine-run instead (CMakeLists.txt).
find_program(QUENDAL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QUENDAL_WINE64)
    find_program(QUENDAL_WINE64 NAMES wine64 wine)
endif()
if(QUENDAL_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENDAL_WINE64})
endif()

# The C and C++ runtimes go into each executable and DLL, so a copied folder runs as it is.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
