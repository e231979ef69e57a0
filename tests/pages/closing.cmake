# The host closed with work of every kind in flight, against the network page's servers.
set(dz_busy_root ${CMAKE_CURRENT_BINARY_DIR}/busy)
add_test(NAME page.close_busy_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_busy_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/busy-prepare.cmake)
add_test(NAME page.close_busy
    COMMAND netserver -- $<TARGET_FILE:page_runner> --status 0 --stdout "^closing\n$" --
        $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_busy_root}/profile --timeout 60
        "file://${CMAKE_CURRENT_SOURCE_DIR}/close-busy.html?net={net}&dir={dir}")
set_tests_properties(page.close_busy_prepare PROPERTIES FIXTURES_SETUP busy_profile)
set_tests_properties(page.close_busy PROPERTIES TIMEOUT 150 FIXTURES_REQUIRED busy_profile
    ENVIRONMENT "${dz_page_environment}")
