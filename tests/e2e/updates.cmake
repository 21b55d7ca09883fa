# End-to-end tests of self-update (tests/e2e/test_updates.py) on the
# `zarnu-tiv-e2e` executable of shell.cmake, against the loopback HTTPS update
# service of tests/support/update_service.py. They need openssl and minisign.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(case IN ITEMS check_and_install bad_signature loop_installs_hidden)
    add_test(NAME e2e_updates_${case}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_updates.py $<TARGET_FILE:zarnu-tiv-e2e> ${case})
    set_tests_properties(e2e_updates_${case} PROPERTIES LABELS "e2e" TIMEOUT 120)
  endforeach()
endif()
