#!/usr/bin/env bash
# The bash completion as bash runs it: registered for archours, and what it
# offers after each kind of command line, in a folder of two files.
#   bash_completion_test.sh COMPLETION_FILE
set -uo pipefail  # no -e: a compgen that finds nothing returns 1, as in a shell
source "$1"
failed=0
said=$(complete -p archours)
[ "$said" = "complete -F _archours archours" ] || { echo "complete -p archours: $said"; failed=1; }

cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
touch data.txt more.tsv
# offers WANT WORD...: completing the last WORD of "archours WORD..." offers WANT.
offers() {
  local want=$1
  shift
  COMP_WORDS=(archours "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _archours
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [ "$got" != "$want" ]; then
    echo "archours $*: offered '$got', not '$want'"
    failed=1
  fi
}
offers "-- --batch --format --help --plain --version" -
offers "--batch" --b
offers "--plain" --p
offers "json text tsv" --batch --format ""
offers "text tsv" --batch --format t
offers "json text tsv" --batch --format = ""    # --format=, split at the =
offers "data.txt more.tsv" --batch ""
offers "data.txt" --batch --format tsv d
offers "data.txt more.tsv" --batch -- ""
offers "" ""                                      # no file for the dialogue
offers "" 123 45 ""
offers "" --batch -- -x                           # after --, no option
[ $failed -eq 0 ] && echo "bash completion: every case as expected"
exit $failed
