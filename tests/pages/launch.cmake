# Detached starts from a real page: a profile prepared with a listed program below the add-ons.
set(dz_launch_root ${CMAKE_CURRENT_BINARY_DIR}/launch)
add_test(NAME page.launch_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_launch_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/launch-prepare.cmake)
add_test(NAME page.launch
    COMMAND page_runner --status 0 --stdout "all passed" --
        $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_launch_root}/profile --timeout 30
        ${CMAKE_CURRENT_SOURCE_DIR}/launch.html)
set_tests_properties(page.launch_prepare PROPERTIES FIXTURES_SETUP launch_profile)
set_tests_properties(page.launch PROPERTIES TIMEOUT 150 FIXTURES_REQUIRED launch_profile
    ENVIRONMENT "${dz_page_environment}")
