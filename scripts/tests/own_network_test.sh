#!/bin/sh
# scripts/own-network runs its command in a network namespace other than
# its caller's, whose only link is a loopback that is up. Skipped (77)
# where the host allows no namespace: the script then runs it plainly.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" != 0 ] || ! unshare -n true 2>/dev/null || ! command -v ip >/dev/null; then
  echo "no network namespace on this host (needs root, unshare and ip)"
  exit 77
fi
outer=$(readlink /proc/self/ns/net)
inner=$("$here/own-network" readlink /proc/self/ns/net) || exit 1
[ -n "$inner" ] && [ "$inner" != "$outer" ] || {
  echo "the command ran in the caller's network ($inner)"
  exit 1
}
links=$("$here/own-network" ip -o link show)
[ "$(printf '%s\n' "$links" | wc -l)" = 1 ] && printf '%s\n' "$links" | grep -q ': lo: .*UP' || {
  echo "links in the namespace: $links"
  exit 1
}
# Nested, it stays in the one it is in; turned off, it runs plainly.
nested=$("$here/own-network" sh -c 'readlink /proc/self/ns/net; "$0" readlink /proc/self/ns/net' "$here/own-network")
[ "$(printf '%s\n' "$nested" | sort -u | wc -l)" = 1 ] || {
  echo "a nested call made a namespace of its own: $nested"
  exit 1
}
plain=$(MORVU_OWN_NETWORK=0 "$here/own-network" readlink /proc/self/ns/net)
[ "$plain" = "$outer" ] || {
  echo "MORVU_OWN_NETWORK=0 still made one ($plain)"
  exit 1
}
echo "own network: $inner (the caller's $outer)"
