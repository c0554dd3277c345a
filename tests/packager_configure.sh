#!/usr/bin/env bash
# The README's build lines on a machine without GoogleTest and Google
# Benchmark (hidden from CMake), the tests asked for without them, and the
# switch for warnings as errors.
#   packager_configure.sh SOURCE_DIR GENERATOR
set -euo pipefail
src=$1 generator=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

configure() {
  local dir=$1; shift
  # CMake's file API lists the targets, whatever the generator.
  mkdir -p "$scratch/$dir/.cmake/api/v1/query"
  touch "$scratch/$dir/.cmake/api/v1/query/codemodel-v2"
  cmake -S "$src" -B "$scratch/$dir" -G "$generator" -DCMAKE_BUILD_TYPE=Release "$@" >"$scratch/$dir.log" 2>&1
}
has_target() { compgen -G "$scratch/$1/.cmake/api/v1/reply/target-$2-*.json" >/dev/null; }
tests() { ctest --test-dir "$scratch/$1" -N | sed -n 's/^Total Tests: //p'; }

configure plain "${hidden[@]}" || fail "configure without GoogleTest: $(cat "$scratch/plain.log")"
has_target plain kyp && has_target plain kyp-cfg || fail "no programs to build without GoogleTest"
! has_target plain platform_tests || fail "test programs without GoogleTest"
[ "$(tests plain)" = 0 ] || fail "tests registered without GoogleTest"

if configure asked "${hidden[@]}" -DKYP_TESTS=ON; then fail "KYP_TESTS=ON configured without GoogleTest"; fi
grep -q GTest "$scratch/asked.log" || fail "KYP_TESTS=ON without GoogleTest does not name it: $(cat "$scratch/asked.log")"

# Where GoogleTest is installed the tests come with the default build.
if configure found; then
  has_target found platform_tests && [ "$(tests found)" -gt 0 ] || fail "GoogleTest found but no tests"
fi

grep -q -- '-Werror' "$scratch/plain/compile_commands.json" || fail "warnings are not errors by default"
configure lenient "${hidden[@]}" -DKYP_WERROR=OFF || fail "configure with KYP_WERROR=OFF"
! grep -q -- '-Werror' "$scratch/lenient/compile_commands.json" || fail "KYP_WERROR=OFF keeps -Werror"
grep -q -- '-Wall' "$scratch/lenient/compile_commands.json" || fail "KYP_WERROR=OFF drops the warnings"
echo "packager configure: ok"
