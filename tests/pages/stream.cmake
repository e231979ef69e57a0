# Answers that pages hear later, through a function they handed over or an event: many in a row,
# each heard once and in order, whichever road carries it.
dz_page_test(stream_calls stream-calls.html)
dz_page_test(stream_events stream-events.html)

# Against the network page's servers.
dz_page_test(stream_network "{server}/stream-network.html?net={net}&dir={dir}" NET SERVE)
dz_page_test(stream_reload "{server}/stream-reload.html?net={net}&dir={dir}" NET SERVE)

# Over the host's local cloud service, with folders to measure and files to upload.
dz_page_test(stream_cloud stream-cloud.html PREPARE stream-cloud-prepare.cmake)

# A native object sent to a page whose release of it crosses the send, with the garbage collected
# at will; and what the bridge walks and carries, past its bounds.
dz_page_test(stream_objects "{server}/stream-objects.html" SERVE
    ENVIRONMENT "QTWEBENGINE_CHROMIUM_FLAGS=--js-flags=--expose-gc")
dz_page_test(bounds "{server}/bounds.html" SERVE TIMEOUT 120 TEST_TIMEOUT 200)
