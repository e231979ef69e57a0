# The host closed with work of every kind in flight, against the network page's servers.
dz_page_test(close_busy "file://${CMAKE_CURRENT_SOURCE_DIR}/close-busy.html?net={net}&dir={dir}" NET
    STDOUT "^closing\n$" TIMEOUT 60 PREPARE busy-prepare.cmake)
# A cheap call beside long file work, and a close that does not wait for that work.
dz_page_test(long_work long-work.html TIMEOUT 30 PREPARE long-work-prepare.cmake)
# A first page closes itself however it got there.
dz_page_test(close_navigated close-navigated.html)
