#!/bin/bash
# Installs the editors Tessel is compared with, only those that are missing.
# A peer that Debian cannot install is left out; the run reports it as missing.
set -u
# The key → pixels probe is built against libX11, libXtst and libXdamage.
PEERS="ghostwriter apostrophe retext formiko gnome-text-editor cmark-gfm libx11-dev libxtst-dev libxdamage-dev"
missing=$(for p in $PEERS; do dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'ok installed' || echo "$p"; done)
[ -z "$missing" ] && exit 0
echo "Installing peers: $missing"
apt-get update -qq || true
for p in $missing; do
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$p" >/dev/null \
    || echo "bench: could not install $p" >&2
done
exit 0
