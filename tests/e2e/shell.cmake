# End-to-end tests of the desktop shell: the real executable under Xvfb with a
# private session bus and XDG folders, against the loopback test panel
# (tests/panel/). They need Xvfb, dbus-launch, xdotool, ImageMagick and python3.
#
# `zarnu-tiv-e2e` is the shipped program with one difference: its panel address
# comes from ZARNU_E2E_PANEL_URL (tests/e2e/e2e_panel_url.cpp overrides the
# linked-in default), so every test can run its own panel on a free port, and
# its update service from ZARNU_E2E_UPDATE_* (tests/e2e/e2e_update_service.cpp).

find_package(Python3 COMPONENTS Interpreter)

add_executable(zarnu-tiv-e2e ${PROJECT_SOURCE_DIR}/src/main.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e_panel_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e_update_service.cpp)
target_link_libraries(zarnu-tiv-e2e PRIVATE zarnu_app zarnu_desktop_linux)

# Sends WM_DELETE_WINDOW the way a window manager's close button does.
add_executable(zarnu_e2e_close_window ${CMAKE_CURRENT_LIST_DIR}/close_window.cpp)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(zarnu_e2e_close_window PRIVATE PkgConfig::X11)

if(Python3_Interpreter_FOUND)
  # The benchmark case is run by hand, never by ctest:
  #   python3 tests/e2e/test_shell.py <build>/tests/zarnu-tiv-e2e bench
  foreach(case IN ITEMS start_page offline_retry bridge hidden_start close_hides window_state late_panel_link
                     deep_settings)
    add_test(NAME e2e_shell_${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_shell.py $<TARGET_FILE:zarnu-tiv-e2e> ${case})
    set_tests_properties(e2e_shell_${case} PROPERTIES
      LABELS "e2e" TIMEOUT 90
      ENVIRONMENT "ZARNU_E2E_CLOSE_WINDOW=$<TARGET_FILE:zarnu_e2e_close_window>")
  endforeach()
endif()
