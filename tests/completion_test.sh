#!/usr/bin/env bash
# Checks a completion script for bash, zsh or fish: completes a table of
# command lines in that shell and compares the candidates offered.
#
#   tests/completion_test.sh SHELL COMPLETION_SCRIPT [PELLORIN_BINARY]
#
# With the binary, also checks that the script offers exactly the commands and
# options that the program's own help screens list.
set -uo pipefail

usage="usage: completion_test.sh bash|zsh|fish COMPLETION_SCRIPT [PELLORIN_BINARY]"
shell=${1:?$usage}
script=${2:?$usage}
binary=${3:-}
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
[[ -n $binary ]] && binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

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

# Prints the candidates offered for LINE (completed at its end) sorted and
# joined by "|". The words of LINE are split at spaces; a trailing space starts
# an empty word. Write "--config=x" as "--config = x", as readline splits it
# for bash; the other shells get "--config=x" and offer what follows the "=".
complete_line() {
    local line=$1
    [[ $shell != bash ]] && line=${line// = /=} && line=${line/% =/=}
    local words
    read -r -a words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    {
        case $shell in
            bash) bash_candidates "${words[@]}" ;;
            zsh) zsh_candidates "${words[@]}" ;;
            fish) fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$script" "$line" |
                cut -f1 | sed -e 's|^--config=||' -e 's|/$||' ;;
        esac
    } | LC_ALL=C sort | sed '/^$/d' | paste -sd'|'
}

bash_candidates() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _pellorin pellorin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}

# The completion system's compadd and _files, reduced to what the script
# uses: they print the candidates that start with PREFIX (the current word,
# less IPREFIX, which the script may move into IPREFIX).
zsh_stubs='
compadd() { local w; for w in "${@[$((${@[(i)--]} + 1)),-1]}"; do
    [[ $w == "$PREFIX"* ]] && print -r -- "$w"; done; }
_files() { local f; for f in *(N); do [[ $f == "$PREFIX"* ]] && print -r -- "$f"; done; }
compdef() { print -r -- "compdef $*"; }
'

# The function is autoloaded from the script's directory, as the completion
# system loads it from $fpath.
zsh_candidates() {
    zsh -f -c "$zsh_stubs"'
        fpath=("$1" $fpath)
        autoload -Uz _pellorin
        shift
        words=("$@")
        CURRENT=$#
        PREFIX=${words[CURRENT]}
        IPREFIX=
        _pellorin' zsh "$(dirname "$script")" "$@"
}

case $shell in
    bash)
        # shellcheck source=/dev/null
        source "$script"
        check registered "complete -F _pellorin pellorin" "$(complete -p pellorin)"
        ;;
    zsh)
        check "file name" "_pellorin" "$(basename "$script")"
        check registered "compdef _pellorin pellorin" "$(zsh -f -c "$zsh_stubs"'source "$1"' zsh "$script")"
        ;;
    fish) ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
esac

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
