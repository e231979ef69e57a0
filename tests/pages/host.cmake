# The host's own roads: its local services, failed requests that leave standard error to the
# host, and the watchdog.

# The domain manager and the data-collection service, in a private-network profile.
dz_page_test(services "{server}/services.html" SERVE PREPARE services-prepare.cmake)

# Every line of standard error is the host's own, or the headless platform's one note.
set(dz_host_stderr "dorodaz-host: .*|This plugin does not support propagateSizeHints\\(\\)")
dz_page_test(network_failures "{server}/network-failures.html?net={net}&dir={dir}" NET SERVE TIMEOUT 60
    STDOUT "" STDERR "${dz_host_stderr}")

# A page whose hash outlasts the time-out: the host's end does not wait for it. A page that closes
# ends the host with status 0; one that stays, at the time-out with status 1 (the watchdog ends a
# host that still does not end then).
set(dz_hang_root ${CMAKE_CURRENT_BINARY_DIR}/hang)
add_test(NAME page.hang_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_hang_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/hang-prepare.cmake)
set_tests_properties(page.hang_prepare PROPERTIES FIXTURES_SETUP hang_file)
foreach(ending closes stays)
    set(status 1)
    if(ending STREQUAL "closes")
        set(status 0)
    endif()
    dz_page_test(hang_${ending} "file://${CMAKE_CURRENT_SOURCE_DIR}/hang.html?file=${dz_hang_root}/huge.bin&${ending}"
        STATUS ${status} STDOUT "^hashing\n$" TIMEOUT 2 TEST_TIMEOUT 60 FIXTURES_REQUIRED hang_file
        STDERR "dorodaz-host: timed out after 2 s(, and the host did not end)?|${dz_host_stderr}")
endforeach()

# A plug-in's pages: the test plug-in lies among the program's plug-ins while its page runs.
set(dz_plugin_prepare -DPLUGINS=${CMAKE_BINARY_DIR}/bin/plugins -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME page.plugin_prepare
    COMMAND ${CMAKE_COMMAND} ${dz_plugin_prepare} -P ${CMAKE_CURRENT_SOURCE_DIR}/plugin-prepare.cmake)
dz_page_test(plugin_page
    "file://${CMAKE_BINARY_DIR}/bin/plugins/pagetest/resources/page.html?outside=file://${CMAKE_CURRENT_SOURCE_DIR}/plugin/resources/child.html"
    STDOUT "" FIXTURES_REQUIRED test_plugin)
add_test(NAME page.plugin_cleanup
    COMMAND ${CMAKE_COMMAND} ${dz_plugin_prepare} -DREMOVE=1 -P ${CMAKE_CURRENT_SOURCE_DIR}/plugin-prepare.cmake)
set_tests_properties(page.plugin_prepare PROPERTIES FIXTURES_SETUP test_plugin)
set_tests_properties(page.plugin_cleanup PROPERTIES FIXTURES_CLEANUP test_plugin)

# A page that calls members while it leaves hears a clear error, and the browser prints nothing.
dz_page_test(leaving leaving.html STDERR "${dz_host_stderr}")

# Texts with NULs, kept whole or refused by every member that takes one; standard error stays the
# host's own (no note of a broken file name or of a POST without a content type).
dz_page_test(texts "{server}/texts.html?net={net}" NET SERVE STDERR "${dz_host_stderr}")

# Log records that look like others, hold controls, are long, and fill the log.
dz_page_test(logs logs.html PREPARE logs-prepare.cmake CHECK logs-check.cmake)

# Calls made while a page leaves stay in the host: a proxy in front of the network sees none.
dz_page_test(leaving_proxied leaving-proxied.html PROXIED)
