#!/bin/sh
# Runs a test program with a /dev/shm of its own when it can (as root, in a
# mount namespace): the single-instance blocks are named machine-wide, and a
# client that another test run keeps open on this machine must not count as
# the client these tests start or stop.
if [ "$(id -u)" = 0 ] && unshare -m true 2> /dev/null; then
  exec unshare -m sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' sh "$@"
fi
exec "$@"
