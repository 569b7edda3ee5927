# Cross toolchain for the shipped program: 32-bit Windows (i686) with the
# mingw-w64 compilers of the win32 thread model, so the executable needs no
# winpthread DLL, and with the GCC runtime linked in, so it needs no DLL
# outside Windows itself. The link leaves out the PE time stamp so that two
# builds of the same sources give the same bytes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(FWU_MINGW_PREFIX i686-w64-mingw32)

# The -win32 names are the thread model we want whatever the alternatives
# system currently points the plain names at.
find_program(FWU_MINGW_CC NAMES ${FWU_MINGW_PREFIX}-gcc-win32 REQUIRED)
find_program(FWU_MINGW_CXX NAMES ${FWU_MINGW_PREFIX}-g++-win32 REQUIRED)
find_program(FWU_MINGW_RC NAMES ${FWU_MINGW_PREFIX}-windres REQUIRED)
set(CMAKE_C_COMPILER ${FWU_MINGW_CC})
set(CMAKE_CXX_COMPILER ${FWU_MINGW_CXX})
set(CMAKE_RC_COMPILER ${FWU_MINGW_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${FWU_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Source and build folders leave the debug information, so that two build
# folders (or two clones) give the same bytes too.
set(FWU_PREFIX_MAPS "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
set(CMAKE_C_FLAGS_INIT "${FWU_PREFIX_MAPS}")
set(CMAKE_CXX_FLAGS_INIT "${FWU_PREFIX_MAPS}")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
