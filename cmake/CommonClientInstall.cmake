# Installs the two libraries, their public headers (the HEADERS file sets)
# under include/common_client/ with their paths in the source tree, the
# generated CORBA header, a CMake package (common_client::common_client) and
# a pkg-config file.
include(CMakePackageConfigHelpers)

set(_cc_incdir "${CMAKE_INSTALL_INCLUDEDIR}/common_client")
set(_cc_cmakedir "${CMAKE_INSTALL_LIBDIR}/cmake/common_client")

# Components: runtime (the shared libraries), dev (headers, link names,
# CMake package, .pc file) and tool (oska and its man page), one Debian
# package each (cmake/CommonClientPackage.cmake).
install(TARGETS common_client common_client_platform
  EXPORT common_clientTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  FILE_SET HEADERS DESTINATION ${_cc_incdir} COMPONENT dev
  FILE_SET generated_headers DESTINATION ${_cc_incdir} COMPONENT dev
  INCLUDES DESTINATION ${_cc_incdir})

install(EXPORT common_clientTargets
  NAMESPACE common_client::
  DESTINATION ${_cc_cmakedir}
  COMPONENT dev)

configure_package_config_file(
  "${PROJECT_SOURCE_DIR}/cmake/common_clientConfig.cmake.in"
  "${CMAKE_CURRENT_BINARY_DIR}/common_clientConfig.cmake"
  INSTALL_DESTINATION ${_cc_cmakedir})
write_basic_package_version_file(
  "${CMAKE_CURRENT_BINARY_DIR}/common_clientConfigVersion.cmake"
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/common_clientConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/common_clientConfigVersion.cmake"
  DESTINATION ${_cc_cmakedir}
  COMPONENT dev)

# The .pc file: everything but the prefix now, the prefix at install time.
set(COMMON_CLIENT_PC_PREFIX "@COMMON_CLIENT_PC_PREFIX@")
configure_file("${PROJECT_SOURCE_DIR}/cmake/common_client.pc.in"
  "${CMAKE_CURRENT_BINARY_DIR}/common_client.pc.in" @ONLY)
install(CODE "
  set(_cc_pc_in \"${CMAKE_CURRENT_BINARY_DIR}/common_client.pc.in\")
  set(_cc_pc_work \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig\")
  set(_cc_pc_dest \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/CommonClientInstallPc.cmake\")"
  COMPONENT dev)

