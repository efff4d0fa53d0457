# fish completion for pellorin
#
# Completes the commands (add, load, help), the options each command accepts
# and file names after --config, as the bash completion does.

# Succeeds when $argv[1] is due at the cursor: "command" (a command name, or
# the topic right after help), "option" (an option every command accepts) or
# "root-option" (an option only pellorin itself accepts). Nothing is due after
# "--". The value of --config is completed by the option's own entry, so only
# "option" holds there. A command name is not due after an option other than
# --config (-h would take it as its value, and no command accepts -t).
function __pellorin_due
    set -l tokens (commandline -opc)
    set -l plain
    set -l flagged 0
    set -l i 2
    while test $i -le (count $tokens)
        switch $tokens[$i]
            case --
                return 1
            case --config
                set i (math $i + 1)
                test $i -le (count $tokens); or test $argv[1] = option; or return 1
            case '--config=*'
            case '-*'
                test (count $plain) -eq 0; and set flagged 1
            case '*'
                set -a plain $tokens[$i]
        end
        set i (math $i + 1)
    end
    set -l command
    contains -- "$plain[1]" add load help; and set command $plain[1]
    switch $argv[1]
        case command
            test (count $plain) -eq 0 -a $flagged -eq 0; and return 0
            test "$command" = help -a (count $plain) -eq 1
        case option
            return 0
        case root-option
            test -z "$command"
    end
end

# Short options are single words (-o): none of them can be grouped.
complete -c pellorin -f
complete -c pellorin -n '__pellorin_due command' -a add -d 'open the form and save a host definition'
complete -c pellorin -n '__pellorin_due command' -a help -d 'help about any command'
complete -c pellorin -n '__pellorin_due command' -a load -d 'print "load called"'
complete -c pellorin -n '__pellorin_due option' -l config -r -F -d 'read settings from FILE'
complete -c pellorin -n '__pellorin_due option' -o h -l help -d 'help for the command'
complete -c pellorin -n '__pellorin_due root-option' -o t -l toggle -d 'does nothing'
