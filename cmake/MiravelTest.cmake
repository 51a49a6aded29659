# miravel_test(NAME <name> SOURCES <files...> LIBS <targets...> [CORE])
# One GoogleTest executable, run by CTest headless, in a fresh temporary working folder per test
# (the fixtures take care of the folder; the program works in its current directory). CORE tests
# run without a QApplication and link no widget library.
function(miravel_test)
  cmake_parse_arguments(T "CORE" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_CORE)
    set(support miravel_test_core)
  else()
    set(support miravel_test_ui)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${support} GTest::gtest)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  # The sanitizers make the tool's tests (each a process started anew) several times slower.
  if(MIRAVEL_SANITIZE)
    set(limite 1200)
  else()
    set(limite 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;MIRAVEL_SOURCES=${PROJECT_SOURCE_DIR}"
    TIMEOUT ${limite})
endfunction()
