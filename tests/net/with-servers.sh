#!/usr/bin/env bash
# Runs a test program with the loopback HTTP and FTP servers of
# loopback_servers.py, their ports in ORQ_HTTP_PORT and ORQ_FTP_PORT, and
# stops the servers afterwards. The FTP root is ./ftproot (made here).
#   with-servers.sh PROGRAM [ARGS...]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(pwd)
rm -rf "$work/ftproot" "$work/ports.txt"
mkdir -p "$work/ftproot"
printf '%s\n' '<?xml version="1.0"?>' '<xsa>' '<product id="halcyra">' '<version>2.5.1</version>' \
  '<info-url>http://127.0.0.1/halcyra.html</info-url>' '<last-release>2026-11-02</last-release>' \
  '<changes>Faster star field</changes>' '</product>' '</xsa>' > "$work/ftproot/update.xsa"
/usr/bin/python3 "$here/loopback_servers.py" "$work/ports.txt" "$work/ftproot" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$work/ports.txt" ] && break; sleep 0.1; done
[ -s "$work/ports.txt" ] || { echo "with-servers.sh: the servers did not start" >&2; exit 1; }
read -r http ftp < "$work/ports.txt"
ORQ_HTTP_PORT=$http ORQ_FTP_PORT=$ftp "$@"
