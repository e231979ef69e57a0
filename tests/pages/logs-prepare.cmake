# cmake -DROOT=folder -P logs-prepare.cmake: a fresh, empty folder for a page whose log is read after it.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
