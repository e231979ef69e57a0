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
# still ends when the page closes.
add_test(NAME page.downloads
    COMMAND netserver -- $<TARGET_FILE:page_runner> --status 0 --stdout "all passed" --most-fds 1000 --most-threads 100
        --serve ${CMAKE_CURRENT_SOURCE_DIR} -- $<TARGET_FILE:dorodaz-host> --headless --profile {profile} --timeout 90
        "{server}/downloads.html?net={net}&dir={dir}")
set_tests_properties(page.downloads PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")
