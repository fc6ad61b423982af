# One static library per folder. Its sources are the folder's *.cpp and those of
# its topic subfolders (globbed, so a new unit needs no edit here), leaving out
# tests/, bench/ and any subfolder that is a target of its own. The folder
# itself is the one public include path: includes name a header by its path
# below the folder ("text/CXString.h").
#
#   vosk_library(name DEPS <targets> TEST_DEPS <targets> BENCH_DEPS <targets>
#                EXCLUDE <subfolders built by another rule>)
#
# tests/*.cpp become one GoogleTest program (name_tests, each test its own ctest
# entry); bench/*.cpp one Google Benchmark program (name_bench) when VOSK_BENCH.
# Units listed in cmake/UnityApart.txt compile on their own, outside the unity
# batches, because a name at their file scope meets another unit's.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/UnityApart.txt VOSK_UNITY_APART REGEX "^[^#]")
list(TRANSFORM VOSK_UNITY_APART PREPEND ${CMAKE_CURRENT_LIST_DIR}/../)
set(VOSK_UNITY_APART ${VOSK_UNITY_APART} CACHE INTERNAL "")

function(vosk_unity_apart)
  foreach(_f IN LISTS ARGN)
    get_filename_component(_abs ${_f} ABSOLUTE)
    foreach(_a IN LISTS VOSK_UNITY_APART)
      get_filename_component(_aa ${_a} ABSOLUTE)
      if(_abs STREQUAL _aa)
        set_source_files_properties(${_f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

function(vosk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;BENCH_DEPS;EXCLUDE" ${ARGN})
  set(_here ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS LIST_DIRECTORIES false ${_here}/*.cpp ${_here}/*.c)
  # Folders that hold their own target are left to it.
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${_here}/*/CMakeLists.txt)
  set(_own_targets "")
  foreach(_l IN LISTS _lists)
    get_filename_component(_d ${_l} DIRECTORY)
    list(APPEND _own_targets ${_d})
  endforeach()
  set(_src "")
  foreach(_f IN LISTS _all)
    file(RELATIVE_PATH _rel ${_here} ${_f})
    if(_rel MATCHES "(^|/)(tests|bench)/")
      continue()
    endif()
    set(_excluded FALSE)
    foreach(_x IN LISTS ARG_EXCLUDE)
      if(_rel MATCHES "^${_x}/")
        set(_excluded TRUE)
      endif()
    endforeach()
    if(_excluded)
      continue()
    endif()
    set(_skip FALSE)
    foreach(_d IN LISTS _own_targets)
      string(FIND "${_f}" "${_d}/" _at)
      if(_at EQUAL 0)
        set(_skip TRUE)
      endif()
    endforeach()
    if(NOT _skip)
      list(APPEND _src ${_f})
    endif()
  endforeach()

  if(_src)
    vosk_unity_apart(${_src})
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${_here})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  else()
    # A folder whose code is all in headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_here})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()

  file(GLOB _tests CONFIGURE_DEPENDS ${_here}/tests/*.cpp)
  if(_tests AND VOSK_TESTS)
    vosk_unity_apart(${_tests})
    add_executable(${name}_tests ${_tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} vosk_testsupport
                          GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE VOSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    separate_arguments(_test_flags UNIX_COMMAND "${VOSK_TEST_FLAGS}")
    target_compile_options(${name}_tests PRIVATE ${_test_flags})
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${VOSK_TEST_TIMEOUT})
  endif()

  file(GLOB _bench CONFIGURE_DEPENDS ${_here}/bench/*.cpp)
  if(_bench AND VOSK_BENCH)
    find_package(benchmark REQUIRED)
    vosk_unity_apart(${_bench})
    # Compiled when asked for (the "benchmarks" target: CI and landings), so a
    # developer's everyday build stays small.
    add_executable(${name}_bench EXCLUDE_FROM_ALL ${_bench})
    add_dependencies(benchmarks ${name}_bench)
    target_link_libraries(${name}_bench PRIVATE ${name} ${ARG_BENCH_DEPS} vosk_testsupport
                          benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${name}_bench PRIVATE VOSK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# vosk_tests_in_rounds(program [SHARDS n]): a ctest entry running the whole
# program twice in one process, its test environments made again for the
# second round, as --gtest_repeat does: a test that holds only in a fresh
# process, or state one round leaves freed for the next, fails it.
# What a round leaves freed is AddressSanitizer's to find, so ThreadSanitizer's
# suite (which runs every test once already, several times slower) has no such
# entry. A whole program twice takes minutes under load: the entry gets four
# tests' time and a high cost, so ctest starts it among the first rather than
# leaving it to run alone at the end. A program too long for that time runs
# in n entries instead, each a process of its own running its share of the
# program's tests twice (GoogleTest's shards: test i of the program's order
# goes to share i mod n), so together they run every test in two rounds.
function(vosk_tests_in_rounds program)
  cmake_parse_arguments(ARG "" "SHARDS" "" ${ARGN})
  if(VOSK_TSAN)
    return()
  endif()
  math(EXPR _limit "${VOSK_TEST_TIMEOUT} * 4")
  set(_command ${program} --gtest_repeat=2 --gtest_recreate_environments_when_repeating --gtest_brief=1)
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${program}.EveryTestPassesAgainInALaterRound COMMAND ${_command})
    set_tests_properties(${program}.EveryTestPassesAgainInALaterRound PROPERTIES TIMEOUT ${_limit} COST 10000)
    return()
  endif()
  math(EXPR _last "${ARG_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_name ${program}.EveryTestPassesAgainInALaterRound.Share${_n}Of${ARG_SHARDS})
    add_test(NAME ${_name} COMMAND ${_command})
    set_tests_properties(${_name} PROPERTIES TIMEOUT ${_limit} COST 10000
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_i}")
  endforeach()
endfunction()
