# cmake -DROOT=folder -P logs-prepare.cmake: a fresh folder for the log page's profile.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
