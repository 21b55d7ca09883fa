# Tests of the Windows cross build. ctest runs each program through Wine
# (CMAKE_CROSSCOMPILING_EMULATOR, cmake/wine-run.sh).
include(GoogleTest)
set(ZARNU_TESTS_DIR ${CMAKE_CURRENT_SOURCE_DIR})

# Shared fixtures that need no Linux facility.
add_library(zarnu_test_support INTERFACE)
target_include_directories(zarnu_test_support INTERFACE ${ZARNU_TESTS_DIR})
target_link_libraries(zarnu_test_support INTERFACE zarnu_commands zarnu_fake zarnu_build_values GTest::gtest GTest::gmock)
target_compile_definitions(zarnu_test_support INTERFACE ZARNU_TEST_DATA_DIR="${ZARNU_TESTS_DIR}/data")

# The unit tests, the same sources as on Linux, less those that need what the
# Windows build does not have:
#   unit/app/ but commands/command_list  the rest of the app floor (its start
#                                   page is brotli-packed, its set-up and deep
#                                   links need the desktop backend)
#   unit/app/commands/dispatch_command app_info's expectations come from uname
#   unit/platform/compressed_asset  brotli
#   unit/callerid/start_caller_id   the worker start-up, which also starts the
#                                   loopback HTTP endpoint (a compiled HTTP library)
#   unit/identity/identity_process  XDG folders set through the environment
#   unit/identity/foundation_values XDG folder rules
#   unit/base/log_test              the POSIX TZ variable
#   unit/os/desktop_entry           XDG desktop entries
#   unit/os/minisign                the signature check is libsodium's, which
#                                   the cross toolchain does not have
#   unit/updates/                   the start-hidden marker goes to the XDG data
#                                   folder the tests set; Windows' is a known
#                                   folder, and no updater is built there
# The command table itself is the same on both systems: unit/{autostart,
# display,notify} and settings_dispatch drive it through the fake platform.
file(GLOB_RECURSE ZARNU_UNIT_TESTS CONFIGURE_DEPENDS ${ZARNU_TESTS_DIR}/unit/*.cpp)
list(FILTER ZARNU_UNIT_TESTS EXCLUDE REGEX "/unit/(updates|app/(bridge_wiring_test\\.cpp|deeplink|setup|tray))")
list(FILTER ZARNU_UNIT_TESTS EXCLUDE REGEX
  "/unit/(app/commands/dispatch_command|platform/compressed_asset|callerid/start_caller_id|identity/identity_process|identity/foundation_values|base/log|os/desktop_entry|os/minisign)_test\\.cpp$")
add_executable(zarnu_unit_tests ${ZARNU_UNIT_TESTS})
target_link_libraries(zarnu_unit_tests PRIVATE zarnu_test_support GTest::gtest_main)
zarnu_test_precompiled_headers(zarnu_unit_tests)

# Windows-only tests of the OS services, and Linux tests whose behaviour is
# the same on Windows.
file(GLOB ZARNU_WINDOWS_TESTS CONFIGURE_DEPENDS ${ZARNU_TESTS_DIR}/windows/*.cpp)
add_executable(zarnu_windows_tests ${ZARNU_WINDOWS_TESTS} $<TARGET_OBJECTS:zarnu_icon_resource>)
target_link_libraries(zarnu_windows_tests PRIVATE zarnu_test_support GTest::gtest_main)
zarnu_test_precompiled_headers(zarnu_windows_tests)

# Every Windows program of a run shares one Wine prefix, and one private print
# spooler: Wine copies the spooler's queues into the prefix whenever a program
# starts, so all of them must see the same spooler.
# The folder is the one the toolchain file hands to cmake/wine-run.sh.
set(ZARNU_WINE_DIR ${CMAKE_BINARY_DIR}/wine)

add_test(NAME wine_spooler_start COMMAND ${ZARNU_TESTS_DIR}/windows/wine_spooler.sh start ${ZARNU_WINE_DIR})
add_test(NAME wine_spooler_stop COMMAND ${ZARNU_TESTS_DIR}/windows/wine_spooler.sh stop ${ZARNU_WINE_DIR})
set_tests_properties(wine_spooler_start PROPERTIES FIXTURES_SETUP wine_spooler LABELS windows)
set_tests_properties(wine_spooler_stop PROPERTIES FIXTURES_CLEANUP wine_spooler LABELS windows)

# The first program of a run boots the prefix, within the discovery's time.
# path:join follows the system's separator; the Linux expectations say "/".
gtest_discover_tests(zarnu_unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
  TEST_FILTER "-FrameworkOps.ComputesPaths"
  PROPERTIES LABELS unit FIXTURES_REQUIRED wine_spooler)
gtest_discover_tests(zarnu_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
  TEST_FILTER "-*Spooler*"
  PROPERTIES LABELS integration FIXTURES_REQUIRED wine_spooler)
# The spooler's tests print to its one queue and read back what arrived, so
# they take turns.
gtest_discover_tests(zarnu_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300
  TEST_FILTER "*Spooler*"
  PROPERTIES LABELS integration FIXTURES_REQUIRED wine_spooler RESOURCE_LOCK wine_spooler_queue)
