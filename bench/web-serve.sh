# Sourced by the browser's benchmarks (bench/web.sh, bench/web-sweep.sh) from
# the repository's root, with $bench naming the one that sources it: checks
# that both builds are there, then serves the site on a free port ($port) and
# makes a work folder ($work), both gone when the benchmark exits.
[ -x build/tarno-cli ] || { echo "$bench: build tarno-cli first (sh scripts/build.sh)"; exit 1; }
[ -f build-web/site/tarno.wasm ] || { echo "$bench: build the site first (sh scripts/web.sh --build)"; exit 1; }
work=$(mktemp -d /tmp/tarno-webbench.XXXXXX)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site > /dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
