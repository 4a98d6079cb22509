# Every CTest test carries a label (and with it the timeout plim_test and plim_test_properties
# give, tests/CMakeLists.txt): a test added with add_test alone fails this check, naming it.
# cmake -DBUILD_DIR=... -P labels_check.cmake
function(test_names out)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BUILD_DIR} -N ${ARGN}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -N ${ARGN} failed (${status})")
  endif()
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" lines "${listing}")
  list(TRANSFORM lines REPLACE "Test +#[0-9]+: " "")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()
test_names(all)
test_names(labelled -L .)
list(REMOVE_ITEM all ${labelled})
if(all)
  list(JOIN all "\n  " names)
  message(FATAL_ERROR "tests without a label (give them a timeout and labels with "
    "plim_test_properties, tests/CMakeLists.txt):\n  ${names}")
endif()
message(STATUS "every test has a label")
