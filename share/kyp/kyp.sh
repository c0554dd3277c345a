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
