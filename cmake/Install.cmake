# What `cmake --install` puts where. Only libvimbridge and libsmibridge go into the public
# library folder; every other shared library of the mail system is an implementation detail
# and goes into a private folder beside it, found through a RUNPATH relative to $ORIGIN, so
# that it cannot clash with another package's library of the same name. Libraries and tools
# are picked up from their folders, so new ones are installed without a rule of their own.
#
# Components (one Debian package each): runtime (the libraries and the README),
# development (headers, library links, pkg-config and CMake files), tools (the two
# commands and the manual pages).

set(OSTRELLE_PUBLIC_LIBRARIES vimbridge smibridge)
set(OSTRELLE_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/ostrelle)
set(OSTRELLE_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ostrelle)

# "$ORIGIN/<path from one installed folder to another>"; relative folders stay valid when
# `cmake --install --prefix` names another prefix than the configured one.
function(ostrelle_origin_path out from to)
  file(RELATIVE_PATH path ${CMAKE_INSTALL_PREFIX}/${from} ${CMAKE_INSTALL_PREFIX}/${to})
  if(path STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${path}" PARENT_SCOPE)
  endif()
endfunction()

# Every target made in a folder and the folders below it.
function(ostrelle_targets_below out folder)
  get_property(found DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    ostrelle_targets_below(below ${subfolder})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The shared libraries and modules (loaded with dlopen, such as the remote-mail library) of
# the libraries' folders, and the programs of tools/.
set(shared_libraries)
foreach(folder mailsystem vimbridge smibridge)
  ostrelle_targets_below(targets ${PROJECT_SOURCE_DIR}/${folder})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND shared_libraries ${target})
    endif()
  endforeach()
endforeach()
set(tools)
ostrelle_targets_below(targets ${PROJECT_SOURCE_DIR}/tools)
foreach(target IN LISTS targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    list(APPEND tools ${target})
  elseif(type STREQUAL "SHARED_LIBRARY")
    list(APPEND shared_libraries ${target})
  endif()
endforeach()

ostrelle_origin_path(public_to_private ${CMAKE_INSTALL_LIBDIR} ${OSTRELLE_PRIVATE_LIBDIR})
ostrelle_origin_path(private_to_private ${OSTRELLE_PRIVATE_LIBDIR} ${OSTRELLE_PRIVATE_LIBDIR})
ostrelle_origin_path(tools_to_public ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
ostrelle_origin_path(tools_to_private ${CMAKE_INSTALL_BINDIR} ${OSTRELLE_PRIVATE_LIBDIR})

foreach(library IN LISTS shared_libraries)
  if(library IN_LIST OSTRELLE_PUBLIC_LIBRARIES)
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "${public_to_private}")
    install(TARGETS ${library}
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
  else()
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "${private_to_private}")
    install(TARGETS ${library} LIBRARY DESTINATION ${OSTRELLE_PRIVATE_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
  endif()
endforeach()
foreach(tool IN LISTS tools)
  set_target_properties(${tool} PROPERTIES INSTALL_RPATH "${tools_to_public};${tools_to_private}")
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endforeach()

# The client headers: vim.h and what it includes, vimstatus.h, smi.h.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vimbridge/include/ ${PROJECT_SOURCE_DIR}/smibridge/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ostrelle COMPONENT development FILES_MATCHING PATTERN "*.h")

# pkg-config files, relocatable: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH pkgconfig_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
file(RELATIVE_PATH prefix_to_libdir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH prefix_to_includedir ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
foreach(interface vim smi)
  if(interface STREQUAL "vim")
    set(pc_library vimbridge)
    set(pc_description "The VIM messaging interface over Simple MAPI")
  else()
    set(pc_library smibridge)
    set(pc_description "The SMI messaging interface over Simple MAPI")
  endif()
  set(pc_name ostrelle-${interface})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ostrelle.pc.in ${PROJECT_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

# The CMake package: find_package(Ostrelle) gives Ostrelle::vim and Ostrelle::smi.
include(CMakePackageConfigHelpers)
set(OSTRELLE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ostrelle)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OstrelleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OstrelleConfig.cmake INSTALL_DESTINATION ${OSTRELLE_CMAKEDIR}
  PATH_VARS OSTRELLE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OstrelleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OstrelleConfig.cmake ${PROJECT_BINARY_DIR}/OstrelleConfigVersion.cmake
  DESTINATION ${OSTRELLE_CMAKEDIR} COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
