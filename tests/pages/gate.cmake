# Hostile paths from a real page: every road toward the host's own state and the user's start-up
# files, against every member that writes or opens, with the home folder inside the scratch root.
dz_page_test(gate "{server}/gate.html" SERVE TIMEOUT 60 PREPARE gate-prepare.cmake
    ENVIRONMENT "PATH={root}/bin:$ENV{PATH}" HOME={root}/home XDG_CONFIG_HOME={root}/home/.config
        XDG_DATA_HOME={root}/home/.local/share)
