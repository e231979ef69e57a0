# FileSystem from a real page: a profile prepared with a suite, a listed script below its
# add-ons and documents, and a recording "xdg-open" first on the PATH.
set(dz_files_root ${CMAKE_CURRENT_BINARY_DIR}/files)
add_test(NAME page.files_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_files_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/files-prepare.cmake)
add_test(NAME page.files
    COMMAND page_runner --status 0 --stdout "all passed" --
        $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_files_root}/profile --timeout 30
        ${CMAKE_CURRENT_SOURCE_DIR}/files.html)
set_tests_properties(page.files_prepare PROPERTIES FIXTURES_SETUP files_profile)
set_tests_properties(page.files PROPERTIES TIMEOUT 150 FIXTURES_REQUIRED files_profile
    ENVIRONMENT "${dz_page_environment};PATH=${dz_files_root}/bin:$ENV{PATH}")
