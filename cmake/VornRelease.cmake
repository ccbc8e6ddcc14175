# The release build: one statically linked `vorn` that holds every module, the action
# library as a static archive, and the files they ship, laid out below release/ of the
# build tree as they are installed below /usr. Both link the very objects of the
# development build's shared libraries; nothing is compiled twice.
set(VORN_RELEASE_DIR ${PROJECT_BINARY_DIR}/release)
pkg_check_modules(VORN_EMBEDDED_PYTHON REQUIRED python3-embed)

# The system libraries as static archives, for a program without NEEDED entries.
set(vorn_static_libraries)
foreach(library sqlite3 z bz2 expat pcre2-8 uuid python${VORN_EMBEDDED_PYTHON_VERSION})
  string(MAKE_C_IDENTIFIER "VORN_STATIC_${library}" variable)
  find_library(${variable} NAMES lib${library}.a REQUIRED)
  list(APPEND vorn_static_libraries ${${variable}})
endforeach()
set(VORN_STATIC_LINK -static -Wl,--start-group ${vorn_static_libraries} -Wl,--end-group -lm -ldl -lpthread)

# vorn_module_closure(<out> <module target>...): the modules given and every module they link.
function(vorn_module_closure out)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending module)
    if(module IN_LIST seen OR NOT TARGET ${module}_objects)
      continue()
    endif()
    list(APPEND seen ${module})
    get_target_property(linked ${module} LINK_LIBRARIES)
    if(linked)
      list(APPEND pending ${linked})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# vorn_static_executable(<name> [SOURCES <file>...] MODULES <module target>...): a statically
# linked program made of its sources and the objects of the modules and what they link.
function(vorn_static_executable name)
  cmake_parse_arguments(S "" "" "SOURCES;MODULES" ${ARGN})
  vorn_module_closure(modules ${S_MODULES})
  # Modules start up in link order: by name, the order in which the development build
  # loads its agent modules, so agents register in the same order in both builds.
  list(SORT modules)
  set(objects)
  foreach(module IN LISTS modules)
    list(APPEND objects $<TARGET_OBJECTS:${module}_objects>)
  endforeach()
  add_executable(${name} ${S_SOURCES} ${objects})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  foreach(module IN LISTS modules)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${module}_objects,INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_link_options(${name} PRIVATE -static)
  target_link_libraries(${name} PRIVATE ${VORN_STATIC_LINK})
endfunction()

# The executable: the launcher and every module.
get_property(vorn_all_modules GLOBAL PROPERTY VORN_MODULES)
vorn_static_executable(vorn_release MODULES ${vorn_all_modules})
target_sources(vorn_release PRIVATE $<TARGET_OBJECTS:vorn_launcher_objects>)
set_target_properties(vorn_release PROPERTIES OUTPUT_NAME vorn RUNTIME_OUTPUT_DIRECTORY ${VORN_RELEASE_DIR}/bin)
install(PROGRAMS $<TARGET_FILE:vorn_release> DESTINATION bin)

# The action library for the upgrade stages: its objects and those of the modules it links.
vorn_module_closure(vorn_actor_modules vorn_actor)
set(vorn_actor_objects)
foreach(module IN LISTS vorn_actor_modules)
  list(APPEND vorn_actor_objects $<TARGET_OBJECTS:${module}_objects>)
endforeach()
add_library(vorn_actor_archive STATIC ${vorn_actor_objects})
set_target_properties(vorn_actor_archive PROPERTIES OUTPUT_NAME vorn_actor LINKER_LANGUAGE CXX
  ARCHIVE_OUTPUT_DIRECTORY ${VORN_RELEASE_DIR}/lib)
target_include_directories(vorn_actor_archive INTERFACE ${PROJECT_SOURCE_DIR}/src)
install(FILES $<TARGET_FILE:vorn_actor_archive> DESTINATION lib64)

# The few standard modules the embedded Python parser imports, from the interpreter whose
# library is linked in, as a Python home of their own.
set(vorn_python_home ${VORN_RELEASE_DIR}/share/vorn/python)
set(vorn_python ${VORN_EMBEDDED_PYTHON_PREFIX}/bin/python${VORN_EMBEDDED_PYTHON_VERSION})
add_custom_command(OUTPUT ${vorn_python_home}/files
  COMMAND ${vorn_python} -I -S ${PROJECT_SOURCE_DIR}/packaging/python_home.py ${vorn_python_home}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/python_home.py
  COMMENT "Collecting the standard modules of the embedded Python parser")
add_custom_target(vorn_release_python ALL DEPENDS ${vorn_python_home}/files)
add_dependencies(vorn_release vorn_release_python)
install(DIRECTORY ${vorn_python_home} DESTINATION share/vorn)

# The configuration file of the upgrade stages, with the values they use when it is absent.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vorn.conf DESTINATION /etc/vorn)
