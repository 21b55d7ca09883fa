# Cross-builds for 64-bit Windows with Debian's mingw-w64 (posix threads), and
# runs what it builds under Wine:
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Packages: g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64, wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZARNU_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZARNU_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARNU_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARNU_MINGW_TRIPLET}-windres)

# Only the cross toolchain's own tree is searched for libraries and headers;
# the build host's /usr/include never reaches the cross compiler.
set(CMAKE_FIND_ROOT_PATH /usr/${ZARNU_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime libraries are linked in, so a test program runs under Wine (and
# the product on a user's machine) without DLLs beside it.
# GCC 12 for mingw defines std::type_info::operator== both inline (C++23
# makes it constexpr) and in libstdc++.a (GCC bug 110572, fixed in GCC 13);
# the two are the same function, so the linker may keep either.
# Beast's templates give some objects more sections than the default COFF
# header can count.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# ctest runs the Windows programs through Wine, with a prefix and a private
# print spooler in the build tree's folder "wine" (see the script).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
