# Pages of the account, the panels and the app center, in the host with its local services.
dz_page_test(account account.html)
dz_page_test(panels panels.html)

# Collected apps last: the second page runs in a new host on the first one's profile.
set(dz_appcenter_profile ${CMAKE_CURRENT_BINARY_DIR}/appcenter-profile)
add_test(NAME page.appcenter_fresh_profile COMMAND ${CMAKE_COMMAND} -E rm -rf ${dz_appcenter_profile})
foreach(step collect listed)
    add_test(NAME page.appcenter_${step}
        COMMAND page_runner --status 0 --stdout "all passed" --
            $<TARGET_FILE:dorodaz-host> --headless --profile ${dz_appcenter_profile} --timeout 30
            ${CMAKE_CURRENT_SOURCE_DIR}/appcenter-${step}.html)
    set_tests_properties(page.appcenter_${step} PROPERTIES TIMEOUT 150 ENVIRONMENT "${dz_page_environment}")
endforeach()
set_tests_properties(page.appcenter_fresh_profile PROPERTIES FIXTURES_SETUP appcenter_profile)
set_tests_properties(page.appcenter_collect PROPERTIES FIXTURES_SETUP appcenter_collected
    FIXTURES_REQUIRED appcenter_profile)
set_tests_properties(page.appcenter_listed PROPERTIES FIXTURES_REQUIRED appcenter_collected)

# Each member that writes a file of the profile, and the host's start, on a full profile disk:
# each answers that it failed and every file stays as it was; skipped where the test cannot mount
# a small tmpfs.
add_test(NAME page.profile_full
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/profile-full.sh ${CMAKE_CURRENT_BINARY_DIR}/profile-full
        $<TARGET_FILE:page_runner> $<TARGET_FILE:dorodaz-host> ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(page.profile_full PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77
    ENVIRONMENT "${dz_page_environment}")
