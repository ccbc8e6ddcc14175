#!/bin/bash
# Smoke test of file: it tells text, empty files, folders, scripts and programs apart.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require file
cd "$KZ_WORK" || exit 1

printf 'plain words\n' >text
: >empty
printf '#!/bin/sh\necho hi\n' >script
mkdir folder
kz_check "file recognises text" grep -q 'text' <<<"$(file -b text)"
kz_check "file recognises an empty file" grep -qx 'empty' <<<"$(file -b empty)"
kz_check "file recognises a folder" grep -qx 'directory' <<<"$(file -b folder)"
kz_check "file recognises a shell script" grep -q 'shell script' <<<"$(file -b script)"
kz_check "file recognises a program" grep -q 'ELF' <<<"$(file -bL "$(command -v bash)")"
kz_finish
