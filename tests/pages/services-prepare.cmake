# cmake -DROOT=folder -P services-prepare.cmake: a fresh profile of the private network, whose
# data-collection address is the loopback host.
file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/profile/domains.json "{\"dc\": \"http://127.0.0.1/\"}")
file(WRITE ${ROOT}/profile/features.json "{\"supported\": [262144]}")
file(WRITE ${ROOT}/profile/qmr/kcmc.json "{\"HeaderContainsCsrf\": {\"support\": true}}")
