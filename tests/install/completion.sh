#!/bin/bash
# lyratool's bash completion and its manual page against the program itself:
# every command of `lyratool --help` and every long option of each command's
# --help is completed and described in the manual page; option values and
# file names are completed as each command reads them.
# usage: completion.sh COMPLETION-FILE LYRATOOL MANUAL-PAGE
set -u
export LC_ALL=C
completion=$1
lyratool=$2
manual=$3
status=0
fail() {
  echo "completion: $*" >&2
  status=1
}

# shellcheck source=/dev/null
source "$completion"

# The words offered for a command line whose last word is being typed.
offered() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _lyratool 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort -u | tr '\n' ' '
}

expect() {  # expect COMMAND-LINE WORDS
  local got
  got=$(offered "$1")
  [[ $got == "$2 " ]] || fail "'$1' offers '$got', not '$2'"
}

commands=$("$lyratool" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z0-9]*\) .*/\1/p')
[[ -n $commands ]] || fail "no commands in 'lyratool --help'"
for command in $commands; do
  [[ " $(offered 'lyratool ') " == *" $command "* ]] || fail "command $command is not completed"
  grep -q "^\.SS \"$command " "$manual" || fail "the manual page has no section on $command"
  for option in $("$lyratool" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    [[ " $(offered "lyratool $command --") " == *" $option "* ]] ||
      fail "option $option of $command is not completed"
    grep -q -- "${option//-/\\\\-}\\b" "$manual" || fail "option $option of $command is not in the manual page"
  done
done

expect 'lyratool co' 'convert'
expect 'lyratool convert --kind ' 'autopower impedance'
expect 'lyratool convert --bands ' '12 24 3 6'
expect 'lyratool render --keys S-F1' 'S-F1 S-F10'
expect 'lyratool ts --title ' ''

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir folder
touch UPPER.OCT lower.oct notes.txt PAGE.PRT screen.png
expect 'lyratool ts ' 'UPPER.OCT folder lower.oct'
expect 'lyratool prt2png ' 'PAGE.PRT folder'
expect 'lyratool prt2png --screen PAGE.PRT ' 'folder screen.png'
expect 'lyratool render --out ' 'folder screen.png'
expect 'lyratool convert ' 'PAGE.PRT UPPER.OCT folder lower.oct notes.txt screen.png'
touch ./-dash.OCT
expect 'lyratool render -- -' '-dash.OCT'
exit $status
