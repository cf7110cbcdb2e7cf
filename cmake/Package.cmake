# Debian packages, one per install component, made by `cpack -G DEB` in a build configured
# with the prefix /usr (scripts/package does both):
#   libostrelle<ABI>  runtime: libvimbridge, libsmibridge, the private mail-system libraries
#   libostrelle-dev   development: headers, the .so links, pkg-config and CMake files
#   ostrelle          tools: ostrelle, ostrelle-po and the manual pages
# dpkg-shlibdeps derives the dependencies on the GMime, SQLite, libcrypt and libxml2 runtime
# packages (and the C++ runtime) from the libraries' and tools' NEEDED entries; GLib's guess
# of attachment types reads the shared-mime-info database, which no library names; IMAP
# accounts check their servers' certificates against the system's CAs by default.
set(OSTRELLE_MAINTAINER "Ostrelle maintainers <maintainers@users.noreply.c-seed-08f872a4.example>"
  CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${OSTRELLE_MAINTAINER}")
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
# Each description: the summary line, then the long text.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "VIM and SMI messaging libraries over Simple MAPI
The shared libraries libvimbridge (the VIM interface) and libsmibridge (the SMI interface),
with the mail system they run on: Simple MAPI, a mail manager with its name service, and a
post office of Maildirs and SQLite.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "VIM and SMI messaging libraries: development files
The headers vim.h, vimstatus.h and smi.h, the pkg-config files ostrelle-vim and ostrelle-smi,
and the CMake package Ostrelle with the targets Ostrelle::vim and Ostrelle::smi.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Mail client and post office tool on the VIM and SMI libraries
ostrelle, a command-line mail client written against the VIM and SMI calls, and
ostrelle-po, which administers a post office.")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libostrelle${OSTRELLE_ABI_VERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS shared-mime-info)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS ca-certificates)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libostrelle-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ostrelle)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tools' libraries are in the runtime package, not yet installed when the tools'
# package is made: dpkg-shlibdeps finds them in the build folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shlibs file of the runtime package, so that packages built against the public
# libraries depend on it; the private libraries have none, nothing outside links them.
set(shlibs ${PROJECT_BINARY_DIR}/debian/shlibs)
file(WRITE ${shlibs} "")
foreach(library IN LISTS OSTRELLE_PUBLIC_LIBRARIES)
  file(APPEND ${shlibs} "lib${library} ${OSTRELLE_ABI_VERSION} ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
endforeach()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${shlibs})
include(CPack)
