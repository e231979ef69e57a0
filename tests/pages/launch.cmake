# Detached starts from a real page: a profile prepared with a listed program below the add-ons.
dz_page_test(launch launch.html PREPARE launch-prepare.cmake CHECK launch-check.cmake
    ENVIRONMENT "PATH={root}/profile/data/bin:$ENV{PATH}")
