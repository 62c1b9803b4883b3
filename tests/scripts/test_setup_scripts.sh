#!/usr/bin/env bash
# scripts/run and scripts/test as a new user meets them: as root without sudo (a minimal
# Debian has none), as a user with sudo, and through sudo. Packages are installed as root
# (directly, or through sudo asked for that step only); the build, the program and the
# tests run as the user who started the script. Every command the scripts call is a stand-in
# that records who ran it. Usage: test_setup_scripts.sh <source folder>
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A copy of the scripts in a repository of stand-ins.
make_repo() {
  rm -rf "$work/repo" "$work/bin" "$work/log" "$work/missing"
  mkdir -p "$work/repo/scripts" "$work/repo/build/bin" "$work/bin"
  cp "$source_dir/scripts/run" "$source_dir/scripts/test" "$source_dir/scripts/install-deps" "$work/repo/scripts/"
  for tool in bash env dirname grep cat nproc rm; do ln -s "$(command -v $tool)" "$work/bin/$tool"; done
  stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"; chmod +x "$1"; }
  stub "$work/bin/id" 'echo "$FAKE_UID"'
  stub "$work/bin/dpkg-query" '[ -e "$STATE/missing" ] || echo "install ok installed"'
  stub "$work/bin/apt-get" 'echo "apt-get $1 as $FAKE_UID" >>"$STATE/log"; [ "$FAKE_UID" = 0 ] || exit 100; [ "$1" != install ] || rm -f "$STATE/missing"'
  stub "$work/bin/ctest" 'echo "ctest as $FAKE_UID" >>"$STATE/log"'
  stub "$work/repo/scripts/build" 'echo "build $* as $FAKE_UID" >>"$STATE/log"'
  stub "$work/repo/build/bin/vellumcast" 'echo "program as $FAKE_UID" >>"$STATE/log"'
  # sudo: "sudo cmd" runs cmd as root; "sudo -u user -- cmd" as that user (uid 1000).
  stub "$work/sudo" 'if [ "$1" = -u ]; then echo "sudo -u $2" >>"$STATE/log"; shift 3; FAKE_UID=1000 SUDO_USER= exec "$@"; fi
echo "sudo" >>"$STATE/log"; FAKE_UID=0 exec "$@"'
}

# check <case> <script> <uid> <SUDO_USER> <sudo available> <packages missing> <exit> <expected log>
check() {
  local name=$1 script=$2 uid=$3 sudo_user=$4 has_sudo=$5 missing=$6 status=$7 expected=$8
  make_repo
  [ "$has_sudo" = yes ] && mv "$work/sudo" "$work/bin/sudo"
  [ "$missing" = yes ] && touch "$work/missing"
  touch "$work/log"
  local got=0
  (cd "$work" && env -i PATH="$work/bin" STATE="$work" FAKE_UID="$uid" SUDO_USER="$sudo_user" \
     "$work/repo/scripts/$script" >"$work/out" 2>&1) || got=$?
  local log
  log=$(sed 's/^/    /' "$work/log")
  if [ "$got" != "$status" ] || [ "$(cat "$work/log")" != "$(printf '%b' "$expected")" ]; then
    echo "FAIL: $name: exit $got (expected $status); log:"; echo "$log"; sed 's/^/    | /' "$work/out"
    failures=$((failures + 1))
  else
    echo "PASS: $name"
  fi
}

for script in run test; do
  last=$([ $script = run ] && echo 'program' || echo 'ctest')
  check "$script: root shell without sudo" $script 0 '' no yes 0 \
    "apt-get update as 0\napt-get install as 0\nbuild  as 0\n$last as 0"
  check "$script: user with sudo, packages missing" $script 1000 '' yes yes 0 \
    "sudo\napt-get update as 0\nsudo\napt-get install as 0\nbuild  as 1000\n$last as 1000"
  check "$script: user, nothing missing: no sudo" $script 1000 '' yes no 0 "build  as 1000\n$last as 1000"
  check "$script: user without sudo, packages missing" $script 1000 '' no yes 1 ""
  check "$script: through sudo" $script 0 ann yes yes 0 \
    "apt-get update as 0\napt-get install as 0\nsudo -u ann\nbuild  as 1000\n$last as 1000"
done

# The README's first two command lines are the scripts themselves, and say why root is needed.
commands=$(sed -n '/^```sh$/,/^```$/p' "$source_dir/README.md" | sed -n '2,3p' | cut -d' ' -f1)
if [ "$commands" != "$(printf 'scripts/run\nscripts/test')" ]; then
  echo "FAIL: README: first commands are: $commands"; failures=$((failures + 1))
elif ! grep -q 'root.*sudo\|sudo.*root' "$source_dir/README.md"; then
  echo "FAIL: README: no line says the scripts need root or sudo"; failures=$((failures + 1))
else
  echo "PASS: README commands"
fi
exit $((failures > 0))
