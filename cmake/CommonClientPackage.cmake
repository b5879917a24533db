# Debian packages through CPack (`cpack -G DEB` in the build directory), one
# per install component:
#   libcommon-client1     runtime: the two shared libraries
#   libcommon-client-dev  dev: headers, link names, CMake package, .pc file
#   oska                  tool: the oska tool and its man page
# Dependencies on other packages come from dpkg-shlibdeps, plus the -dev
# packages that the installed headers and CMake package need. Each package
# has /usr/share/doc/<package>/ with the machine-readable copyright file and
# changelog.Debian.gz (cmake/debian/);
# the runtime package runs ldconfig through dpkg's trigger rather than from
# maintainer scripts (cmake/CommonClientDebTrigger.cmake says why that takes
# a step after CPack). docs/packaging.md has the details and lintian's view.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME common-client)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision: the version is 1.0.0-1, a package of an upstream
# release, whose changelog is changelog.Debian.gz. cmake/debian/changelog
# starts with this version (checked below).
set(COMMON_CLIENT_DEBIAN_REVISION 1)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${COMMON_CLIENT_DEBIAN_REVISION})
file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" _cc_changelog_top LIMIT_COUNT 1)
if(NOT _cc_changelog_top MATCHES
   "^common-client \\(${PROJECT_VERSION}-${COMMON_CLIENT_DEBIAN_REVISION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog does not start with version "
    "${PROJECT_VERSION}-${COMMON_CLIENT_DEBIAN_REVISION}: ${_cc_changelog_top}")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET oska)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Maintainer field; a build for another archive sets its own at
# configure time (-DCOMMON_CLIENT_PACKAGE_MAINTAINER="Name <address>").
set(COMMON_CLIENT_PACKAGE_MAINTAINER "common_client maintainers <maintainers@common-client.org>"
  CACHE STRING "Maintainer field of the Debian packages: \"Name <address>\"")
if(NOT COMMON_CLIENT_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "COMMON_CLIENT_PACKAGE_MAINTAINER must read \"Name <address>\", "
    "not \"${COMMON_CLIENT_PACKAGE_MAINTAINER}\"")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${COMMON_CLIENT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# oska's run path points into the runtime package, which dpkg-shlibdeps does
# not see; it finds the libraries in the build tree instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/platform")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# A shlibs file for the libraries, so that packages built against them get
# their dependency from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

string(JOIN "\n" CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "common_client shared libraries"
  "The message catalogue, locale resource table and resource string registry"
  "of the network-management platform, and the platform layer they stand on.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libcommon-client1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/cmake/debian/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CommonClientDebTrigger.cmake")

string(JOIN "\n" CPACK_DEBIAN_DEV_DESCRIPTION
  "common_client development files"
  "Headers, CMake package (common_client::common_client) and pkg-config file"
  "of the common_client libraries.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libcommon-client-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libxerces-c-dev, libace-dev, libomniorb4-dev")

string(JOIN "\n" CPACK_DEBIAN_TOOL_DESCRIPTION
  "look up and check message, resource and locale files"
  "oska puts the common_client services in the hands of whoever writes and"
  "ships message and resource files.")
set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME oska)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)

# /usr/share/doc/<package>/ of each Debian package: the machine-readable
# copyright file and the Debian changelog (compressed as Debian has it,
# gzip -9n: reproducible); the README beside the tool and, with the docs/
# folder, beside the development files; and lintian's overrides, the tags
# that do not apply (each with its reason there and in docs/packaging.md).
# Only in the packages: a plain
# `cmake --install` leaves them out (EXCLUDE_FROM_ALL), and CPack installs
# each component by name, which includes them.
set(_cc_debian_changelog "${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.Debian")
add_custom_command(OUTPUT "${_cc_debian_changelog}.gz"
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/cmake/debian/changelog"
    "${_cc_debian_changelog}"
  COMMAND gzip -9nf "${_cc_debian_changelog}"
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog"
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(common_client_debian_changelog ALL DEPENDS "${_cc_debian_changelog}.gz")
foreach(_cc_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${_cc_component}" _cc_upper)
  set(_cc_package "${CPACK_DEBIAN_${_cc_upper}_PACKAGE_NAME}")
  set(_cc_docdir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${_cc_package}")
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright" "${_cc_debian_changelog}.gz"
    DESTINATION "${_cc_docdir}" COMPONENT ${_cc_component} EXCLUDE_FROM_ALL)
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" RENAME "${_cc_package}"
    COMPONENT ${_cc_component} EXCLUDE_FROM_ALL)
  if(NOT _cc_component STREQUAL "runtime")
    install(FILES "${PROJECT_SOURCE_DIR}/README.md"
      DESTINATION "${_cc_docdir}" COMPONENT ${_cc_component} EXCLUDE_FROM_ALL)
  endif()
  if(_cc_component STREQUAL "dev")
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/"
      DESTINATION "${_cc_docdir}/docs" COMPONENT dev EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)
