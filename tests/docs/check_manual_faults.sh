#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual checker on a small manual with one fault of each kind: every
# fault is reported and the exit status says so; the same manual mended
# passes.
set -euo pipefail
checker="$(dirname "$0")/check_manual.py"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/images"
printf 'PNG' >"$dir/images/used.png"
printf 'PNG' >"$dir/images/unused.png"
cat >"$dir/index.html" <<'HTML'
<!DOCTYPE html><html><body><h1 id="top">Manual</h1>
<a href="one.html#there">one</a> <a href="missing.html">gone</a> <a href="one.html#nowhere">bad anchor</a>
<a href="https://">no host</a> <a href="mailto:nobody">no at</a> <a href="../outside.html">out</a>
<img src="images/used.png" alt=""><div><span></div>
</body></html>
HTML
cat >"$dir/one.html" <<'HTML'
<!DOCTYPE html><html><body><h2 id="there">One</h2><a href="index.html#top">back</a></body></html>
HTML
cat >"$dir/orphan.html" <<'HTML'
<!DOCTYPE html><html><body><p>Nobody links here.</p></body></html>
HTML
set +e
report="$(python3 "$checker" "$dir")"
status=$?
set -e
fail=0
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1"; fail=1; }
for want in "broken href missing.html" "no anchor #nowhere in one.html" "malformed web address https://" \
  "malformed mail address mailto:nobody" "leaves the manual folder: ../outside.html" \
  "orphan.html: not reached from index.html" "images/unused.png: shown on no page" "</div> closes <span>"; do
  grep -qF "$want" <<<"$report" || { echo "not reported: $want"; fail=1; }
done
[ "$(wc -l <<<"$report")" -eq 8 ] || { echo "unexpected report:"; echo "$report"; fail=1; }

# Mended, the same manual passes.
sed -i 's|<a href="missing.html">gone</a>||; s|one.html#nowhere|one.html#there|; s|https://|https://example.org/|;
        s|mailto:nobody|mailto:nobody@example.org|; s|<a href="../outside.html">out</a>|<a href="orphan.html">o</a>|;
        s|<div><span></div>|<div><span></span></div>|; s|<img src="images/used.png" alt="">|<img src="images/used.png" alt=""><img src="images/unused.png" alt="">|' \
  "$dir/index.html"
python3 "$checker" "$dir" || { echo "mended manual refused"; fail=1; }
exit $fail
