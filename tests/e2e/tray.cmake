# End-to-end tests of single instance, deep links and the notification-area
# icon, on the harness of shell.cmake (its `zarnu-tiv-e2e` executable). The icon
# is driven as a StatusNotifierItem through a stand-in watcher on the private bus.

add_executable(zarnu_e2e_sni_watcher ${CMAKE_CURRENT_LIST_DIR}/sni_watcher.cpp)
target_link_libraries(zarnu_e2e_sni_watcher PRIVATE PkgConfig::GIO)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(case IN ITEMS second_start_call second_start_shows tray_click_and_quit)
    add_test(NAME e2e_tray_${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_tray.py $<TARGET_FILE:zarnu-tiv-e2e> ${case})
    set_tests_properties(e2e_tray_${case} PROPERTIES
      LABELS "e2e" TIMEOUT 90
      ENVIRONMENT "ZARNU_E2E_SNI_WATCHER=$<TARGET_FILE:zarnu_e2e_sni_watcher>")
  endforeach()
endif()
