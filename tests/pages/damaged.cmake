# A profile with damaged files: the host starts from its defaults and keeps each file aside.
dz_page_test(damaged damaged.html PREPARE damaged-prepare.cmake CHECK damaged-check.cmake)
