# The Debian package: `cpack -G DEB` in the build folder writes
# meridan_VERSION_ARCH.deb, to be installed with `apt install ./meridan_*.deb`.
set(CPACK_PACKAGE_NAME meridan)
set(CPACK_PACKAGE_VENDOR "MERIDAN")
set(CPACK_PACKAGE_CONTACT "MERIDAN maintainers <meridan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "logbook options for radio amateurs: manual viewer and prefix-list editor")
set(CPACK_PACKAGE_DESCRIPTION "The manual viewer MRDN_E01 and the prefix-list editor MRDN_E02 of the \
MERIDAN logbook package, with the launcher meridan and the prefix-list tool \
mrdn-prefix, which builds and updates the prefix list from cty.dat or cty.csv.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The ncurses runtime (and the C and C++ libraries) from the programs' own
# links; the country files are welcome but not needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hamradio-files)
include(CPack)
