# Shared helpers of the build.

include(GoogleTest)

set(VEMLOR_TESTDATA "${CMAKE_SOURCE_DIR}/tests/testdata" CACHE STRING
    "Folder of real seismic files used by the tests (with expected.json), or none to run without them")

# A stuck case fails after this many seconds instead of holding up the run;
# the slowest case took 33 s under the sanitizers, and up to 87 s while other
# builds kept the 8 cores busy (load average about 20); 13 s in the optimised
# build.
set(VEMLOR_TEST_TIMEOUT 180 CACHE STRING "Seconds a single test case may run")

# Qt wants a runtime folder of the user's own (mode 0700); the tests get one
# in the build folder instead of a warning on every case.
set(VEMLOR_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/test-runtime")
file(MAKE_DIRECTORY "${VEMLOR_TEST_RUNTIME_DIR}")
file(CHMOD "${VEMLOR_TEST_RUNTIME_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# vemlor_add_test(NAME src... LIBS lib...)
# One GoogleTest executable. Its test cases are found by CTest when it runs
# (never while building) and registered one by one as NAME.<Suite>.<Case>, so
# that `ctest -R` picks single cases and skipped cases show as skipped.
# Every case runs headless, with the real-file folder, the sanitizer options
# and a time limit.
function(vemlor_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VEMLOR_TESTDATA="${VEMLOR_TESTDATA}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_cases NO_PRETTY_VALUES
                       DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # A list-valued property does not survive gtest_discover_tests' PROPERTIES,
  # so the environment is set by a script that CTest reads after the cases
  # are registered.
  set(env "QT_QPA_PLATFORM=offscreen"
          "VEMLOR_TESTDATA=${VEMLOR_TESTDATA}"
          "XDG_RUNTIME_DIR=${VEMLOR_TEST_RUNTIME_DIR}"
          "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
          "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
          "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script}
       "if(${name}_cases)\n"
       "  set_tests_properties(\${${name}_cases} PROPERTIES ENVIRONMENT \"${env}\" TIMEOUT ${VEMLOR_TEST_TIMEOUT})\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# vemlor_add_bench(NAME src... LIBS lib...)
function(vemlor_add_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# vemlor_add_library(NAME DEPS dep...): one static library of every source in
# the calling folder (an interface library while the folder has none yet).
function(vemlor_add_library name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# vemlor_add_tests(PREFIX LIBS lib...): every *_test.cpp of the calling folder
# is one test executable named PREFIX_<file>, or just <file> when the file's
# name already starts with PREFIX_ (codec/codec_aux_test.cpp: codec_aux_test).
function(vemlor_add_tests prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    if(NOT n MATCHES "^${prefix}_")
      set(n ${prefix}_${n})
    endif()
    vemlor_add_test(${n} ${src} LIBS ${T_LIBS})
  endforeach()
endfunction()
