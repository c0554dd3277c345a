#!/usr/bin/env bash
# The folders of the source tree keep their layer order (tools/check-layers),
# and the check itself catches each kind of breach on a small scratch tree.
#   layer_order_test.sh SOURCE_DIR
set -euo pipefail
src=$1
check=$src/tools/check-layers
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$check" "$src" || fail "the source tree breaks the layer order"

# name | file to add | its one include | expected exit code
cases=(
  "down|kyp/driver/d.cpp|kyp/base/b.h|0"
  "same folder|kyp/base/c.cpp|kyp/base/b.h|0"
  "test may look up|kyp/base/b_test.cpp|kyp/driver/d.h|0"
  "up|kyp/base/c.cpp|kyp/driver/d.h|1"
  "one step up|kyp/database/c.cpp|kyp/dircmds/e.h|1"
  "screen onto window|kyp/screen/c.cpp|kyp/window/w.h|1"
  "platform onto kyp|platform/p.cpp|kyp/base/b.h|1"
  "kyp-cfg onto kyp|kyp-cfg/k.cpp|kyp/base/b.h|1"
  "code onto tests|kyp/driver/d.cpp|tests/support/test_support.h|1"
  "no layer|kyp/loose.cpp|kyp/base/b.h|1"
  "new folder|kyp/extra/x.cpp|kyp/base/b.h|1"
  "platform onto the host folder|platform/p.cpp|platform/posix/h.h|0"
  "host folder onto platform|platform/posix/h.cpp|platform/dos.h|1"
  "host header in the host folder|platform/posix/h.cpp|<sys/stat.h>|0"
  "host header in platform|platform/p.cpp|<unistd.h>|1"
  "host header above platform|kyp/base/c.cpp|<fcntl.h>|1"
  "host header in a test|platform/p_test.cpp|<unistd.h>|0"
  "standard header|platform/p.cpp|<cstdlib>|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name file header expected <<<"$c"
  tree=$scratch/tree
  rm -rf "$tree"
  mkdir -p "$tree"/{platform/posix,common,kyp-cfg} "$tree"/kyp/{base,screen,database,dircmds,scanning,window,matching,driver}
  touch "$tree"/kyp/base/b.h "$tree"/kyp/driver/d.h
  mkdir -p "$(dirname "$tree/$file")"
  case $header in
    '<'*) printf '#include <string>\n#include %s\n' "$header" >"$tree/$file" ;;
    *) printf '#include <string>\n#include "%s"\n' "$header" >"$tree/$file" ;;
  esac
  set +e
  message=$("$check" "$tree" 2>&1)
  code=$?
  set -e
  [ "$code" = "$expected" ] || fail "$name: exit $code, expected $expected ($message)"
  if [ "$expected" = 1 ]; then
    grep -q "^$file" <<<"$message" || fail "$name: the message does not name $file: $message"
  fi
done
echo "layer order kept"
