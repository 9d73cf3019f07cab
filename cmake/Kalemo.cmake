# Helpers shared by every module's CMakeLists.txt.
include(GoogleTest)

# kalemo_module(<name> SOURCES ... [DEPS ...])
# A static library `kalemo_<name>`; headers are included as "<module>/<file>.hpp" from src/.
# DEPS are linked PRIVATE: a module or test names every module and library it includes
# itself. A module may link only modules defined before it, so the modules stay a ladder.
function(kalemo_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  foreach(dep IN LISTS M_DEPS)
    if(dep MATCHES "^kalemo_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "kalemo_${name} links ${dep}, which is not defined before it (see KALEMO_MODULES)")
    endif()
  endforeach()
  add_library(kalemo_${name} STATIC ${M_SOURCES})
  target_include_directories(kalemo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${KALEMO_GENERATED_DIR})
  target_link_libraries(kalemo_${name} PRIVATE ${M_DEPS})
  target_compile_options(kalemo_${name} PRIVATE ${KALEMO_WARNINGS})
endfunction()

# kalemo_test(<name> SOURCES ... [DEPS ...] [COST <seconds>])
# A GoogleTest executable `test_<name>`, each test registered with ctest. COST marks a test that
# runs far longer than the rest: ctest starts it first, so that it does not run on alone at the end.
function(kalemo_test name)
  cmake_parse_arguments(T "" "COST" "SOURCES;DEPS" ${ARGN})
  if(NOT T_COST)
    set(T_COST 0)
  endif()
  add_executable(test_${name} ${T_SOURCES})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests ${KALEMO_GENERATED_DIR})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(test_${name} PRIVATE ${KALEMO_WARNINGS})
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "KALEMO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" COST ${T_COST})
  add_dependencies(backend_tests test_${name})
endfunction()

# Every test executable ctest runs, with what they link: the sanitizer build builds only this.
add_custom_target(backend_tests)
