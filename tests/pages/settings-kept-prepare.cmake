# cmake -DROOT=folder -P settings-kept-prepare.cmake: an INI file with a line that is no setting,
# and a folder for a store whose folder the page removes and makes again.
file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/g.ini "old=1\nno equals sign\n")
file(MAKE_DIRECTORY ${ROOT}/d)
