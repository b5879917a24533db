# Installs the two libraries, the public headers under
# include/common_client/ (same relative paths as in the source tree), the
# generated CORBA header, a CMake package (common_client::common_client) and
# a pkg-config file.
include(CMakePackageConfigHelpers)

set(_cc_incdir "${CMAKE_INSTALL_INCLUDEDIR}/common_client")
set(_cc_cmakedir "${CMAKE_INSTALL_LIBDIR}/cmake/common_client")

install(TARGETS common_client common_client_platform
  EXPORT common_clientTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${_cc_incdir})

foreach(dir catalogue locale registry platform)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/${dir}/"
    DESTINATION "${_cc_incdir}/${dir}"
    FILES_MATCHING PATTERN "*.h"
    # Internal headers that tests reach; not part of the public API.
    PATTERN "resline.h" EXCLUDE
    PATTERN "xmltext.h" EXCLUDE
    PATTERN "msgindex.h" EXCLUDE)
endforeach()
install(FILES "${COMMON_CLIENT_GENERATED_DIR}/platform/oSKAStub.hh"
  DESTINATION "${_cc_incdir}/platform")

install(EXPORT common_clientTargets
  NAMESPACE common_client::
  DESTINATION ${_cc_cmakedir})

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
  DESTINATION ${_cc_cmakedir})

# The .pc file: everything but the prefix now, the prefix at install time.
set(COMMON_CLIENT_PC_PREFIX "@COMMON_CLIENT_PC_PREFIX@")
configure_file("${PROJECT_SOURCE_DIR}/cmake/common_client.pc.in"
  "${CMAKE_CURRENT_BINARY_DIR}/common_client.pc.in" @ONLY)
install(CODE "
  set(_cc_pc_in \"${CMAKE_CURRENT_BINARY_DIR}/common_client.pc.in\")
  set(_cc_pc_work \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig\")
  set(_cc_pc_dest \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/CommonClientInstallPc.cmake\")")
