#!/bin/sh
# The rooms of src/ from the ground up: each may include only its own headers
# and those of the rooms on lower floors, never a room beside it or above it.
# Prints every include that breaks that and exits 1; exits 0 when none does.
#   tools/check_rooms.sh [source root, default: src beside this script]
src=${1:-$(dirname "$0")/../src}

# One floor a line, lowest first; rooms on one line stand side by side.
floors='records.h
base
io cut
tree genetrees
reconstruction companions
fast
programs'

floor_of() {
  echo "$floors" | awk -v room="$1" '{ for (i = 1; i <= NF; i++) if ($i == room) print NR }'
}

status=0
for file in $(cd "$src" && find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name '*.in' \) | sort); do
  file=${file#./}
  room=${file%%/*}
  own=$(floor_of "$room")
  if [ -z "$own" ]; then
    echo "src/$file: the room '$room' is not in tools/check_rooms.sh's floors"
    status=1
    continue
  fi
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src/$file" | while IFS= read -r line; do
    target=$(echo "$line" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
    to=${target%%/*}
    [ "$to" = "$room" ] && continue
    there=$(floor_of "$to")
    if [ -z "$there" ]; then
      echo "src/$file:${line%%:*}: includes \"$target\", which is in no room"
    elif [ "$there" -ge "$own" ]; then
      echo "src/$file:${line%%:*}: $room (floor $own) includes \"$target\" from $to (floor $there)"
    fi
  done | grep . && status=1
done
[ "$status" -eq 0 ] && echo "rooms: every include reaches down"
exit "$status"
