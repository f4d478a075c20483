# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the package around the programs: the install, the manual pages
# and the pictures of the README. Each runs a script of tests/package/ in a
# scratch folder of its own under the build folder.
set(_pkg ${CMAKE_SOURCE_DIR}/tests/package)
set(_scratch ${CMAKE_BINARY_DIR}/package_scratch)

add_test(NAME package_install_runs_anywhere
         COMMAND bash ${_pkg}/install_test.sh ${CMAKE_BINARY_DIR} ${_scratch}/install)

# The manual pages render quietly (skipped without groff) ...
add_test(NAME man_pages_render_quietly
         COMMAND bash ${_pkg}/man_render_test.sh ${MRDN_MAN_PAGES})
set_tests_properties(man_pages_render_quietly PROPERTIES SKIP_RETURN_CODE 77)
# ... and list the commands and options the programs' --help shows.
foreach(_program meridan mrdn-prefix)
  if(TARGET ${_program})
    add_test(NAME man_page_matches_help_${_program}
             COMMAND bash ${_pkg}/man_help_test.sh ${CMAKE_SOURCE_DIR}/man/${_program}.1 $<TARGET_FILE:${_program}>)
    set_tests_properties(man_page_matches_help_${_program} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endforeach()

# The README's pictures are made anew from the programs and must equal the
# committed ones (refresh: bash scripts/screenshots.sh docs/screens).
add_test(NAME screenshots_match_docs
         COMMAND bash ${_pkg}/screenshots_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/bin ${CMAKE_BINARY_DIR}/screens)

# The Debian package builds from the tree with dpkg-buildpackage, lintian
# shows no tag, hardening-check passes every program and the installed-package
# test runs on the unpacked package (about a minute of a few cores, while the
# other tests run). Once, from the normal build.
if(NOT MRDN_SANITIZE)
  add_test(NAME debian_package_builds_clean
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/package.sh ${_scratch}/deb)
  # The longest test by far: started first, so that the others run beside it.
  set_tests_properties(debian_package_builds_clean PROPERTIES COST 1000)
endif()
