# SPDX-License-Identifier: GPL-3.0-or-later
# mrdn_info_block(target version option_name): after each link of target,
# writes its scrambled program info block (product word, version, option
# name) into the slot the common library reserves in the executable.
function(mrdn_info_block target version option_name)
  add_dependencies(${target} mrdn-infoblock)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:mrdn-infoblock> $<TARGET_FILE:${target}> "${version}" "${option_name}"
    COMMENT "Program info block of ${target}"
    VERBATIM)
endfunction()
