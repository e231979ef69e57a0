# A profile with damaged files: the host starts from its defaults and keeps each file aside.
set(dz_damaged_root ${CMAKE_CURRENT_BINARY_DIR}/damaged)
add_test(NAME page.damaged_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_damaged_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/damaged-prepare.cmake)
add_test(NAME page.damaged
    COMMAND page_runner --status 0 --stdout "all passed" --
        $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_damaged_root}/profile --timeout 30
        ${CMAKE_CURRENT_SOURCE_DIR}/damaged.html)
add_test(NAME page.damaged_check
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_damaged_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/damaged-check.cmake)
set_tests_properties(page.damaged_prepare PROPERTIES FIXTURES_SETUP damaged_profile)
set_tests_properties(page.damaged PROPERTIES TIMEOUT 150 FIXTURES_REQUIRED damaged_profile
    FIXTURES_SETUP damaged_run ENVIRONMENT "${dz_page_environment}")
set_tests_properties(page.damaged_check PROPERTIES FIXTURES_REQUIRED damaged_run)
