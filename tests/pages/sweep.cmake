# The hostile sweep through the real bridge: a page that calls every member of every object and
# child with hostile arguments. It runs in a prepared folder that is also its home, temporary and
# working folder; "xdg-open" there only records, and the network, the library's and the browser's
# (both honour the proxy variables), ends at a loopback port where nothing listens.
set(dz_sweep_root ${CMAKE_CURRENT_BINARY_DIR}/sweep)
add_test(NAME page.sweep_prepare
    COMMAND ${CMAKE_COMMAND} -DROOT=${dz_sweep_root} -P ${CMAKE_CURRENT_SOURCE_DIR}/sweep-prepare.cmake)
add_test(NAME page.sweep
    COMMAND page_runner --status 0 --stdout "all passed" --
        $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_sweep_root}/profile --timeout 110
        "file://${CMAKE_CURRENT_SOURCE_DIR}/sweep.html?file=${dz_sweep_root}/work/file.txt")
set(dz_sweep_environment ${dz_page_environment}
    HOME=${dz_sweep_root}/home TMPDIR=${dz_sweep_root}/tmp XDG_RUNTIME_DIR=${dz_sweep_root}/runtime
    XDG_CONFIG_HOME=${dz_sweep_root}/config XDG_DATA_HOME=${dz_sweep_root}/data
    XDG_CACHE_HOME=${dz_sweep_root}/cache APPDATA=${dz_sweep_root}/config LOCALAPPDATA=${dz_sweep_root}/data
    PATH=${dz_sweep_root}/bin:$ENV{PATH}
    http_proxy=http://127.0.0.1:1 https_proxy=http://127.0.0.1:1 all_proxy=http://127.0.0.1:1 no_proxy=
    # Under the sanitizers, as for the sweep through the script core: unwinding the whole stack at
    # each allocation would make its tens of thousands of calls take minutes.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=1)
set_tests_properties(page.sweep_prepare PROPERTIES FIXTURES_SETUP sweep_folder)
set_tests_properties(page.sweep PROPERTIES TIMEOUT 150 FIXTURES_REQUIRED sweep_folder
    WORKING_DIRECTORY ${dz_sweep_root}/work ENVIRONMENT "${dz_sweep_environment}")
