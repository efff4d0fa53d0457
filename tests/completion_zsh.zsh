# Completes command lines in a real interactive zsh, on a pseudo-terminal
# (zpty), with the completion system loaded and FUNCTION_DIR first in $fpath.
# For each line of LINES_FILE it types the line and Tab, and appends to
# OUT_FILE the candidates the completion system was given, one per line,
# unquoted, the lines describing them (one per candidate: not grouped), then
# a line "@@END@@".
#
#   zsh -f tests/completion_zsh.zsh FUNCTION_DIR LINES_FILE OUT_FILE
zmodload zsh/zpty || exit 1
dir=$1 lines=$2 out=$3
: >|$out
zpty z zsh -f -i
zpty -w z "PS1='> '; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D; zstyle ':completion:*' list-grouped false"
# compadd as the completion system calls it, which also records what it adds,
# and the lines that describe them (-d ARRAY) each after "@@D@@ "; calls that
# only compute (-O, -A, -D) pass through.
zpty -w z "compadd() { if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd \"\$@\"; return; fi; local -a hits; builtin compadd -A hits \"\$@\"; print -rl -- \${(Q)hits} >>${(q)out}; local i; for ((i = 1; i < \$#; i++)); do [[ \${@[i]} == -d ]] && print -rl -- \${(P)\${@[i+1]}/#/@@D@@ } >>${(q)out}; done; builtin compadd \"\$@\"; }"

# Tab completes, then writes the end mark itself: the next keys are sent only
# once it is there, as zsh now and then completes nothing when keys are
# already waiting.
zpty -w z "end-mark-complete() { zle expand-or-complete; print -r -- @@END@@ >>${(q)out}; }; zle -N end-mark-complete; bindkey '^I' end-mark-complete"

integer n=0
# Waits until OUT_FILE holds $1 end marks, reading the terminal meanwhile.
await() {
  integer tries=0
  while (($(grep -c '^@@END@@$' $out) < $1)); do
    sleep 0.05
    zpty -r -t z junk >/dev/null
    ((++tries > 200)) && { print -u2 "completion_zsh: zsh did not answer for '$2'"; exit 1; }
  done
}
mark() { zpty -w z "print -r -- @@END@@ >>${(q)out}"; }

# Type-ahead during start-up may be lost: each line is typed at an idle prompt.
mark
await $((++n)) start-up
: >|$out
n=0
while IFS= read -r line; do
  zpty -w -n z "$line"$'\t'
  await $((++n)) "$line"
  zpty -w -n z $'\C-u'
done <$lines
zpty -d z
