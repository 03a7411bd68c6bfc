#!/usr/bin/env bash
# Runs the README's commands on a clean Debian 12 machine, as a new user would: a minbase root
# made by debootstrap, holding nothing but a clone of this checkout's committed HEAD.
#
# Usage: scripts/fresh-machine.sh        scripts/run.sh must start the application (offscreen)
#                                        and have it print its first load line
#        scripts/fresh-machine.sh test   scripts/test.sh must pass
#
# The pristine root is kept between runs in $VANTLE_FRESH_CACHE (default
# /var/cache/vantle/fresh-machine) and copied afresh for every run, so no run sees what an earlier
# one installed. When no clean root can be made here (no root rights, no debootstrap, the mirror
# out of reach), the check says why and exits 0 as skipped: only the project's own commands fail it.
#
# Every mount lives in a private mount namespace and every process of the root in a private PID
# namespace: both vanish with the check however it ends, and the host never sees the mounts.
set -euo pipefail

suite=bookworm
mirror=${VANTLE_FRESH_MIRROR:-http://deb.debian.org/debian}
cache=${VANTLE_FRESH_CACHE:-/var/cache/vantle/fresh-machine}
base=$cache/$suite-minbase
# The first line VantleApp prints when it loads a file; at start it loads the empty path.
load_line='^(Last trained at|Compilation error|Could not open the file): '
# How long the application may take from its start-up to that line, in seconds.
load_wait=60
self=$(readlink -f "$0")

say() { echo "fresh-machine: $*"; }
skip() {
    say "skipped: $*"
    exit 0
}

# The mounts below (or at) a path, as this mount namespace sees them.
mounts_below() {
    findmnt -rn -o TARGET | awk -v dir="$1" '$0 == dir || index($0, dir "/") == 1'
}

# Removes a root only once nothing is mounted below it: a root with /dev still bound into it
# would take the host's /dev along.
remove_root() {
    [[ -e "$1" ]] || return 0
    local dir
    dir=$(readlink -f -- "$1")
    if [[ -n "$(mounts_below "$dir")" ]]; then
        umount -R "$dir" 2>/dev/null || true
    fi
    if [[ -n "$(mounts_below "$dir")" ]]; then
        say "refusing to remove $dir: still mounted below it:" >&2
        mounts_below "$dir" >&2
        return 1
    fi
    rm -rf --one-file-system -- "$dir"
}

# ---- Inside the namespaces: PID 1 of the root's processes, owner of its mounts ----------------

inside() {
    local target=$1 command=$2 log=$3
    mounted=()
    trap inside_cleanup EXIT
    trap 'exit 143' TERM INT HUP

    # The host's /dev and /sys, bound read-only; a /proc, /dev/shm and /dev/pts of the root's own.
    bind_read_only /dev "$target/dev" || return 75
    mount_fresh tmpfs "$target/dev/shm" -o nosuid,nodev,mode=1777 || return 75
    mount_fresh devpts "$target/dev/pts" -o newinstance,ptmxmode=0666,mode=0620 || return 75
    mount --bind "$target/dev/pts/ptmx" "$target/dev/ptmx" && mounted+=("$target/dev/ptmx") ||
        return 75
    mount_fresh proc "$target/proc" -o ro,nosuid,nodev,noexec || return 75
    bind_read_only /sys "$target/sys" || return 75

    local environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
        HOME=/root TERM=dumb QT_QPA_PLATFORM=offscreen)
    local name
    for name in http_proxy https_proxy ftp_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
        [[ -n "${!name:-}" ]] && environment+=("$name=${!name}")
    done

    local status=0
    if [[ "$command" == test ]]; then
        chroot "$target" /usr/bin/env -i "${environment[@]}" \
            /bin/bash -c 'cd /root/vantle && exec scripts/test.sh' </dev/null 2>&1 |
            tee "$log" || status=$?
        return "$status"
    fi

    # Line-buffered, so that the load line arrives while the application still runs.
    chroot "$target" /usr/bin/env -i "${environment[@]}" \
        /bin/bash -c 'cd /root/vantle && exec stdbuf -oL scripts/run.sh' </dev/null >"$log" 2>&1 &
    local started=$! shown=0 app_since=''
    while :; do
        shown=$(show_from "$log" "$shown")
        if grep -Eq "$load_line" "$log"; then
            break
        fi
        if ! kill -0 "$started" 2>/dev/null; then
            wait "$started" && status=0 || status=$?
            show_from "$log" "$shown" >/dev/null
            say "FAILED: scripts/run.sh ended (status $status) before a load line was printed"
            return 1
        fi
        # The root's /proc shows the processes of this namespace only.
        if [[ -z "$app_since" ]] && grep -qx VantleApp "$target"/proc/[0-9]*/comm 2>/dev/null; then
            app_since=$SECONDS
        fi
        if [[ -n "$app_since" ]] && ((SECONDS - app_since > load_wait)); then
            show_from "$log" "$shown" >/dev/null
            say "FAILED: the application printed no load line within ${load_wait} s of its start"
            return 1
        fi
        sleep 1
    done
    show_from "$log" "$shown" >/dev/null
    say "the application printed its first load line: $(grep -Em1 "$load_line" "$log")"
    return 0
}

# Prints the log from byte `from` on and echoes where it now ends.
show_from() {
    local log=$1 from=$2 size
    size=$(stat -c %s "$log" 2>/dev/null || echo 0)
    if ((size > from)); then
        tail -c +"$((from + 1))" "$log" | head -c "$((size - from))" >&2
    fi
    echo "$size"
}

bind_read_only() {
    mount --bind "$1" "$2" && mounted+=("$2") && mount -o remount,bind,ro "$2"
}

mount_fresh() {
    local type=$1 where=$2
    shift 2
    mount -t "$type" "$@" "$type" "$where" && mounted+=("$where")
}

inside_cleanup() {
    # PID 1 of the namespace: -1 reaches every other process in it (the application too).
    kill -KILL -1 2>/dev/null || true
    wait 2>/dev/null || true
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -R "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
}

# ---- Outside: the pristine base, the copy, the clone ------------------------------------------

# Runs a command as PID 1 of a private PID namespace with a private mount namespace. Should this
# script be killed outright, the namespace's processes are killed with it and its mounts vanish.
# (A command, not a function: started with &, a function would run in a subshell in between.)
in_namespaces=(setpriv --pdeathsig KILL unshare --mount --pid --fork --kill-child
    --propagation private)

make_base() {
    [[ -d "$base" && -e "$base.complete" ]] && return 0
    say "making a pristine Debian 12 minbase root in $base (once)"
    remove_root "$base.new" || return 1
    remove_root "$base" || return 1
    local started=$SECONDS status=0
    # debootstrap mounts /proc and /sys into its root: a private namespace takes them down with it.
    "${in_namespaces[@]}" debootstrap --variant=minbase "$suite" "$base.new" "$mirror" \
        >"$cache/debootstrap.log" 2>&1 &
    child=$!
    wait "$child" || status=$?
    child=
    if ((status != 0)); then
        tail -n 15 "$cache/debootstrap.log" >&2
        remove_root "$base.new" || true
        return 1
    fi
    mv "$base.new" "$base" && touch "$base.complete" || return 1
    say "made the base root in $((SECONDS - started)) s"
}

# The host's name resolution, sources, the keyrings they name and its Acquire settings (proxy,
# how old the mirror's Release may be), because that is how apt reaches the mirror here.
copy_apt_setup() {
    local target=$1 file keyring
    cp -L /etc/resolv.conf /etc/hosts "$target/etc/" 2>/dev/null || true
    local sources=()
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
        [[ -f "$file" ]] && sources+=("$file")
    done
    if [[ ${#sources[@]} -gt 0 ]]; then
        rm -f "$target/etc/apt/sources.list"
        for file in "${sources[@]}"; do
            cp "$file" "$target$file"
            grep -ohE '(Signed-By:|signed-by=)[[:space:]]*/[^] ]+' "$file" |
                sed -E 's/^(Signed-By:|signed-by=)[[:space:]]*//' |
                while read -r keyring; do
                    if [[ -f "$keyring" && ! -e "$target$keyring" ]]; then
                        mkdir -p "$(dirname "$target$keyring")"
                        cp "$keyring" "$target$keyring"
                    fi
                done || true
        done
    fi
    apt-config dump 2>/dev/null |
        grep -E '^Acquire::((http|https|ftp|socks)::Proxy|Check-Valid-Until|Check-Date)' \
            >"$target/etc/apt/apt.conf.d/99host-acquire" || true
    return 0
}

outside_cleanup() {
    local status=$?
    if [[ -n "${child:-}" ]]; then
        # unshare holds off SIGTERM and SIGINT while it waits; killed, it takes its namespace along.
        kill -KILL "$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    if [[ -n "${run:-}" ]]; then
        remove_root "$run" || status=1
    fi
    exit "$status"
}

main() {
    local command=${1:-run}
    case "$command" in
    run | test) ;;
    *)
        echo "usage: $0 [test]" >&2
        exit 2
        ;;
    esac
    local checkout
    checkout=$(cd "$(dirname "$self")/.." && pwd)

    [[ $(id -u) -eq 0 ]] || skip "making a root with debootstrap, chroot and mounts needs root"
    local tool
    for tool in unshare setpriv chroot findmnt git; do
        command -v "$tool" >/dev/null || skip "$tool is missing"
    done
    local head
    head=$(git -C "$checkout" rev-parse --verify -q HEAD) || skip "$checkout is no git checkout"
    [[ -z "$(git -C "$checkout" status --porcelain)" ]] ||
        say "note: uncommitted changes are not part of the check: it clones HEAD $head"

    if ! command -v debootstrap >/dev/null; then
        say "installing debootstrap"
        if ! DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
            ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
                debootstrap >/dev/null; then
            skip "debootstrap is missing and could not be installed"
        fi
    fi

    child='' run=''
    trap outside_cleanup EXIT
    trap 'exit 143' TERM INT HUP
    mkdir -p "$cache"
    exec {lock}>"$cache/lock"
    flock "$lock"
    # Roots of runs that were killed outright; a live run holds the lock of its own.
    local old
    for old in "$cache"/run.*; do
        if [[ -d "$old" ]] && flock -n "$old/lock" true 2>/dev/null; then
            remove_root "$old" || true
        fi
    done
    make_base || skip "could not make a Debian 12 root from $mirror (see $cache/debootstrap.log)"
    run=$(mktemp -d "$cache/run.XXXXXX")
    exec {runlock}>"$run/lock"
    flock "$runlock"
    local started=$SECONDS
    cp -a --reflink=auto "$base" "$run/root"
    flock -u "$lock"
    copy_apt_setup "$run/root"
    git clone -q --no-hardlinks "$checkout" "$run/root/root/vantle"
    git -C "$run/root/root/vantle" checkout -q --detach "$head"
    say "copied the base and cloned $head in $((SECONDS - started)) s"

    local script=scripts/run.sh
    [[ "$command" == test ]] && script=scripts/test.sh
    say "running $script in the clean root"
    started=$SECONDS
    local status=0
    "${in_namespaces[@]}" bash "$self" --inside "$run/root" "$command" "$run/$command.log" &
    child=$!
    wait "$child" || status=$?
    child=
    local took=$((SECONDS - started))
    case "$status" in
    0) say "passed: $script on a clean Debian 12 root took $took s (wall clock)" ;;
    75) skip "could not mount /dev, /proc and /sys into the root" ;;
    *)
        say "FAILED: $script on a clean Debian 12 root (status $status, after $took s)"
        exit 1
        ;;
    esac
}

if [[ "${1:-}" == --inside ]]; then
    inside "$2" "$3" "$4"
    exit $?
fi
main "$@"
