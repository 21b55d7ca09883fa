# End-to-end tests of notifications, the click-through, the chime and the
# taskbar badge, on the harness of shell.cmake (its `zarnu-tiv-e2e`
# executable) and the tray watcher of tray.cmake. They also need openbox,
# PulseAudio with pulseaudio-utils, and the ALSA plug-in that takes PortAudio
# there. The benchmark case is run by hand, never by ctest:
#   ZARNU_E2E_NOTIFICATION_SERVICE=<build>/tests/zarnu_e2e_notification_service \
#     python3 tests/e2e/test_notify.py <build>/tests/zarnu-tiv-e2e bench

add_executable(zarnu_e2e_notification_service ${CMAKE_CURRENT_LIST_DIR}/notification_service.cpp)
target_link_libraries(zarnu_e2e_notification_service PRIVATE PkgConfig::GIO)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(case IN ITEMS notify_service click_through badge chime chime_without_audio)
    add_test(NAME e2e_notify_${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_notify.py $<TARGET_FILE:zarnu-tiv-e2e> ${case})
    set_tests_properties(e2e_notify_${case} PROPERTIES
      LABELS "e2e" TIMEOUT 90
      ENVIRONMENT "ZARNU_E2E_NOTIFICATION_SERVICE=$<TARGET_FILE:zarnu_e2e_notification_service>;ZARNU_E2E_SNI_WATCHER=$<TARGET_FILE:zarnu_e2e_sni_watcher>;ZARNU_E2E_CLOSE_WINDOW=$<TARGET_FILE:zarnu_e2e_close_window>")
  endforeach()
endif()
