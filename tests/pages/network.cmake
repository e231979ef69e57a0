# The network page, against servers on loopback that it reaches through the native objects.
add_executable(netserver netserver.cpp ${PROJECT_SOURCE_DIR}/tests/services/network/httpserver.cpp)
target_include_directories(netserver PRIVATE ${PROJECT_SOURCE_DIR}/tests/services/network ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(netserver PRIVATE DZ_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/services/network")
target_link_libraries(netserver PRIVATE Qt5::Network dz_warnings)

dz_page_test(network "{server}/network.html?net={net}&tls={tls}&dir={dir}" NET SERVE TIMEOUT 60)

# Ten thousand downloads to a server that never answers: the host stays within its counts and
# still ends when the page closes. Under the sanitizers, fewer (a download costs many allocations
# there), with the quick stack walk the sweep uses.
if(DZ_SANITIZE)
    set(dz_downloads_held "&held=2000")
    set(dz_downloads_environment "${dz_quick_unwind_environment}")
else()
    set(dz_downloads_held "")
    set(dz_downloads_environment "")
endif()
dz_page_test(downloads "{server}/downloads.html?net={net}&dir={dir}${dz_downloads_held}" NET SERVE TIMEOUT 90
    RUNNER_ARGS --most-fds 1000 --most-threads 100 ENVIRONMENT ${dz_downloads_environment})

# Downloads under way end with the page that made them.
dz_page_test(downloads_navigate "{server}/downloads-navigate.html?net={net}&dir={dir}&hosts={hosts}" NET SERVE)

# A page's requests to 1,200 hosts at once: a few in flight with its frames, the rest waiting
# without a socket, all given up when it navigates; headers and cookies past what a request may
# carry refused at once.
dz_page_test(network_budget "{server}/network-budget.html?net={net}&hosts={hosts}" NET SERVE TIMEOUT 90
    RUNNER_ARGS --most-fds 1000 --most-threads 100)

# A download onto a disk too small for it says why it failed and leaves nothing; skipped where
# the test cannot mount a small tmpfs.
add_test(NAME page.download_full
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/download-full.sh ${CMAKE_CURRENT_BINARY_DIR}/download-full
        $<TARGET_FILE:netserver> $<TARGET_FILE:page_runner> $<TARGET_FILE:dorodaz-host> ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(page.download_full PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77
    ENVIRONMENT "${dz_page_environment}")

# What a page's requests may make the host hold: bodies past the page's bound answered with the
# reason, and a streamed body of 600 MiB whole in bounded pieces to a busy page, with the host's
# memory watched; the requests waiting their turn bounded and given up when the page navigates; the
# cookies a host keeps.
dz_growth(dz_bodies_growth 700)
dz_page_test(network_bodies "{server}/network-bounds.html?net={net}&part=bodies" NET SERVE TIMEOUT 100
    RUNNER_ARGS --most-growth ${dz_bodies_growth})
dz_page_test(network_stream "{server}/network-bounds.html?net={net}&part=stream" NET SERVE TIMEOUT 100
    RUNNER_ARGS --most-growth ${dz_bodies_growth})
dz_page_test(network_queue "{server}/network-bounds.html?net={net}&part=queue" NET SERVE TIMEOUT 120)
dz_page_test(network_cookies "{server}/network-bounds.html?net={net}&part=cookies" NET SERVE)
