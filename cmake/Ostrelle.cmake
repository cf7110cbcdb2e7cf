# Warnings as errors on everything we write.
function(ostrelle_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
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
function(ostrelle_export_list target export_file)
  file(STRINGS ${export_file} lines REGEX "^[ \t]*[0-9]")
  set(script "{\n  global:\n")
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
