# What the Windows cross build takes from the build host. Only header-only
# libraries are used; each of their folders is linked into a folder of the
# build tree, so the cross compiler sees those folders and nothing else of the
# host's /usr/include.
set(ZARNU_HOST_INCLUDE /usr/include CACHE PATH "Where the host's header-only libraries live")
set(ZARNU_WINDOWS_INCLUDE ${CMAKE_BINARY_DIR}/windows-include)
file(MAKE_DIRECTORY ${ZARNU_WINDOWS_INCLUDE})
foreach(entry nlohmann boost)
  if(NOT EXISTS ${ZARNU_HOST_INCLUDE}/${entry})
    message(FATAL_ERROR "${ZARNU_HOST_INCLUDE}/${entry} is missing (nlohmann-json3-dev, libboost-dev)")
  endif()
  file(CREATE_LINK ${ZARNU_HOST_INCLUDE}/${entry} ${ZARNU_WINDOWS_INCLUDE}/${entry} SYMBOLIC)
endforeach()

add_library(zarnu_windows_headers INTERFACE)
target_include_directories(zarnu_windows_headers SYSTEM INTERFACE ${ZARNU_WINDOWS_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS zarnu_windows_headers)
add_library(Boost::headers ALIAS zarnu_windows_headers)

# Resource scripts (the program's icon) go through windres.
enable_language(RC)

# Windows 10 is the oldest system the product runs on.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# The C library's gmtime_r and localtime_r, as on POSIX systems.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)
# Without a futex, GCC 12's atomic wait can miss a wake-up and wait for good.
# std::stop_token waits that way (std::binary_semaphore) while a stop callback
# still runs on another thread, so a worker asked to stop could hang; the
# threads library's own semaphores do not. Every translation unit needs it: it
# changes the layout of std::binary_semaphore.
add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)

if(ZARNU_TESTS)
  # GoogleTest from Debian's source package, built by the cross compiler; it
  # names its targets GTest::gtest, GTest::gtest_main and GTest::gmock.
  set(ZARNU_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (package googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZARNU_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
