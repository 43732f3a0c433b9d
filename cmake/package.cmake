# The Debian package (`make deb`): CPack's DEB generator over the install rules of data/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fptest)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The fptest developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service and test utility for fiscal receipt printers")
set(CPACK_PACKAGE_DESCRIPTION
  "fptest drives a fiscal receipt printer on a serial line by hand, for
service technicians and testers: it sends any command and shows the answer
and the status bits, keeps an article table in a file, programs it into the
printer and reads it back, rings up receipts, dumps the fiscal or code
memory, uploads a graphics logo and fills the fiscal memory.

The package also holds fpcmd, which runs printer commands and the service
runs from a shell or a script, and fpsim, a virtual printer on a
pseudo-terminal for trying the tools without hardware.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(FPTEST_PACKAGE_MAINTAINER "The fptest developers <fptest@users.noreply.github.com>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FPTEST_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/fptest/fptest)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Run-time libraries from the programs (dpkg-shlibdeps). Qt's window system plugins are loaded,
# not linked, so they are named here: without them fptest cannot open a window. The windows
# ask for DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
# What lintian checks: stripped programs, control files and folders with Debian's modes.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
