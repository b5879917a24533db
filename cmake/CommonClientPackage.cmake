# Debian packages through CPack (`cpack -G DEB` in the build directory), one
# per install component:
#   libcommon-client1     runtime: the two shared libraries
#   libcommon-client-dev  dev: headers, link names, CMake package, .pc file
#   oska                  tool: the oska tool and its man page
# Dependencies on other packages come from dpkg-shlibdeps, plus the -dev
# packages that the installed headers and CMake package need.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME common-client)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET oska)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "common_client developers <common-client@localhost>")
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

include(CPack)
