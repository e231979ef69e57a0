# The examples of the README and the reference, each run as it is written: a page in the real host,
# which fails on an uncaught error or rejection as on any status but 0. An example that needs a
# display says so in its fence and is reported skipped.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB dz_example_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/objects/*.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${dz_example_sources} ${CMAKE_CURRENT_SOURCE_DIR}/docexamples.py)
execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/docexamples.py
        ${CMAKE_CURRENT_BINARY_DIR}/examples ${PROJECT_SOURCE_DIR} ${dz_example_sources}
    OUTPUT_VARIABLE dz_examples
    RESULT_VARIABLE dz_examples_status)
if(NOT dz_examples_status EQUAL 0)
    message(FATAL_ERROR "the examples of the documentation could not be written")
endif()
string(REPLACE "\n" ";" dz_examples "${dz_examples}")
foreach(line IN LISTS dz_examples)
    if(line STREQUAL "")
        continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 name)
    list(GET fields 1 page)
    if(page STREQUAL "-")
        list(GET fields 2 why)
        add_test(NAME page.example.${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${why}")
        set_tests_properties(page.example.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
    else()
        dz_page_test(example.${name} "file://${page}" STDOUT "")
    endif()
endforeach()
