# The hostile sweep through the real bridge: a page that calls every member of every object and
# child with hostile arguments. It runs in a prepared folder that is also its home, temporary and
# working folder; "xdg-open" there only records, and the network, the library's and the browser's
# (both honour the proxy variables), ends at a loopback port where nothing listens.
dz_page_test(sweep "file://${CMAKE_CURRENT_SOURCE_DIR}/sweep.html?file={root}/work/file.txt" TIMEOUT 110
    PREPARE sweep-prepare.cmake WORKING_DIRECTORY {root}/work
    ENVIRONMENT HOME={root}/home TMPDIR={root}/tmp XDG_RUNTIME_DIR={root}/runtime XDG_CONFIG_HOME={root}/config
        XDG_DATA_HOME={root}/data XDG_CACHE_HOME={root}/cache APPDATA={root}/config LOCALAPPDATA={root}/data
        "PATH={root}/bin:$ENV{PATH}"
        http_proxy=http://127.0.0.1:1 https_proxy=http://127.0.0.1:1 all_proxy=http://127.0.0.1:1 no_proxy=
        # Under the sanitizers, as for the sweep through the script core: unwinding the whole stack
        # at each allocation would make its tens of thousands of calls take minutes.
        ${dz_quick_unwind_environment})
