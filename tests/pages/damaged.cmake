# A profile with damaged files: the host starts from its defaults and keeps each file aside.
dz_page_test(damaged damaged.html PREPARE damaged-prepare.cmake CHECK damaged-check.cmake)
# The host starts once more on that profile: a file still damaged is not kept aside again.
add_test(NAME page.damaged_again
    COMMAND $<TARGET_FILE:page_runner> --status 0 --stdout "all passed" -- $<TARGET_FILE:dorodaz-host> --headless
        --profile ${CMAKE_CURRENT_BINARY_DIR}/damaged/profile --timeout 30 ${CMAKE_CURRENT_SOURCE_DIR}/tools.html)
set_tests_properties(page.damaged_again PROPERTIES ENVIRONMENT "${dz_page_environment}"
    FIXTURES_REQUIRED page_damaged_run DEPENDS page.damaged)
set_tests_properties(page.damaged_check PROPERTIES DEPENDS page.damaged_again)
