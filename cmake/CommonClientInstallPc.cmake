# Runs at install time (from CommonClientInstall.cmake): writes the .pc file
# with the prefix of this install, so `cmake --install --prefix P` and the
# packages (/usr) each get their own, spelled cleanly. A tree moved after
# installing answers to `pkg-config --define-variable=prefix=NEW`.
#
# In: _cc_pc_in (the .pc template), _cc_pc_work (a scratch folder),
#     _cc_pc_dest (destination relative to the prefix).
string(REGEX REPLACE "/+" "/" COMMON_CLIENT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" COMMON_CLIENT_PC_PREFIX "${COMMON_CLIENT_PC_PREFIX}")
# One scratch file per destination: installs into several prefixes may run
# at once from one build.
string(MD5 _cc_pc_key "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_cc_pc_file "${_cc_pc_work}/${_cc_pc_key}/common_client.pc")
configure_file("${_cc_pc_in}" "${_cc_pc_file}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${_cc_pc_dest}" TYPE FILE FILES "${_cc_pc_file}")
