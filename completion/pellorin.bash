# bash completion for pellorin                              -*- shell-script -*-
#
# Completes the commands (add, load, help), the options each command accepts
# and file names after --config. Needs nothing but bash itself.

# Reads the words before the one being completed into the caller's variables:
# plain, the words that are neither options nor option values; ended, set
# when "--" has closed the options (nothing after it is completed); flagged,
# set when an option other than --config stands before the first plain word
# (-h would take a command name as its value, and no command accepts -t).
_pellorin_scan() {
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --)
                ended=1
                return
                ;;
            --config)
                # Its value is the next word; readline splits "--config=x" at "=".
                ((i++))
                [[ ${COMP_WORDS[i]} == = ]] && ((i++))
                ;;
            -*) [[ ${#plain[@]} -eq 0 ]] && flagged=1 ;;
            *) plain+=("$word") ;;
        esac
    done
}

# Sets COMPREPLY to the words in $1 that begin with $2.
_pellorin_words() {
    COMPREPLY=($(compgen -W "$1" -- "$2"))
}

_pellorin_files() {
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
}

_pellorin() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local before=
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    COMPREPLY=()

    if [[ $prev == --config ]]; then
        [[ $cur == = ]] && cur=
        _pellorin_files "$cur"
        return
    fi
    if [[ $prev == = && $before == --config ]]; then
        _pellorin_files "$cur"
        return
    fi

    local plain=() ended= flagged=
    _pellorin_scan
    [[ -n $ended ]] && return
    local command=
    case ${plain[0]-} in
        add | load | help) command=${plain[0]} ;;
    esac

    if [[ $cur == -* ]]; then
        local options="--config -h --help"
        [[ -z $command ]] && options+=" -t --toggle"
        _pellorin_words "$options" "$cur"
        return
    fi
    # A command name is due first, or as the topic right after help.
    if [[ (${#plain[@]} -eq 0 && -z $flagged) || ($command == help && ${#plain[@]} -eq 1) ]]; then
        _pellorin_words "add load help" "$cur"
    fi
}

complete -F _pellorin pellorin
