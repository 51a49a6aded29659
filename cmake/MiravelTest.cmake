# miravel_test(NAME <name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, run by CTest headless, in a fresh temporary working folder per test
# (the fixtures take care of the folder; the program works in its current directory).
function(miravel_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} miravel_test_support GTest::gtest)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;MIRAVEL_SOURCES=${PROJECT_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()
