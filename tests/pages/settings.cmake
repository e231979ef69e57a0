# Settings over two starts of the host on one profile: what the first page writes, the second
# reads back. INI files go to TEMP, which lies outside the profile.
set(dz_settings_profile ${CMAKE_CURRENT_BINARY_DIR}/settings-profile)
set(dz_settings_temp ${CMAKE_CURRENT_BINARY_DIR}/settings-temp)
add_test(NAME page.settings_fresh_profile
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dz_settings_profile} ${dz_settings_temp})
foreach(step first second)
    add_test(NAME page.settings_${step}
        COMMAND page_runner --status 0 --stdout "all passed" --
            $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_settings_profile} --timeout 30
            ${CMAKE_CURRENT_SOURCE_DIR}/settings-${step}.html)
    set_tests_properties(page.settings_${step} PROPERTIES TIMEOUT 150
        ENVIRONMENT "${dz_page_environment};TEMP=${dz_settings_temp}")
endforeach()
set_tests_properties(page.settings_fresh_profile PROPERTIES FIXTURES_SETUP settings_profile)
set_tests_properties(page.settings_first PROPERTIES FIXTURES_SETUP settings_written
    FIXTURES_REQUIRED settings_profile)
set_tests_properties(page.settings_second PROPERTIES FIXTURES_REQUIRED settings_written)

# An INI store held open while a second process swaps its file for a link, and one on a full disk; each
# runs a page in the host through a script that prepares its folder and looks at it afterwards.
foreach(step link full)
    add_test(NAME page.settings_${step}
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/settings-${step}.sh ${CMAKE_CURRENT_BINARY_DIR}/settings-${step}
            $<TARGET_FILE:page_runner> $<TARGET_FILE:dorodaz-host> ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(page.settings_${step} PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")
endforeach()
set_tests_properties(page.settings_full PROPERTIES SKIP_RETURN_CODE 77)

# A damaged INI file is kept aside and written again sound; a store made after its folder was made
# again writes the new folder.
dz_page_test(settings_kept "{server}/settings-kept.html?root={root}" SERVE PREPARE settings-kept-prepare.cmake
    CHECK settings-kept-check.cmake)

# 2,200 INI stores on distinct files, 1,100 held at a time, and a request after them, with at most
# 1,024 descriptors: the host's descriptors stay few and the request is answered. Under the
# sanitizers with the quick stack walk: each store's path is judged against every place that runs
# code, thousands of allocations that a walk of the whole stack made take 80 s.
add_test(NAME page.settings_many
    COMMAND sh -c "ulimit -n 1024 && exec \"$@\"" sh $<TARGET_FILE:netserver> --
        $<TARGET_FILE:page_runner> --status 0 --stdout "all passed" --most-fds 300 --serve ${CMAKE_CURRENT_SOURCE_DIR} --
        $<TARGET_FILE:dorodaz-host> --headless --profile {profile} --timeout 90 "{server}/settings-many.html?net={net}")
set_tests_properties(page.settings_many PROPERTIES TIMEOUT 150
    ENVIRONMENT "${dz_page_environment};${dz_quick_unwind_environment}")
