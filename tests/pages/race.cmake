# Writes beside a second process that turns the name written into a link to the registry and back
# without pause: every write lands at the name, none goes through the link.
dz_page_test(race "{server}/race.html" SERVE TIMEOUT 120 PREPARE race-prepare.cmake
    SWAP {root}/profile/data/race {root}/profile/registry.json)
