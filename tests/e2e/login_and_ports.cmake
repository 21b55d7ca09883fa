# Launch at login and the serial port listing through the real bridge
# (tests/e2e/test_login_and_ports.py), on the `zarnu-tiv-e2e` executable that
# tests/e2e/shell.cmake defines. The machine-wide autostart folder is a
# temporary one: the test sets XDG_CONFIG_DIRS for the app.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_login_and_ports
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_login_and_ports.py
                   $<TARGET_FILE:zarnu-tiv-e2e> commands)
  set_tests_properties(e2e_login_and_ports PROPERTIES LABELS "e2e" TIMEOUT 90)
endif()
