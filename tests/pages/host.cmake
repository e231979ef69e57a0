# The host's own roads: failed requests that leave standard error to the host.

# Every line of standard error is the host's own, or the headless platform's one note.
set(dz_host_stderr "dorodaz-host: .*|This plugin does not support propagateSizeHints\\(\\)")
add_test(NAME page.network_failures
    COMMAND netserver -- $<TARGET_FILE:page_runner> --stderr "${dz_host_stderr}" --serve ${CMAKE_CURRENT_SOURCE_DIR}
        -- $<TARGET_FILE:dorodaz-host> --headless --profile {profile} --timeout 60
        "{server}/network-failures.html?net={net}&dir={dir}")
set_tests_properties(page.network_failures PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")
