#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# man_help_test.sh PAGE PROGRAM: the long options (--name) and the command
# words a program's --help shows are the ones its manual page lists, in both
# directions. The help is read at the top level and after every command it
# names; the page's commands are those its SYNOPSIS starts with the program's
# name. Skips (77) without groff, which renders the page.
set -uo pipefail
page=$1 program=$2
name=$(basename "$program")
command -v groff >/dev/null || { echo "groff is not installed: skipped"; exit 77; }

# Command words: "NAME word" at the start of a usage line (one blank between,
# so a column of explanations after the bare name is not taken for one).
commands_of() { sed -E -n "s/^[[:space:]]*(usage:[[:space:]]*)?$name ([a-z][a-z0-9-]*).*/\2/p" | sort -u; }
# A help that lists its commands as a table: "  word ARGUMENTS" indented by
# exactly two blanks (its explanation lines are indented further).
help_commands_of() { { commands_of <<<"$1"; sed -E -n 's/^  ([a-z][a-z0-9-]*)( .*)?$/\1/p' <<<"$1"; } | sort -u; }
options_of() { grep -o -E -- '--[a-z][a-z0-9-]*' | sort -u; }

help=$("$program" --help 2>&1) || { echo "$name --help failed:"; echo "$help"; exit 1; }
help_commands=$(help_commands_of "$help")
for c in $help_commands; do
  help+=$'\n'$("$program" "$c" --help 2>&1)
done

# Rendered on long lines, so that no usage line is broken or justified.
text=$(groff -man -Tascii -rLL=250n -P-c -P-b -P-u "$page" 2>/dev/null | sed -E 's/\x1b\[[0-9;]*m//g; s/ +/ /g')
synopsis=$(awk '/^SYNOPSIS/{on=1; next} /^[A-Z][A-Z ]+$/{on=0} on' <<<"$text")
page_commands=$(commands_of <<<"$synopsis")

status=0
compare() {  # what, from help, from page
  local missing extra
  missing=$(comm -23 <(printf '%s\n' $2 | sort -u) <(printf '%s\n' $3 | sort -u))
  extra=$(comm -13 <(printf '%s\n' $2 | sort -u) <(printf '%s\n' $3 | sort -u))
  if [ -n "$missing" ]; then echo "$1 in '$name --help' but not in $page:" $missing; status=1; fi
  if [ -n "$extra" ]; then echo "$1 in $page but not in '$name --help':" $extra; status=1; fi
}
compare "commands" "$help_commands" "$page_commands"
compare "options" "$(options_of <<<"$help")" "$(options_of <<<"$text")"
[ $status -eq 0 ] && echo "$page and '$name --help' list the same commands and options"
exit $status
