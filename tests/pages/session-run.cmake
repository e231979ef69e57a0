# Run by netserver once its servers listen:
#     cmake -DNET=address -DPEER=address -DROOT=folder -DRUNNER=page_runner -DHOST=host -DPAGES=folder
#           -P session-run.cmake
# A fresh profile whose account names NET as its one service, then the session page in the host.
file(REMOVE_RECURSE ${ROOT})
file(WRITE ${ROOT}/profile/account.json "{\"services\": [\"${NET}\"]}\n")
execute_process(
    COMMAND ${RUNNER} --status 0 --stdout "all passed" --serve ${PAGES} --
        ${HOST} --headless --profile ${ROOT}/profile --timeout 30 "{server}/session.html?net=${NET}&peer=${PEER}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the session page failed")
endif()
