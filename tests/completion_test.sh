#!/usr/bin/env bash
# Checks the bash completion script: sources it, fills COMP_WORDS for a table
# of command lines and compares COMPREPLY.
#
#   tests/completion_test.sh COMPLETION_SCRIPT [PELLORIN_BINARY]
#
# With the binary, also checks that the script offers exactly the commands and
# options that the program's own help screens list.
set -uo pipefail

script=${1:?usage: completion_test.sh COMPLETION_SCRIPT [PELLORIN_BINARY]}
binary=${2:-}
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
[[ -n $binary ]] && binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

# shellcheck source=/dev/null
source "$script"

passed=0
failed=0

check() {  # check NAME EXPECTED ACTUAL
    if [[ $2 == "$3" ]]; then
        ((passed++))
    else
        ((failed++))
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    fi
}

# Runs the completion function for LINE and prints COMPREPLY sorted, joined by
# "|". The words of LINE are split at spaces; a trailing space starts an empty
# word. Write "--config=x" as "--config = x", as readline splits it.
complete_line() {
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _pellorin pellorin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local IFS='|'
    local sorted
    mapfile -t sorted < <(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d')
    printf '%s' "${sorted[*]}"
}

check registered "complete -F _pellorin pellorin" "$(complete -p pellorin)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.toml b.yaml "my conf.json"
mkdir sub

# line | expected COMPREPLY
cases=(
    "pellorin |add|help|load"
    "pellorin l|load"
    "pellorin h|help"
    "pellorin x|"
    "pellorin -|--config|--help|--toggle|-h|-t"
    "pellorin --t|--toggle"
    "pellorin add -|--config|--help|-h"
    "pellorin load --|--config|--help"
    "pellorin add -t|"
    "pellorin add |"
    "pellorin load extra |"
    "pellorin help |add|help|load"
    "pellorin help a|add"
    "pellorin help add |"
    "pellorin help -|--config|--help|-h"
    "pellorin foo |"
    "pellorin --config x |add|help|load"
    "pellorin --config = x |add|help|load"
    "pellorin help --config x |add|help|load"
    "pellorin -h |"
    "pellorin -t |"
    "pellorin -- |"
    "pellorin -- -|"
    "pellorin --config |a.toml|b.yaml|my conf.json|sub"
    "pellorin load --config a|a.toml"
    "pellorin load --config my|my conf.json"
    "pellorin add --config = b|b.yaml"
    "pellorin add --config =|a.toml|b.yaml|my conf.json|sub"
    "pellorin --config nothing-here|"
)
for c in "${cases[@]}"; do
    line=${c%%|*}
    expected=${c#*|}
    check "'$line'" "$expected" "$(complete_line "$line")"
done

# The commands and options that a help screen lists, sorted and joined by "|".
help_commands() {
    "$binary" "$@" | sed -n '/^Available Commands:/,/^$/p' | awk '/^  / {print $1}' |
        LC_ALL=C sort | paste -sd'|'
}
help_options() {
    "$binary" "$@" | sed -n '/^\(Global \)\{0,1\}Flags:/,/^$/p' | grep -oE '^ +(-[a-z], )?--[a-z]+' |
        tr -d ' ' | tr ',' '\n' | LC_ALL=C sort | paste -sd'|'
}

if [[ -n $binary ]]; then
    export HOME=$work/home
    check "commands match 'pellorin --help'" "$(help_commands --help)" "$(complete_line "pellorin ")"
    check "options match 'pellorin --help'" "$(help_options --help)" "$(complete_line "pellorin -")"
    for command in add load help; do
        check "options match 'pellorin $command --help'" "$(help_options "$command" --help)" \
            "$(complete_line "pellorin $command -")"
    done
fi

echo "$passed passed, $failed failed"
((failed == 0))
