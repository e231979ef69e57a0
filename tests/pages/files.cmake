# FileSystem from a real page: a profile prepared with a suite, a listed script below its
# add-ons and documents, and a recording "xdg-open" first on the PATH.
dz_page_test(files files.html PREPARE files-prepare.cmake ENVIRONMENT "PATH={root}/bin:$ENV{PATH}")
# Every member that takes a local path, handed it with "\" between the folders.
dz_page_test(spelling "{server}/spelling.html" SERVE TIMEOUT 60 PREPARE spelling-prepare.cmake
    ENVIRONMENT "PATH={root}/bin:$ENV{PATH}")
# A host killed while it copies, packs or downloads leaves no part under the name it writes, and
# its next start removes what it left beside it. The download's server runs around it all.
foreach(case copy:new.bin compress:k.zip download:dl.bin)
    string(REPLACE ":" ";" case ${case})
    list(GET case 0 what)
    list(GET case 1 name)
    set(server "")
    set(net "")
    if(what STREQUAL "download")
        set(server $<TARGET_FILE:netserver> --)
        set(net {net})
    endif()
    add_test(NAME page.${what}_killed
        COMMAND ${server} sh ${CMAKE_CURRENT_SOURCE_DIR}/killed.sh ${CMAKE_CURRENT_BINARY_DIR}/${what}-killed
            $<TARGET_FILE:page_runner> $<TARGET_FILE:dorodaz-host> ${CMAKE_CURRENT_SOURCE_DIR}/${what}-killed.html
            ${name} ${net})
    set_tests_properties(page.${what}_killed PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")
endforeach()
# An INI file with a byte order mark, and a path longer than one system call takes.
dz_page_test(edges edges.html PREPARE edges-prepare.cmake)
# A copy, an archive, an extraction and a download onto a full disk: each fails, leaves nothing,
# and the log says why; skipped where the test cannot mount a small tmpfs.
add_test(NAME page.full_log
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/full-log.sh ${CMAKE_CURRENT_BINARY_DIR}/full-log
        $<TARGET_FILE:netserver> $<TARGET_FILE:page_runner> $<TARGET_FILE:dorodaz-host> ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(page.full_log PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77 ENVIRONMENT "${dz_page_environment}")
