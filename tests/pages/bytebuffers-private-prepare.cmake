# cmake -DROOT=folder -P bytebuffers-private-prepare.cmake: a profile with the sandbox on, so that
# byte buffers are files, and the temporary folder they go to.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT}/tmp)
file(WRITE ${ROOT}/profile/qmr/kcmc.json "{\"sandbox\": {\"cefSandbox\": true}}\n")
