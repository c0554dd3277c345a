# KYP shell function for bash and zsh.  Load it with:
#   source <prefix>/share/kyp/kyp.sh
# A program cannot change its shell's directory; kyp writes the directory it
# ends in to the file named by KYP_CD_FILE and this function goes there.
# Each shell has one such file, made here and removed when the shell exits
# (subshells share it); a jump costs no process besides kyp itself.

__kyp_cd_file=${__kyp_cd_file-}
# A run stopped in the middle (kill -TSTP, then fg) ends after the function
# has returned: its start directory until the next prompt, then its hand-off
# file and start directory as a pair here until it has ended.
__kyp_running=${__kyp_running-}
[ -n "${__kyp_waiting+set}" ] || __kyp_waiting=()

__kyp_make_cd_file() {
  if [ -n "$__kyp_cd_file" ] && [ -f "$__kyp_cd_file" ] && [ ! -L "$__kyp_cd_file" ] &&
    [ -O "$__kyp_cd_file" ]; then
    return 0
  fi
  __kyp_cd_file=$(mktemp "${TMPDIR:-/tmp}/kyp-cd.XXXXXX") || return 1
}
__kyp_make_cd_file

# The path in a hand-off file, emptied after reading: KYP ends it in one
# newline, and a name may end in newlines of its own.
__kyp_take_path() {
  __kyp_path=
  IFS= read -r -d '' __kyp_path < "$1" || :
  [ -n "$__kyp_path" ] || return 1
  : > "$1"
  __kyp_path=${__kyp_path%$'\n'}
}

# The function keyword: in zsh, a second loading must not meet the alias below.
function kyp {
  __kyp_make_cd_file || return 1
  local __kyp_file=$__kyp_cd_file __kyp_status __kyp_path __kyp_depth=${ZSH_SUBSHELL-}
  __kyp_running=$PWD
  if [ -n "${KYP_PROGRAM-}" ]; then
    KYP_CD_FILE=$__kyp_file "$KYP_PROGRAM" "$@"
  else
    KYP_CD_FILE=$__kyp_file command kyp "$@"
  fi
  __kyp_status=$?
  # zsh goes on with a stopped function in a subshell of its own, where a cd
  # is lost: the shell takes the path at its next prompt.
  [ "${ZSH_SUBSHELL-}" = "$__kyp_depth" ] || return "$__kyp_status"
  if ! __kyp_take_path "$__kyp_file"; then
    # bash goes on at once when the run is stopped (128 + SIGSTOP .. SIGTTOU).
    [ "$__kyp_status" -ge 147 ] && [ "$__kyp_status" -le 150 ] || __kyp_running=
    return "$__kyp_status"
  fi
  __kyp_running=
  if [ -n "$__kyp_path" ] && [ "$__kyp_path" != "$PWD" ]; then
    cd -- "$__kyp_path" || __kyp_status=$?
  fi
  return "$__kyp_status"
}

# Before each prompt: a run still marked as running was stopped; it keeps its
# hand-off file, and the next run gets a new one.  A stopped run that has
# ended since moves the shell as its jump would have, unless the shell has
# gone there already or it ended where it began.
__kyp_prompt() {
  local __kyp_status=$? __kyp_path
  if [ -n "$__kyp_running" ]; then
    __kyp_waiting+=("$__kyp_cd_file" "$__kyp_running")
    __kyp_running=
    __kyp_cd_file=
  fi
  [ "${#__kyp_waiting[@]}" -gt 0 ] || return "$__kyp_status"
  set -- "${__kyp_waiting[@]}"
  __kyp_waiting=()
  while [ "$#" -ge 2 ]; do
    if __kyp_take_path "$1"; then
      command rm -f -- "$1"
      if [ -n "$__kyp_path" ] && [ "$__kyp_path" != "$2" ] && [ "$__kyp_path" != "$PWD" ]; then
        cd -- "$__kyp_path" || :
      fi
    else
      __kyp_waiting+=("$1" "$2")
    fi
    shift 2
  done
  return "$__kyp_status"
}

__kyp_remove_files() {
  set -- "${__kyp_waiting[@]}"
  while [ "$#" -ge 2 ]; do
    command rm -f -- "$1"
    shift 2
  done
  [ -z "$__kyp_cd_file" ] || command rm -f -- "$__kyp_cd_file"
}

if [ -n "${BASH_VERSION-}" ]; then
  __kyp_hook_into_bash() {
    case ";${PROMPT_COMMAND[*]-};" in
      *";__kyp_prompt;"*) ;;
      *) PROMPT_COMMAND="__kyp_prompt${PROMPT_COMMAND:+;$PROMPT_COMMAND}" ;;
    esac
    # The shell has one exit trap: one set before this line goes on running
    # (one set later replaces it, and the files stay behind).
    local trap
    trap=$(trap -p EXIT)
    case $trap in
      *__kyp_remove_files*) ;;
      '') trap __kyp_remove_files EXIT ;;
      *)
        eval "set -- $trap"
        trap "__kyp_remove_files; $3" EXIT
        ;;
    esac
  }
  __kyp_hook_into_bash
  unset -f __kyp_hook_into_bash
fi

# zsh takes * and ? as wildcards and refuses a word that matches no file;
# with noglob KYP's fragments (kyp *bi, kyp b?n) reach it as typed.  A word
# that starts with = is still expanded by zsh: quote it (kyp '==').
if [ -n "${ZSH_VERSION-}" ]; then
  alias kyp='noglob kyp'
  autoload -Uz add-zsh-hook
  add-zsh-hook precmd __kyp_prompt
  add-zsh-hook zshexit __kyp_remove_files
fi

# Completion: kyp frag<Tab> offers the directories the fragment finds, from
# the database, as KYP's own search lists them ("kyp --complete" changes
# nothing): a line each, its DOS path and, where that holds an alias, a tab
# and its host path.  A failed run offers nothing.
__kyp_candidates() {
  if [ -n "${KYP_PROGRAM-}" ]; then
    "$KYP_PROGRAM" --complete "$1" </dev/null 2>/dev/null
  else
    command kyp --complete "$1" </dev/null 2>/dev/null
  fi
}

if [ -n "${BASH_VERSION-}" ]; then
  __kyp_complete_bash() {
    COMPREPLY=()
    local line=${COMP_LINE:0:COMP_POINT}
    local typed=${line##*[[:blank:]]}
    local -a before
    read -ra before <<< "${line%"$typed"}"
    [ "${#before[@]}" -eq 1 ] || return 0  # only the fragment, the first word
    # The word as the program gets it: quotes and backslashes go.
    local fragment= quote= c i
    for ((i = 0; i < ${#typed}; i++)); do
      c=${typed:i:1}
      if [ -n "$quote" ]; then
        if [ "$c" = "$quote" ]; then quote=; else fragment+=$c; fi
      elif [ "$c" = "'" ] || [ "$c" = '"' ]; then
        quote=$c
      elif [ "$c" = '\' ]; then
        i=$((i + 1))
        fragment+=${typed:i:1}
      else
        fragment+=$c
      fi
    done
    local out
    out=$(__kyp_candidates "$fragment") || return 0
    # Readline replaces only what follows its last word break (the d: of
    # d:bi stays).
    local keep=${typed%"${typed##*[$COMP_WORDBREAKS]}"} path host
    local -a found=() shown=()
    while IFS=$'\t' read -r path host; do
      [ -n "$path" ] && [[ $path == "$keep"* ]] || continue
      found+=("${path#"$keep"}")
      shown+=("$path${host:+  ($host)}")
    done <<< "$out"
    if [ "${#found[@]}" -eq 1 ]; then
      printf -v 'COMPREPLY[0]' '%q' "${found[0]}"
    elif [ "${#found[@]}" -gt 1 ]; then
      # Several: readline would put their common start in the fragment's
      # place, which is no fragment.  So the list (a second Tab) shows them,
      # with the host paths, and menu-complete puts them in one by one.
      case ${COMP_TYPE-} in
        63) COMPREPLY=("${shown[@]}") ;;
        37)
          for path in "${found[@]}"; do
            printf -v host '%q' "$path"
            COMPREPLY+=("$host")
          done
          ;;
      esac
    fi
    return 0
  }
  complete -F __kyp_complete_bash kyp
fi

if [ -n "${ZSH_VERSION-}" ]; then
  _kyp() {
    (( CURRENT == 2 )) || return 1
    local out line dos width=0
    out=$(__kyp_candidates "${(Q)PREFIX}${(Q)SUFFIX}") || return 1
    [[ -n $out ]] || return 1
    local -a lines=("${(@f)out}") found shown
    for line in "${lines[@]}"; do
      dos=${line%%$'\t'*}
      found+=("$dos")
      (( ${#dos} > width )) && width=${#dos}
    done
    # Shown as they are, with the host path beside an alias.
    for line in "${lines[@]}"; do
      dos=${line%%$'\t'*}
      if [[ $line == *$'\t'* ]]; then
        shown+=("${(r:width:)dos}  -- ${line#*$'\t'}")
      else
        shown+=("$dos")
      fi
    done
    # Several: their common start is no fragment; Tab goes through them.
    (( ${#found} > 1 )) && compstate[insert]=menu
    compadd -U -l -d shown -- "${found[@]}"
  }
  # compinit may come later in .zshrc: then the first prompt registers it.
  __kyp_compdef() {
    (( $+functions[compdef] )) && compdef _kyp kyp
    add-zsh-hook -d precmd __kyp_compdef
  }
  if (( $+functions[compdef] )); then
    compdef _kyp kyp
  else
    add-zsh-hook precmd __kyp_compdef
  fi
fi
