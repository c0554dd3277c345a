# KYP shell function for bash and zsh.  Load it with:
#   source <prefix>/share/kyp/kyp.sh
# A program cannot change its shell's directory; kyp writes the directory it
# ends in to the file named by KYP_CD_FILE and this function goes there.
# The function keyword: in zsh, a second loading must not meet the alias below.
function kyp {
  local __kyp_file __kyp_status __kyp_dir
  __kyp_file=$(mktemp "${TMPDIR:-/tmp}/kyp-cd.XXXXXX") || return 1
  if [ -n "${KYP_PROGRAM-}" ]; then
    KYP_CD_FILE=$__kyp_file "$KYP_PROGRAM" "$@"
  else
    KYP_CD_FILE=$__kyp_file command kyp "$@"
  fi
  __kyp_status=$?
  if [ -s "$__kyp_file" ]; then
    # The x keeps trailing newlines of the name; then drop the final one.
    __kyp_dir=$(cat -- "$__kyp_file"; printf x)
    __kyp_dir=${__kyp_dir%x}
    __kyp_dir=${__kyp_dir%$'\n'}
    if [ -n "$__kyp_dir" ] && [ "$__kyp_dir" != "$PWD" ]; then
      cd -- "$__kyp_dir" || __kyp_status=$?
    fi
  fi
  rm -f -- "$__kyp_file"
  return "$__kyp_status"
}

# zsh takes * and ? as wildcards and refuses a word that matches no file;
# with noglob KYP's fragments (kyp *bi, kyp b?n) reach it as typed.  A word
# that starts with = is still expanded by zsh: quote it (kyp '==').
if [ -n "${ZSH_VERSION-}" ]; then
  alias kyp='noglob kyp'
fi

# Completion: kyp frag<Tab> offers the directories the fragment finds, from
# the database, as KYP's own search lists them ("kyp --complete" changes
# nothing).  A failed run offers nothing.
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
    local keep=${typed%"${typed##*[$COMP_WORDBREAKS]}"} path
    local -a found=()
    while IFS= read -r path; do
      [ -n "$path" ] && [[ $path == "$keep"* ]] && found+=("${path#"$keep"}")
    done <<< "$out"
    if [ "${#found[@]}" -eq 1 ]; then
      printf -v 'COMPREPLY[0]' '%q' "${found[0]}"
    elif [ "${#found[@]}" -gt 1 ]; then
      # Several: the list is shown and the fragment stays as typed (their
      # common start would be no fragment).
      COMPREPLY=("${found[@]}" "${typed#"$keep"}")
    fi
    return 0
  }
  complete -F __kyp_complete_bash kyp
fi

if [ -n "${ZSH_VERSION-}" ]; then
  _kyp() {
    (( CURRENT == 2 )) || return 1
    local out
    out=$(__kyp_candidates "${(Q)PREFIX}${(Q)SUFFIX}") || return 1
    [[ -n $out ]] || return 1
    local -a found=("${(@f)out}")
    # Several: their common start is no fragment; Tab goes through them.
    (( ${#found} > 1 )) && compstate[insert]=menu
    compadd -U -- "${found[@]}"
  }
  # compinit may come later in .zshrc: then the first prompt registers it.
  __kyp_compdef() {
    (( $+functions[compdef] )) && compdef _kyp kyp
    add-zsh-hook -d precmd __kyp_compdef
  }
  if (( $+functions[compdef] )); then
    compdef _kyp kyp
  else
    autoload -Uz add-zsh-hook && add-zsh-hook precmd __kyp_compdef
  fi
fi
