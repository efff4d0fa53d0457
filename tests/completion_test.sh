#!/usr/bin/env bash
# Checks a completion script for bash, zsh or fish: completes a table of
# command lines in that shell and compares the candidates offered.
#
#   tests/completion_test.sh SHELL COMPLETION_SCRIPT [PELLORIN_BINARY]
#
# With the binary, also checks that the script offers exactly the commands and
# options that the program's own help screens list.
#
#   tests/completion_test.sh install BUILD_DIR
#
# installs the build under a few prefixes and checks that each shell's file
# lands where that shell looks, and a static build's lintian override where
# lintian looks (under /usr alone).
set -uo pipefail

if [[ ${1:-} == install ]]; then
    build=${2:?usage: completion_test.sh install BUILD_DIR}
    status=0
    static=yes  # as the binary is linked, which the sanitizer builds decide too
    readelf -d "$build/pellorin" | grep -q NEEDED && static=no
    for prefix in /usr /usr/local /opt/pellorin; do
        zsh_dir=share/zsh/site-functions
        [[ $prefix == /usr ]] && zsh_dir=share/zsh/vendor-completions
        stage=$(mktemp -d)
        DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
        for file in share/bash-completion/completions/pellorin "$zsh_dir/_pellorin" \
            share/fish/vendor_completions.d/pellorin.fish; do
            [[ -f $stage$prefix/$file ]] || { echo "FAIL --prefix $prefix: no $prefix/$file"; status=1; }
        done
        found=$(cd "$stage" && find . -name _pellorin | sed 's|^\.||')
        [[ $found == "$prefix/$zsh_dir/_pellorin" ]] || { echo "FAIL --prefix $prefix: _pellorin at $found"; status=1; }
        override=$(cd "$stage" && find . -path '*/lintian/*' -type f | sed 's|^\.||')
        expected=""
        [[ $prefix == /usr && $static == yes ]] && expected=/usr/share/lintian/overrides/pellorin
        [[ $override == "$expected" ]] ||
            { echo "FAIL --prefix $prefix: lintian override at '$override', not '$expected'"; status=1; }
        rm -rf "$stage"
    done
    ((status == 0)) && echo "completion files and the lintian override installed where they are read"
    exit $status
fi

usage="usage: completion_test.sh bash|zsh|fish COMPLETION_SCRIPT [PELLORIN_BINARY] | install BUILD_DIR"
shell=${1:?$usage}
script=${2:?$usage}
binary=${3:-}
script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
[[ -n $binary ]] && binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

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

# LINE as zsh and fish split it: "--config = x" is one word, "--config=x".
config_as_one_word() {
    local line=${1// = /=}
    printf '%s' "${line/% =/=}"
}

# Prints the candidates offered for LINE (completed at its end) sorted and
# joined by "|". The words of LINE are split at spaces; a trailing space starts
# an empty word. Write "--config=x" as "--config = x", as readline splits it
# for bash; the other shells get "--config=x" and offer what follows the "=".
complete_line() {
    local line=$1
    [[ $shell != bash ]] && line=$(config_as_one_word "$line")
    local words
    read -r -a words <<<"$line"
    [[ $line == *" " ]] && words+=("")
    {
        case $shell in
            bash) bash_candidates "${words[@]}" ;;
            zsh) printf '%s' "${zsh_result[$line]-(not completed)}" ;;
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

work=$(mktemp -d)     # the files a completion may offer
scratch=$(mktemp -d)  # and this script's own
trap 'rm -rf "$work" "$scratch"' EXIT

# The candidates real zsh offers (tests/completion_zsh.zsh), computed for every
# line at once: one zsh session is much quicker than one per line.
declare -A zsh_result zsh_described
zsh_complete_all() {  # zsh_complete_all LINE...
    printf '%s\n' "$@" >"$scratch/zsh-lines"
    zsh -f "$tests/completion_zsh.zsh" "$(dirname "$script")" \
        "$scratch/zsh-lines" "$scratch/zsh-out" || exit 1
    local line candidates= described= i=0 lines=("$@")
    while IFS= read -r line; do
        if [[ $line == @@END@@ ]]; then
            zsh_result[${lines[i]}]=$candidates
            zsh_described[${lines[i]}]=$described
            candidates=
            described=
            ((i++))
        elif [[ $line == "@@D@@ "* ]]; then
            described+=${line#@@D@@ }$'\n'
        else
            candidates+=$line$'\n'
        fi
    done <"$scratch/zsh-out"
}

# Prints what describes each candidate offered for LINE, "word:description",
# sorted and joined by "|". zsh's lines are "WORD  -- DESCRIPTION".
described_line() {
    local line=$1 word
    case $shell in
        zsh)
            while IFS= read -r line; do
                [[ $line == *" -- "* ]] || continue
                word=${line%% *}
                printf '%s:%s\n' "$word" "${line#* -- }"
            done <<<"${zsh_described[$1]-}"
            ;;
        fish) fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$script" "$line" | tr '\t' : ;;
    esac | LC_ALL=C sort | sed '/^$/d' | paste -sd'|'
}

case $shell in
    bash)
        # shellcheck source=/dev/null
        source "$script"
        check registered "complete -F _pellorin pellorin" "$(complete -p pellorin)"
        ;;
    zsh)
        # The completion system finds the function by its file name.
        check "file name" "_pellorin" "$(basename "$script")"
        ;;
    fish) ;;
    *)
        echo "$usage" >&2
        exit 2
        ;;
esac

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
help_lines=("pellorin " "pellorin -" "pellorin add -" "pellorin load -" "pellorin help -")
if [[ $shell == zsh ]]; then
    all=()
    for c in "${cases[@]}"; do all+=("$(config_as_one_word "${c%%|*}")"); done
    zsh_complete_all "${all[@]}" "${help_lines[@]}"
fi

for c in "${cases[@]}"; do
    line=${c%%|*}
    expected=${c#*|}
    check "'$line'" "$expected" "$(complete_line "$line")"
done

# Each command and option described in words of its own (bash shows none).
if [[ $shell != bash ]]; then
    check "descriptions of the commands" \
        'add:open the form and save a host definition|help:help about any command|load:print "load called"' \
        "$(described_line "pellorin ")"
    check "descriptions of the options" \
        "--config:read settings from FILE|--help:help for the command|--toggle:does nothing|-h:help for the command|-t:does nothing" \
        "$(described_line "pellorin -")"
fi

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
