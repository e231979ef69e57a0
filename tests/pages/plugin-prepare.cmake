# cmake -DPLUGINS=folder -DSOURCE=folder [-DREMOVE=1] -P plugin-prepare.cmake: puts the test
# plug-in, with the pages' harness, among the program's plug-ins, or takes it away again.
file(REMOVE_RECURSE ${PLUGINS}/pagetest)
if(NOT REMOVE)
    file(COPY ${SOURCE}/plugin/ DESTINATION ${PLUGINS}/pagetest)
    file(COPY ${SOURCE}/harness.js DESTINATION ${PLUGINS}/pagetest/resources)
endif()
