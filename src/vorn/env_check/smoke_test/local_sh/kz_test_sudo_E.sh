#!/bin/bash
# Smoke test of sudo -e (sudoedit): a file is edited through a copy and written back.
. "$(dirname "$0")/kz_lib.sh" || exit 1
kz_require sudo

echo "before edit" >"$KZ_WORK/edit.txt"
# The editor sudoedit starts on its copy of the file; it changes the text in place.
cat >"$KZ_WORK/editor.sh" <<'EDITOR'
#!/bin/bash
sed -i 's/before/after/' "$1"
EDITOR
chmod 700 "$KZ_WORK/editor.sh"

kz_check "sudo -e edits the file" env SUDO_EDITOR="$KZ_WORK/editor.sh" VISUAL= EDITOR= sudo -n -e "$KZ_WORK/edit.txt"
kz_check_equal "the edit is written back" "after edit" "$(cat "$KZ_WORK/edit.txt")"

cp "$KZ_WORK/edit.txt" "$KZ_WORK/unchanged.txt"
env SUDO_EDITOR=true VISUAL= EDITOR= sudo -n -e "$KZ_WORK/unchanged.txt" >>"$KZ_LOG" 2>&1
kz_check_equal "a file the editor leaves alone keeps its text" "after edit" "$(cat "$KZ_WORK/unchanged.txt")"
kz_finish
