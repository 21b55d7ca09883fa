# End-to-end permission checks through the real bridge (tests/e2e/test_acl.py),
# on the `zarnu-tiv-e2e` executable that tests/e2e/shell.cmake defines.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_acl_origins
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_acl.py $<TARGET_FILE:zarnu-tiv-e2e> origins)
  set_tests_properties(e2e_acl_origins PROPERTIES LABELS "e2e" TIMEOUT 90)
endif()
