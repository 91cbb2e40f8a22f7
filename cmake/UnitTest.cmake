include(GoogleTest)
# add_unit_test(NAME [WIDGETS] SOURCES ... LIBS ...): one GoogleTest binary
# linked to the libraries it tests. WIDGETS tests get a QApplication (their
# own main) and the test-support helpers; all run on Qt's offscreen platform.
function(add_unit_test name)
  cmake_parse_arguments(UT "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${UT_SOURCES})
  if(UT_WIDGETS)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${name} PRIVATE ${UT_LIBS} Qt6::Test GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${UT_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
