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

# vorn_test(<deliverable> [NAME <exe>] SOURCES <file>... [USES <target>...])
# One GoogleTest executable labelled with the deliverable it tests. Every test case
# runs in a process of its own, which the test programs' main (tests/testkit) moves into
# the private mount namespace with throwaway system trees that tests/sandbox describes.
function(vorn_test label)
  cmake_parse_arguments(T "" "NAME" "SOURCES;USES" ${ARGN})
  if(NOT T_NAME)
    set(T_NAME test_${label})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE vorn_${label} vorn_testkit GTest::gtest GTest::gmock ${T_USES})
  vorn_test_code(${T_NAME})
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
endfunction()
