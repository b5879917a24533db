# Runs after CPack has built the packages (CPACK_POST_BUILD_SCRIPTS): takes
# the ldconfig calls out of the runtime package's maintainer scripts.
#
# CPack's Debian generator writes a postinst and a postrm that call ldconfig
# into every package with a shared library under /usr/lib or one folder
# below it, and offers no setting to leave them out. Debian runs ldconfig
# through dpkg's trigger instead (the package's `triggers` file,
# "activate-noawait ldconfig", which CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
# adds); calling it from the scripts as well is what lintian reports. This
# step unpacks the runtime package, removes the two scripts when they hold
# nothing but CPack's ldconfig call, and packs it again: the files, their
# owners, modes and times and the rest of the control data stay as CPack
# wrote them.
#
# In (from CPack): CPACK_PACKAGE_FILES, CPACK_DEBIAN_RUNTIME_PACKAGE_NAME.
find_program(_cc_dpkg_deb dpkg-deb REQUIRED)
foreach(_cc_deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(_cc_name "${_cc_deb}" NAME)
  if(NOT _cc_name MATCHES "^${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}_.*\\.deb$")
    continue()
  endif()
  set(_cc_tree "${_cc_deb}.tree")
  file(REMOVE_RECURSE "${_cc_tree}")
  execute_process(COMMAND ${_cc_dpkg_deb} --raw-extract "${_cc_deb}" "${_cc_tree}"
    RESULT_VARIABLE _cc_rc ERROR_VARIABLE _cc_err)
  if(NOT _cc_rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${_cc_deb}: ${_cc_err}")
  endif()
  if(NOT EXISTS "${_cc_tree}/DEBIAN/triggers")
    message(FATAL_ERROR "${_cc_name} has no triggers file: ldconfig would not run")
  endif()
  foreach(_cc_script postinst postrm)
    set(_cc_path "${_cc_tree}/DEBIAN/${_cc_script}")
    if(NOT EXISTS "${_cc_path}")
      continue()
    endif()
    file(READ "${_cc_path}" _cc_text)
    # CPack's script: a shebang, set -e, and ldconfig inside one if.
    string(REGEX REPLACE "#![^\n]*\n|set -e|if \\[[^\n]*\\]; then|ldconfig|fi|[ \t\n]" ""
      _cc_rest "${_cc_text}")
    if(NOT _cc_rest STREQUAL "" OR NOT _cc_text MATCHES "ldconfig")
      message(FATAL_ERROR "${_cc_name}: ${_cc_script} does more than call ldconfig:\n${_cc_text}")
    endif()
    file(REMOVE "${_cc_path}")
  endforeach()
  execute_process(COMMAND ${_cc_dpkg_deb} --root-owner-group --build "${_cc_tree}" "${_cc_deb}"
    RESULT_VARIABLE _cc_rc OUTPUT_QUIET ERROR_VARIABLE _cc_err)
  if(NOT _cc_rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${_cc_deb}: ${_cc_err}")
  endif()
  file(REMOVE_RECURSE "${_cc_tree}")
endforeach()
