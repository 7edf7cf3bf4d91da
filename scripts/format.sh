#!/usr/bin/env bash
# Formats the project's C and C++ sources with clang-format and the root .clang-format.
#
#   scripts/format.sh           formats the files in place
#   scripts/format.sh --check   changes nothing; lists the files that are not formatted and exits 1
#
# The files are every .h, .c and .cpp under src, tests, tools, bench and dcmj2k.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format}
command -v "$FORMAT" > /dev/null || { echo "$FORMAT is missing (scripts/install-deps.sh)" >&2; exit 2; }
mapfile -d '' files < <(find src tests tools bench dcmj2k -type f \( -name '*.h' -o -name '*.c' -o -name '*.cpp' \) -print0 | sort -z)
if [ "${1:-}" = --check ]; then
    # One clang-format per batch of files; it names each file that would change.
    if ! out=$(printf '%s\0' "${files[@]}" |
               xargs -0 -n 40 -P "$(nproc)" "$FORMAT" --style=file --dry-run --Werror 2>&1); then
        printf '%s\n' "$out" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' |
            sort -u | sed 's/^/not formatted (run make format): /' >&2
        exit 1
    fi
    echo "${#files[@]} files formatted"
else
    printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc)" "$FORMAT" --style=file -i
fi
