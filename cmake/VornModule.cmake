# Every folder below src/vorn (and tests/vorn) that holds a CMakeLists.txt is added
# on its own, so a folder's file only declares its modules and never adds subfolders.
function(vorn_add_all_folders root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS LIST_DIRECTORIES false ${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir ${list_file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Test code is glue around the modules, which keep their optimisation: compiled without it,
# a test source builds in half the time and a failing case is easier to follow.
function(vorn_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# vorn_module(<name> [LOADS <deliverable>...] [USES <target>...] [SOURCES <file>...])
# Declares the deliverable <name> as the shared library vorn_<name>. LOADS names the
# deliverables it loads; USES names stand-ins and system libraries. Without SOURCES the
# sources are <name>.cpp and every .cpp in the folder <name>/ beside it.
function(vorn_module name)
  cmake_parse_arguments(M "" "" "LOADS;USES;SOURCES" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  endif()
  list(TRANSFORM M_LOADS PREPEND vorn_)
  # The objects are compiled once: the shared library of the development build and the
  # static release build (cmake/VornRelease.cmake) both link them. An object library has
  # no link step, so linking it to the other modules only hands it their compile settings.
  add_library(vorn_${name}_objects OBJECT ${M_SOURCES})
  target_include_directories(vorn_${name}_objects PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vorn_${name}_objects PUBLIC ${M_LOADS} ${M_USES})
  add_library(vorn_${name} SHARED $<TARGET_OBJECTS:vorn_${name}_objects>)
  set_target_properties(vorn_${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(vorn_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vorn_${name} PUBLIC ${M_LOADS} ${M_USES})
  set_property(GLOBAL APPEND PROPERTY VORN_MODULES vorn_${name})
endfunction()

# vorn_standin(<name> ...): same form as vorn_module, for our layer in place of a
# module that the platform normally provides.
function(vorn_standin name)
  vorn_module(${name} ${ARGN})
endfunction()

# vorn_test(<deliverable> [NAME <part>] SOURCES <file>... [USES <target>...])
# The tests of one deliverable, labelled with it. Every test case runs in a process of
# its own, which the test programs' main (tests/testkit) moves into the private mount
# namespace with throwaway system trees that tests/sandbox describes.
#
# The tests declared in one folder are built into one program, tests_<folder>: compiled
# together, GoogleTest, GoogleMock and nlohmann/json are parsed and instantiated once for
# the folder instead of once per deliverable, which halves the tests' compile time. Each
# call declares the interface library <part> (default test_<deliverable>), which carries
# the part's libraries, compile definitions and build dependencies into that program, and
# its cases are found in the program by the names of the suites its sources define.
function(vorn_test label)
  cmake_parse_arguments(T "" "NAME" "SOURCES;USES" ${ARGN})
  if(NOT T_NAME)
    set(T_NAME test_${label})
  endif()
  add_library(${T_NAME} INTERFACE)
  target_link_libraries(${T_NAME} INTERFACE vorn_${label} ${T_USES})
  list(TRANSFORM T_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  _vorn_test_suites(suites ${T_SOURCES})
  foreach(suite IN LISTS suites)
    get_property(owner DIRECTORY PROPERTY VORN_TEST_SUITE_${suite})
    if(owner AND NOT owner STREQUAL label)
      message(FATAL_ERROR "test suite ${suite} is defined for both ${owner} and ${label} in "
        "${CMAKE_CURRENT_SOURCE_DIR}: rename one, the folder's tests share one program")
    endif()
    set_property(DIRECTORY PROPERTY VORN_TEST_SUITE_${suite} ${label})
    set_property(DIRECTORY APPEND PROPERTY VORN_TEST_LABEL_SUITES_${label} ${suite})
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY VORN_TEST_SOURCES ${T_SOURCES})
  set_property(DIRECTORY APPEND PROPERTY VORN_TEST_PARTS ${T_NAME})
  get_property(labels DIRECTORY PROPERTY VORN_TEST_LABELS)
  if(NOT label IN_LIST labels)
    set_property(DIRECTORY APPEND PROPERTY VORN_TEST_LABELS ${label})
  endif()
  get_property(deferred DIRECTORY PROPERTY VORN_TEST_PROGRAM_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY VORN_TEST_PROGRAM_DEFERRED ON)
    cmake_language(DEFER CALL _vorn_test_program)
  endif()
endfunction()

# The names that the sources' cases begin with: the suites of TEST, TEST_F and TYPED_TEST
# and the prefixes of the parameterised and typed suites' instantiations (a typed suite of
# a shared header is instantiated by each part under a name of its own).
function(_vorn_test_suites out)
  set(suites)
  foreach(source IN LISTS ARGN)
    file(READ ${source} text)
    string(REGEX MATCHALL "(^|\n)[ \t]*(INSTANTIATE_(TYPED_)?TEST_SUITE_P|(TYPED_)?TEST(_F|_P)?)\\([ \t\r\n]*[A-Za-z_0-9]+"
      found "${text}")
    foreach(match IN LISTS found)
      string(REGEX REPLACE ".*\\([ \t\r\n]*" "" suite "${match}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# GoogleTest's filter for the cases whose names begin with these names.
function(_vorn_test_filter out)
  set(patterns)
  foreach(suite IN LISTS ARGN)
    list(APPEND patterns "${suite}.*" "${suite}/*")
  endforeach()
  list(JOIN patterns ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# The folder's test program, made once every vorn_test of the folder has been read.
function(_vorn_test_program)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^vorn/" "" folder "${folder}")
  string(REPLACE "/" "_" folder "${folder}")
  set(program tests_${folder})
  get_property(sources DIRECTORY PROPERTY VORN_TEST_SOURCES)
  get_property(parts DIRECTORY PROPERTY VORN_TEST_PARTS)
  get_property(labels DIRECTORY PROPERTY VORN_TEST_LABELS)
  list(REMOVE_DUPLICATES sources)
  add_executable(${program} ${sources})
  target_link_libraries(${program} PRIVATE ${parts} vorn_testkit GTest::gtest GTest::gmock)
  vorn_test_code(${program})
  set(every_suite)
  foreach(label IN LISTS labels)
    get_property(suites DIRECTORY PROPERTY VORN_TEST_LABEL_SUITES_${label})
    if(NOT suites)
      message(FATAL_ERROR "no test suite found for ${label} in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(APPEND every_suite ${suites})
    _vorn_test_filter(filter ${suites})
    gtest_discover_tests(${program} TEST_FILTER "${filter}" DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
  endforeach()
  # A case that no deliverable's suites name would never run: the program must list none.
  _vorn_test_filter(filter ${every_suite})
  add_test(NAME ${program}.EveryCaseHasItsDeliverable
    COMMAND ${program} --gtest_list_tests "--gtest_filter=-${filter}")
  set_tests_properties(${program}.EveryCaseHasItsDeliverable PROPERTIES LABELS testkit
    FAIL_REGULAR_EXPRESSION "[A-Za-z]")
endfunction()
