# End-to-end tests of the second display (tests/e2e/test_display.py) on the
# `zarnu-tiv-e2e` executable of shell.cmake, with openbox and two monitors on
# one Xvfb screen; the tray item is driven through the watcher of tray.cmake.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(case IN ITEMS open_move_close start_and_tray)
    add_test(NAME e2e_display_${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_display.py $<TARGET_FILE:zarnu-tiv-e2e> ${case})
    set_tests_properties(e2e_display_${case} PROPERTIES
      LABELS "e2e" TIMEOUT 90
      ENVIRONMENT "ZARNU_E2E_SNI_WATCHER=$<TARGET_FILE:zarnu_e2e_sni_watcher>")
  endforeach()
endif()
