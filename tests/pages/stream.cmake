# Answers that pages hear later, through a function they handed over or an event: many in a row,
# each heard once and in order, whichever road carries it.
dz_page_test(stream_calls stream-calls.html)
dz_page_test(stream_events stream-events.html)

# Against the network page's servers.
foreach(name network reload)
    add_test(NAME page.stream_${name}
        COMMAND netserver -- $<TARGET_FILE:page_runner> --status 0 --stdout "all passed" --serve ${CMAKE_CURRENT_SOURCE_DIR}
            -- $<TARGET_FILE:dorodaz-host> --headless --profile {profile} --timeout 30
            "{server}/stream-${name}.html?net={net}&dir={dir}")
    set_tests_properties(page.stream_${name} PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")
endforeach()

# Over the host's local cloud service, with folders to measure and files to upload.
dz_page_test(stream_cloud stream-cloud.html PREPARE stream-cloud-prepare.cmake)
