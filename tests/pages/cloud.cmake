# The cloud objects from a real page, over the host's local cloud service.
set(dz_cloud_root ${CMAKE_CURRENT_BINARY_DIR}/cloud)
add_test(NAME page.cloud_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_cloud_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/cloud-prepare.cmake)
add_test(NAME page.cloud
    COMMAND page_runner --status 0 --stdout "all passed" --
        $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_cloud_root}/profile --timeout 60
        ${CMAKE_CURRENT_SOURCE_DIR}/cloud.html)
set_tests_properties(page.cloud_prepare PROPERTIES FIXTURES_SETUP cloud_profile)
set_tests_properties(page.cloud PROPERTIES TIMEOUT 150 FIXTURES_REQUIRED cloud_profile
    ENVIRONMENT "${dz_page_environment}")
