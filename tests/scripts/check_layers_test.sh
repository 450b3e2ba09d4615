#!/usr/bin/env bash
# scripts/check-layers against small trees made here, one case a row: the
# files of the tree ("path: the include lines", ; between lines) and whether
# the check passes. Every tree has the same table: lib/, lib/inner/ (a
# subfolder as a row of its own) and app/ which may include lib/.
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

table='<!-- layers -->
| folder | ours | libraries |
|---|---|---|
| `lib/` | | iconv |
| `lib/inner/` | `lib/` | |
| `app/` | `lib/` | Qt |
<!-- /layers -->'

# name | expected exit | files
cases=(
  'a clean tree|0|lib/a.h:#include <string>;lib/inner/b.h:#include "lib/a.h";app/w.cpp:#include "lib/a.h";#include <QWidget>'
  'a subfolder row is not its parent|1|lib/inner/b.h:;app/w.cpp:#include "lib/inner/b.h"'
  'the parent may not reach into a subfolder row|1|lib/a.cpp:#include "lib/inner/b.h";lib/inner/b.h:'
  'an .hpp file is read|1|lib/a.hpp:#include "app/w.h";app/w.h:'
  'a C++ file outside the table|1|lib/a.h:;other/q.cpp:'
  'an include of a folder the table does not name|1|lib/a.cpp:#include "zzz/a.h"'
  'a library the row does not list|1|lib/a.cc:#include <QWidget>'
  'a file in a folder below a row belongs to it|0|lib/deep/x/a.cpp:#include "lib/a.h";lib/a.h:'
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r name expected files <<<"$c"
  tree="$work/$RANDOM$RANDOM"
  mkdir -p "$tree/docs" "$tree/scripts" "$tree/lib/inner" "$tree/app"
  printf '%s\n' "$table" >"$tree/docs/architecture.md"
  cp "$script" "$tree/scripts/check-layers"
  # "path:lines" entries split at each ";" that starts a new path.
  current=""
  IFS=';' read -ra parts <<<"$files"
  for part in "${parts[@]}"; do
    if [[ $part =~ ^([A-Za-z0-9_./-]+\.[a-z]+):(.*)$ ]]; then
      current="$tree/${BASH_REMATCH[1]}"
      mkdir -p "$(dirname "$current")"
      printf '%s\n' "${BASH_REMATCH[2]}" >"$current"
    else
      printf '%s\n' "$part" >>"$current"
    fi
  done
  output=$(bash "$tree/scripts/check-layers" 2>&1)
  status=$?
  [ "$status" -ne 0 ] && status=1
  if [ "$status" -ne "$expected" ]; then
    echo "FAILED: $name: exit $status, expected $expected"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "check-layers: every case as expected"
exit $((failures > 0))
