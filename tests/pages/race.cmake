# Writes beside a second process that turns the name written into a link to the registry and back
# without pause: every write lands at the name, none goes through the link.
dz_page_test(race "{server}/race.html" SERVE TIMEOUT 120 PREPARE race-prepare.cmake
    SWAP {root}/profile/data/race {root}/profile/registry.json)
# An extraction beside a second process that swaps a folder it writes below for a link to a
# folder outside: nothing lands outside.
dz_page_test(race_zip race-zip.html TIMEOUT 60 PREPARE race-zip-prepare.cmake CHECK race-outside-check.cmake
    SWAP {root}/profile/data/out/a {root}/outside)
# getFileStatus beside a second process that swaps its name for a link to a named pipe, and fails
# the run when the pipe is opened for writing.
dz_page_test(race_fifo race-fifo.html TIMEOUT 60 PREPARE race-fifo-prepare.cmake
    SWAP {root}/profile/data/pipe {root}/pipe)
# SyncFolder.syncToLocal beside a second process that swaps a folder it writes below for a link to
# a folder outside: nothing lands outside.
dz_page_test(race_sync race-sync.html TIMEOUT 60 PREPARE race-sync-prepare.cmake CHECK race-outside-check.cmake
    SWAP {root}/local/kept/sub {root}/outside)
