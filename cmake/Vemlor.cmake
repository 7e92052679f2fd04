# Shared helpers of the build.

set(VEMLOR_TESTDATA "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH "Folder of real seismic files used by the tests")

# vemlor_add_test(NAME src... LIBS lib...)
# One GoogleTest executable, registered with CTest as one test. Widget tests
# run headless; the real-file folder is handed over in VEMLOR_TESTDATA.
function(vemlor_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VEMLOR_TESTDATA="${VEMLOR_TESTDATA}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen"
          "VEMLOR_TESTDATA=${VEMLOR_TESTDATA}"
          "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
          "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
          "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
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
# is one test executable named PREFIX_<file>.
function(vemlor_add_tests prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${srcs})
    get_filename_component(n ${src} NAME_WE)
    vemlor_add_test(${prefix}_${n} ${src} LIBS ${T_LIBS})
  endforeach()
endfunction()
