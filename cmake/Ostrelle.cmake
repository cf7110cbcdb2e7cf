# Warnings as errors on everything we write.
function(ostrelle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 warns of overlapping copies inside libstdc++'s own string code when it inlines
  # at -O3 (GCC bug 105329): a false alarm that would stop the Release build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# Source files of a folder, picked up as they are added.
function(ostrelle_sources out)
  set(found)
  foreach(dir IN LISTS ARGN)
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND found ${dir_sources})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Makes the linker's export list of a shared library from its export file
# ("ordinal name" per line, '#' starts a comment) so that nothing else is exported.
# With NODE, the exports carry that symbol version, so that a later incompatible change of
# a call can keep the old one under its old version beside the new.
function(ostrelle_export_list target export_file)
  cmake_parse_arguments(ARG "" "NODE" "" ${ARGN})
  file(STRINGS ${export_file} lines REGEX "^[ \t]*[0-9]")
  set(script "${ARG_NODE} {\n  global:\n")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*[0-9]+[ \t]+([A-Za-z_][A-Za-z0-9_]*).*$" "\\1" name "${line}")
    string(APPEND script "    ${name};\n")
  endforeach()
  string(APPEND script "  local: *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${map} "${script}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${export_file})
  target_link_options(${target} PRIVATE "-Wl,--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# The symbol version of a public library's exports: its name in capitals and the ABI number.
function(ostrelle_version_node out target)
  string(TOUPPER "${target}_${OSTRELLE_ABI_VERSION}" node)
  set(${out} ${node} PARENT_SCOPE)
endfunction()

# A public library: SONAME lib<target>.so.<ABI>, file lib<target>.so.<ABI>.<minor>.<patch>,
# and its exports, versioned, from its export file.
function(ostrelle_public_library target export_file)
  set_target_properties(${target} PROPERTIES SOVERSION ${OSTRELLE_ABI_VERSION}
    VERSION ${OSTRELLE_ABI_VERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
  ostrelle_version_node(node ${target})
  ostrelle_export_list(${target} ${export_file} NODE ${node})
endfunction()
