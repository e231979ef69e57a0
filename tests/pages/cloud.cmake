# The cloud objects from a real page, over the host's local cloud service.
dz_page_test(cloud cloud.html TIMEOUT 60 PREPARE cloud-prepare.cmake)
# Each copy of the local cloud service onto a disk too small for it fails and leaves no part of
# the file; skipped where the test cannot mount a small tmpfs.
add_test(NAME page.cloud_full
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/cloud-full.sh ${CMAKE_CURRENT_BINARY_DIR}/cloud-full
        $<TARGET_FILE:page_runner> $<TARGET_FILE:dorodaz-host> ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(page.cloud_full PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77
    ENVIRONMENT "${dz_page_environment}")
# Walks end with the page that asked for them.
dz_page_test(cloud_walks cloud-walks.html PREPARE cloud-walks-prepare.cmake)
