# SPDX-License-Identifier: GPL-3.0-or-later
# mrdn_embed_text(target name file): makes the text of file available to
# target's sources as `inline constexpr char name[]` in <embed/name.inc>.
# The file is read when CMake configures; a change to it reconfigures.
function(mrdn_embed_text target name file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} _text)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/embed_${target})
  set(_out ${_dir}/embed/${name}.inc)
  set(_content "// Generated from ${file}; do not edit.\ninline constexpr char ${name}[] = R\"MRDN_TEXT(${_text})MRDN_TEXT\";\n")
  if(EXISTS ${_out})
    file(READ ${_out} _old)
  endif()
  if(NOT "${_old}" STREQUAL "${_content}")
    file(WRITE ${_out} "${_content}")
  endif()
  target_include_directories(${target} PRIVATE ${_dir})
endfunction()
