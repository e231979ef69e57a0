# The session from a real page with the session switch off: the account's one service is a
# loopback server, and a second one on another port stands for any other server.
add_test(NAME page.session
    COMMAND netserver -- ${CMAKE_COMMAND} -DNET={net} -DPEER={peer} -DROOT=${CMAKE_CURRENT_BINARY_DIR}/session
        -DRUNNER=$<TARGET_FILE:page_runner> -DHOST=$<TARGET_FILE:dorodaz-host> -DPAGES=${CMAKE_CURRENT_SOURCE_DIR}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/session-run.cmake)
set_tests_properties(page.session PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")
