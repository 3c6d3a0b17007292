#!/usr/bin/env bash
# The bash completion of quellor-cli against a table of command lines and what each
# must offer, in a folder of a few files: run on the source's completion by CTest and on
# the installed one by scripts/test-packaging.sh.
# usage: check_completion.sh COMPLETION-FILE CASES-FILE
set -euo pipefail
completion=$(realpath "$1")
cases=$(realpath "$2")
folder=$(mktemp -d /tmp/quellor-completion.XXXXXX)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/folder"
touch "$folder/good.avi" "$folder/BROKEN.AVI" "$folder/notes.txt" "$folder/-dash.avi"
cd "$folder"
bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    failed=0 passed=0
    while IFS="|" read -r line expected; do
        read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line} COMPREPLY=()
        _quellor_cli quellor-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        got=$(printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " ")
        if [ "$got" = "$expected" ]; then
            passed=$((passed + 1))
        else
            printf "\"%s\" offers \"%s\", expected \"%s\"\n" "$line" "$got" "$expected"
            failed=$((failed + 1))
        fi
    done <"$2"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
' completion "$completion" "$cases"
