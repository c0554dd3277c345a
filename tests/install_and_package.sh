#!/usr/bin/env bash
# Checks what `cmake --install` and the Debian package put on a machine, and
# that the manual pages render without warnings.
#   install_and_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The drives' directories the runs remember stay in the scratch folder.
export XDG_STATE_HOME="$scratch/state"
fail() { echo "FAIL: $*" >&2; exit 1; }

expect_files() {
  local root=$1 prefix=$2
  for f in bin/kyp bin/kyp-cfg share/kyp/kyp.sh share/kyp/kyp.fish \
           share/man/man1/kyp.1 share/man/man1/kyp-cfg.1; do
    [ -e "$root$prefix/$f" ] || fail "missing $prefix/$f"
  done
  [ -x "$root$prefix/bin/kyp" ] || fail "kyp is not executable"
}

# Manual pages: no warnings from groff in its strictest mode.
for page in "$src"/man/*.1; do
  warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
done

# cmake --install under a prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
expect_files "" "$scratch/prefix"
# The one line that loads the function also sets up the completion.
share=$scratch/prefix/share/kyp
bash --norc -c ". '$share/kyp.sh' && complete -p kyp" | grep -q __kyp_complete_bash ||
  fail "bash: no completion for kyp"
if command -v fish >/dev/null; then
  fish --no-config -c "source '$share/kyp.fish'; complete -c kyp" | grep -q __kyp_complete ||
    fail "fish: no completion for kyp"
fi
if command -v zsh >/dev/null; then
  zsh -f -c "autoload -Uz compinit && compinit -u -D && . '$share/kyp.sh' && [[ \$_comps[kyp] == _kyp ]]" ||
    fail "zsh: no completion for kyp"
fi

# The Debian package: contents, and the programs work from a scratch root.
(cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null)
deb=$(ls "$scratch"/pkg/kyp_*.deb)
# Not `--info | grep -q`: grep leaving early can kill dpkg-deb with SIGPIPE,
# which pipefail reports as a failure.
[ "$(dpkg-deb --field "$deb" Package)" = kyp ] || fail "package name"
dpkg-deb -x "$deb" "$scratch/root"
expect_files "$scratch/root" /usr
mkdir -p "$scratch/home/proj/alpha"
out=$(cd "$scratch/home" && KYP_DRIVES="c=$scratch/home" "$scratch/root/usr/bin/kyp" /create </dev/null 2>&1 && \
      cd "$scratch/home" && KYP_CD_FILE="$scratch/cd" KYP_DRIVES="c=$scratch/home" \
      "$scratch/root/usr/bin/kyp" alp </dev/null 2>&1) || fail "packaged kyp failed: $out"
[ "$(cat "$scratch/cd")" = "$scratch/home/proj/alpha" ] || fail "packaged kyp went to $(cat "$scratch/cd")"

# A real install of the package into the machine, where that is allowed.
if [ "$(id -u)" = 0 ] && [ -n "${KYP_TEST_DPKG_INSTALL:-}" ]; then
  dpkg -i "$deb" >/dev/null && command -v kyp >/dev/null && dpkg -r kyp >/dev/null
fi
echo "install and package: ok"
