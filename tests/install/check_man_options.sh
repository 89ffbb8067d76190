#!/bin/sh
# Fails when the man page lacks a subcommand or an option that tarno-cli's
# --help lists. Only what the binary has is checked, so the page may already
# describe commands that are still being written.
# Usage: check_man_options.sh TARNO-CLI PAGE.1
set -u
cli=$1
page=$2
[ -x "$cli" ] || { echo "not a program: $cli" >&2; exit 2; }
[ -r "$page" ] || { echo "cannot read: $page" >&2; exit 2; }

# The words of the page's item tags (the line after each .TP), with roff's
# escaped hyphens made plain: an option counts as described when it heads an
# item of its own, not when the synopsis merely names it.
words=$(mktemp)
trap 'rm -f "$words"' EXIT
awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' |
  tr -c 'A-Za-z0-9_-' '\n' | sort -u > "$words"

# Option names from CLI11's help: the first field of lines that start with
# blanks and a dash ("  -h,--help", "  --trials INT:INT in [1 - 32767]").
options() {
  "$cli" "$@" --help | sed -n 's/^ \{1,\}\(-[^ ]*\).*/\1/p' | tr ',' '\n' | grep '^-'
}
# Subcommands: the first word of each line under "Subcommands:".
subcommands() {
  "$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && /^[^ ]/ { on = 0 } on && NF { print $1 }'
}

missing=0
check() {
  if ! grep -qxF -- "$1" "$words"; then
    echo "$page: $2 is not described" >&2
    missing=1
  fi
}

subs=$(subcommands)
[ -n "$subs" ] || { echo "$cli --help lists no subcommands" >&2; exit 1; }
for opt in $(options); do check "$opt" "option $opt"; done
for sub in $subs; do
  # A subcommand has its own section in the page.
  grep -qx "\.SS $sub" "$page" || { echo "$page: subcommand $sub has no section" >&2; missing=1; }
  for opt in $(options "$sub"); do check "$opt" "option $opt of $sub"; done
done
[ $missing -eq 0 ] && echo "every subcommand and option of $cli is in $page"
exit $missing
