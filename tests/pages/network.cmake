# The network page, against servers on loopback that it reaches through the native objects.
add_executable(netserver netserver.cpp ${PROJECT_SOURCE_DIR}/tests/services/network/httpserver.cpp)
target_include_directories(netserver PRIVATE ${PROJECT_SOURCE_DIR}/tests/services/network)
target_compile_definitions(netserver PRIVATE DZ_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/services/network")
target_link_libraries(netserver PRIVATE Qt5::Network dz_warnings)

add_test(NAME page.network
    COMMAND netserver -- $<TARGET_FILE:page_runner> --status 0 --stdout "all passed" --serve ${CMAKE_CURRENT_SOURCE_DIR}
        -- $<TARGET_FILE:dorodaz-host> --headless --profile {profile} --timeout 60
        "{server}/network.html?net={net}&tls={tls}&dir={dir}")
set_tests_properties(page.network PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")

# Ten thousand downloads to a server that never answers: the host stays within its counts and
# still ends when the page closes. Under the sanitizers, fewer (a download costs many allocations
# there), with the quick stack walk the sweep uses.
if(DZ_SANITIZE)
    set(dz_downloads_held "&held=2000")
    set(dz_downloads_environment ${dz_page_environment}
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=1")
else()
    set(dz_downloads_held "")
    set(dz_downloads_environment ${dz_page_environment})
endif()
add_test(NAME page.downloads
    COMMAND netserver -- $<TARGET_FILE:page_runner> --status 0 --stdout "all passed" --most-fds 1000 --most-threads 100
        --serve ${CMAKE_CURRENT_SOURCE_DIR} -- $<TARGET_FILE:dorodaz-host> --headless --profile {profile} --timeout 90
        "{server}/downloads.html?net={net}&dir={dir}${dz_downloads_held}")
set_tests_properties(page.downloads PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_downloads_environment}")
