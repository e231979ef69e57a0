# Hostile paths from a real page: every road toward the host's own state and the user's start-up
# files, against every member that writes or opens, with the home folder inside the scratch root.
set(dz_gate_root ${CMAKE_CURRENT_BINARY_DIR}/gate)
add_test(NAME page.gate_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_gate_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/gate-prepare.cmake)
add_test(NAME page.gate
    COMMAND page_runner --status 0 --stdout "all passed" --serve ${CMAKE_CURRENT_SOURCE_DIR} --
        $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_gate_root}/profile --timeout 60 "{server}/gate.html")
set_tests_properties(page.gate_prepare PROPERTIES FIXTURES_SETUP gate_profile)
set_tests_properties(page.gate PROPERTIES TIMEOUT 150 FIXTURES_REQUIRED gate_profile
    ENVIRONMENT "${dz_page_environment};PATH=${dz_gate_root}/bin:$ENV{PATH};HOME=${dz_gate_root}/home;XDG_CONFIG_HOME=${dz_gate_root}/home/.config;XDG_DATA_HOME=${dz_gate_root}/home/.local/share")
