#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change the layout of any tracked C++ file.
# Always the Debian package's clang-format: another version lays some lines out differently.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=/usr/bin/clang-format
if [ ! -x "$formatter" ]; then
  echo "format: $formatter is missing (Debian package clang-format, in packages.txt)" >&2
  exit 1
fi
# A broken .clang-format would otherwise read as every file being out of layout.
"$formatter" --dump-config >/dev/null
# Batches of files, several at once; each batch prints the names of its files that are out of
# layout in one short write, so names from different batches do not interleave. A batch that
# fails without naming a file (a file it cannot read) names all of its files.
check_batch='
  report=$("$0" --dry-run --Werror "$@" 2>&1 >/dev/null) && exit 0
  names=$(printf "%s\n" "$report" |
    sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
  if [ -z "$names" ]; then
    printf "%s\n" "$report" >&2
    names=$(printf "%s\n" "$@")
  fi
  printf "%s\n" "$names"'
mapfile -t unformatted < <(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 32 -P "$(nproc)" sh -c "$check_batch" "$formatter" | sort -u)
if [ ${#unformatted[@]} -ne 0 ]; then
  echo "format: ${#unformatted[@]} file(s) not in the layout of .clang-format ($("$formatter" --version)):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "format: lay them out with: clang-format -i <files>" >&2
  exit 1
fi
echo "format: every tracked C++ file is in the layout of .clang-format"
