# mq_platform_library(NAME SOURCES... [DEPS targets...])
# A platform folder's library: target mq_<name>, alias mq::<name>, headers included as
# "platform/<name>/Header.h" from the src folder.
# Sources of a target that exist. In a shared working tree a file may not be there yet: it is
# left out with a warning rather than breaking everyone's configure step. In CI a missing source
# is an error, so that a commit that forgot a file cannot pass with a smaller target.
function(mq_existing_sources out target)
  set(present "")
  foreach(src IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src} OR IS_ABSOLUTE ${src})
      list(APPEND present ${src})
    elseif("$ENV{CI}" STREQUAL "true")
      message(FATAL_ERROR "${target}: source ${src} does not exist")
    else()
      message(WARNING "${target}: source ${src} does not exist; left out")
    endif()
  endforeach()
  set(${out} "${present}" PARENT_SCOPE)
endfunction()

# The simulation's inner loops: in the sanitizer tree, unoptimised, they make every test that
# drives a car several times slower than the checks themselves do.
set(MQ_SANITIZE_OPTIMISED core physics vehicle render assets)
function(mq_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  mq_existing_sources(present mq_${name} ${ARG_SOURCES})
  if(NOT present)
    message(WARNING "mq_${name}: no sources yet; library not built")
    return()
  endif()
  add_library(mq_${name} STATIC ${present})
  add_library(mq::${name} ALIAS mq_${name})
  target_include_directories(mq_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(mq_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  if(MQ_SANITIZE AND name IN_LIST MQ_SANITIZE_OPTIMISED)
    target_compile_options(mq_${name} PRIVATE -O1)
  endif()
endfunction()

# mq_test(NAME SOURCES... [LIBS targets...] [LABELS labels...])
# A GoogleTest executable whose cases each become one CTest test.
function(mq_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  mq_existing_sources(present ${name} ${ARG_SOURCES})
  if(NOT present)
    message(WARNING "${name}: no sources yet; test not built")
    return()
  endif()
  add_executable(${name} ${present})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Helpers shared by the suites: "support/<Header>.h".
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE MQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             MQ_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(props TIMEOUT 600)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  set_property(GLOBAL APPEND PROPERTY MQ_TEST_TARGETS ${name})
endfunction()

# One test that every other test's name is readable (see cmake/CheckTestNames.cmake). Added once
# every folder has declared its tests.
function(mq_add_test_name_check)
  get_property(targets GLOBAL PROPERTY MQ_TEST_TARGETS)
  if(NOT targets)
    return()
  endif()
  set(executables "")
  foreach(t IN LISTS targets)
    list(APPEND executables "$<TARGET_FILE:${t}>")
  endforeach()
  add_test(NAME TestNames.ShowNoRawBytes
           COMMAND ${CMAKE_COMMAND} "-DEXECUTABLES=${executables}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckTestNames.cmake)
  # `mq_tests` builds what the tests need and nothing else (no tools or benchmarks of their own):
  # every test executable and the programs the tests start.
  add_custom_target(mq_tests)
  add_dependencies(mq_tests ${targets})
  foreach(program IN ITEMS mirquenta mirquenta-server)
    if(TARGET ${program})
      add_dependencies(mq_tests ${program})
    endif()
  endforeach()
endfunction()
if(MQ_BUILD_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL mq_add_test_name_check)
endif()

# mq_bench(NAME SOURCES... [LIBS targets...]): a Google Benchmark executable.
function(mq_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE MQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
