#!/bin/bash
# Run by scripts/package-test.sh as root inside the clean Debian 12 root, in
# a process namespace of its own. $1: the package file.
set -euo pipefail
deb=$1
started=$(date +%s)
say() { echo "== inside $(($(date +%s) - started))s: $*"; }
fail() {
  echo "FAILED: $*" >&2
  [ -f /var/log/cups/error_log ] && tail -40 /var/log/cups/error_log >&2
  exit 1
}
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
backend=/usr/lib/cups/backend/pendrix
pending=/var/lib/pendrix/queue-pending

cups_running() { lpstat -r 2>/dev/null | grep -q '^scheduler is running'; }
start_cups() {
  /usr/sbin/cupsd
  for _ in $(seq 100); do cups_running && return 0; sleep 0.2; done
  fail "cupsd does not start"
}
stop_cups() {
  pkill -x cupsd || true
  for _ in $(seq 100); do pgrep -x cupsd >/dev/null || return 0; sleep 0.2; done
  fail "cupsd does not stop"
}
check_backend() {
  [ -f "$backend" ] && [ ! -L "$backend" ] || fail "$backend is not a file"
  [ "$(stat -c '%U:%G %a' "$backend")" = "root:root 700" ] || fail "$backend: $(stat -c '%U:%G %a' "$backend")"
  # What it loads and runs: root's, closed to others.
  local bad
  bad=$(find /usr/lib/pendrix /usr/lib/cups/backend/pendrix \( ! -user root -o -perm /022 \) ! -type l)
  [ -z "$bad" ] || fail "files others could change: $bad"
}

# Packages never start services here: CUPS is stopped at installation.
printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
chmod 755 /usr/sbin/policy-rc.d

say "apt-get install while CUPS is stopped"
apt-get update -q >/tmp/apt-update.log 2>&1 || { tail -30 /tmp/apt-update.log; fail "apt-get update"; }
apt-get install -y -q "$deb" >/tmp/apt-install.log 2>&1 || { tail -30 /tmp/apt-install.log; fail "apt-get install"; }
grep -E "pendrix:" /tmp/apt-install.log || true
dpkg-query -W -f='${Status}' pendrix | grep -qx "install ok installed" || fail "pendrix is not configured"
check_backend
[ -e "$pending" ] || fail "no note that the queue is still to be made"
[ ! -e /usr/share/pendrix/install.ini ] || fail "install.ini under /usr"

# The local port is the host's: CUPS here listens on its socket only.
sed -i 's/^Listen localhost:631/# &/' /etc/cups/cupsd.conf
start_cups
lpstat -v Pendrix >/dev/null 2>&1 && fail "a queue before CUPS's start hook ran"
# What systemd runs after starting CUPS.
hook=$(sed -n 's/^ExecStartPost=-//p' /lib/systemd/system/cups.service.d/pendrix.conf)
[ -n "$hook" ] || fail "no start hook for CUPS"
eval "$hook" || fail "the start hook failed"
lpstat -v Pendrix | grep -q "pendrix:/" || fail "no queue after CUPS's start hook"
[ ! -e "$pending" ] || fail "the note stays after the queue was made"
say "queue made at CUPS's start"

# A clerk with a desktop session who never started Pendrix.
useradd -m -s /bin/bash clerk
uid=$(id -u clerk)
runtime=/run/user/$uid
mkdir -p "$runtime" /tmp/.X11-unix
chmod 1777 /tmp/.X11-unix
chown clerk:clerk "$runtime"
chmod 700 "$runtime"
session=(env -i HOME=/home/clerk USER=clerk LOGNAME=clerk PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8
  DISPLAY=:7 XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")
setpriv --reuid=clerk --regid=clerk --init-groups "${session[@]}" Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp \
  >/tmp/xvfb.log 2>&1 &
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.2; done
[ -e /tmp/.X11-unix/X7 ] || fail "Xvfb does not start"
setpriv --reuid=clerk --regid=clerk --init-groups "${session[@]}" sleep 3600 &
as_clerk() { setpriv --reuid=clerk --regid=clerk --init-groups "${session[@]}" "$@"; }

# A window of Pendrix shown on the clerk's display (Qt's hidden helper
# windows aside).
window_open() {
  local id
  for id in $(as_clerk xwininfo -root -tree 2>/dev/null | awk '/\("pendrix" / && !/Qt Selection Owner/ {print $1}'); do
    as_clerk xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
  done
  return 1
}

# Prints the document as the clerk and waits for Pendrix to show it: the fax
# TIFF in the clerk's data folder with the document's words, and a window.
print_and_check() {
  local round=$1 tif
  : >/tmp/print-start
  as_clerk lp -d Pendrix -t "Счёт 17" "/tmp/Счёт 17.pdf" || fail "lp"
  # Pendrix of the clerk showing a fax TIFF: its command line names it.
  for _ in $(seq 180); do
    tif=$(pgrep -u clerk -x pendrix | while read -r pid; do tr '\0' '\n' <"/proc/$pid/cmdline"; done | grep '\.tif$' | head -1 || true)
    [ -n "$tif" ] && break
    sleep 1
  done
  [ -n "$tif" ] || fail "round $round: Pendrix did not open the printed document ($(pgrep -a -u clerk pendrix || true))"
  echo "round $round: Pendrix shows $tif"
  [ -f "$tif" ] && [ "$(stat -c %U "$tif")" = clerk ] || fail "round $round: $tif is not the clerk's file"
  case "$tif" in
    /home/clerk/.local/share/Zelmar/Pendrix/*) ;;
    *) fail "round $round: the fax TIFF is not in the clerk's data folder: $tif" ;;
  esac
  # The text layer holds the words in code page 1251.
  local hex
  hex=$(od -An -tx1 -v "$tif" | tr -d ' \n')
  while read -r w; do
    [[ "$hex" == *"$(printf '%s' "$w" | iconv -f UTF-8 -t CP1251 | od -An -tx1 | tr -d ' \n')"* ]] ||
      fail "round $round: the fax TIFF lacks the word «$w»"
  done </tmp/words
  for _ in $(seq 60); do
    window_open && break
    sleep 1
  done
  window_open || fail "round $round: no window of Pendrix on the display"
  say "round $round: printed; $tif with its words, window open"
  as_clerk /usr/bin/pendrix --close-all >/dev/null 2>&1 || true
  for _ in $(seq 30); do pgrep -u clerk -x pendrix >/dev/null || break; sleep 1; done
  pkill -u clerk -x pendrix || true
}
print_and_check 1

say "apt-get install --reinstall"
lpadmin -p Pendrix -D "Pendrix (отдел продаж)"
apt-get install -y -q --reinstall "$deb" >/tmp/apt-reinstall.log 2>&1 || { tail -30 /tmp/apt-reinstall.log; fail "reinstall"; }
check_backend
lpstat -l -p Pendrix | grep -q "Description: Pendrix (отдел продаж)" || fail "reinstall lost the queue's settings"
print_and_check 2

say "apt-get purge"
apt-get purge -y -q pendrix >/tmp/apt-purge.log 2>&1 || { tail -30 /tmp/apt-purge.log; fail "purge"; }
lpstat -v Pendrix >/dev/null 2>&1 && fail "the queue stays after purge"
left=$(find / -xdev \( -path /proc -o -path /home -o -path /tmp -o -path /var/log -o -path /var/cache/apt \
  -o -path /var/lib/apt -o -path /var/lib/dpkg \) -prune -o -iname '*pendrix*' -print)
[ -z "$left" ] || fail "left after purge: $left"
! grep -q Pendrix /etc/cups/printers.conf 2>/dev/null || fail "printers.conf still names Pendrix"

say "removal while CUPS is stopped"
apt-get install -y -q "$deb" >/tmp/apt-install2.log 2>&1 || { tail -30 /tmp/apt-install2.log; fail "install"; }
lpstat -v Pendrix | grep -q "pendrix:/" || fail "no queue when installed with CUPS running"
stop_cups
apt-get purge -y -q pendrix >/tmp/apt-purge2.log 2>&1 || { tail -30 /tmp/apt-purge2.log; fail "purge"; }
start_cups
lpstat -v Pendrix >/dev/null 2>&1 && fail "the queue comes back when CUPS starts after a removal"
[ ! -e /etc/cups/ppd/Pendrix.ppd ] || fail "the queue's PPD stays"
stop_cups
say "all checks passed"
