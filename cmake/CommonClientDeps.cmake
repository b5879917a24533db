# Third-party dependencies: Xerces-C through CMake's module, ACE and omniORB
# through pkg-config. The installed package repeats these look-ups (see
# common_clientConfig.cmake.in), so keep the two in step.
find_package(XercesC 3.2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET GLOBAL ACE)
pkg_check_modules(OMNIORB REQUIRED IMPORTED_TARGET GLOBAL omniORB4)
find_package(Threads REQUIRED)
# The catalogue's index tables; linked privately, not needed by consumers.
find_package(absl REQUIRED)

find_program(OMNIIDL_EXECUTABLE omniidl REQUIRED)
