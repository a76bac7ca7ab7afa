#!/usr/bin/env bash
# Runs a test program with the element-server and update-server stand-ins
# of standin_servers.py (ports in ORQ_HTTP_PORT and ORQ_FTP_PORT, roots
# ./webroot and ./ftproot made empty here) and stops them afterwards.
#   with-standins.sh PROGRAM [ARGS...]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(pwd)
rm -rf "$work/webroot" "$work/ftproot" "$work/standin-ports.txt"
mkdir -p "$work/webroot" "$work/ftproot/qz"
/usr/bin/python3 "$here/standin_servers.py" "$work/standin-ports.txt" "$work/webroot" "$work/ftproot" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$work/standin-ports.txt" ] && break; sleep 0.1; done
[ -s "$work/standin-ports.txt" ] || { echo "with-standins.sh: the stand-ins did not start" >&2; exit 1; }
read -r http ftp < "$work/standin-ports.txt"
ORQ_HTTP_PORT=$http ORQ_FTP_PORT=$ftp "$@"
