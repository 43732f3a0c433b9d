#!/bin/sh
# Strips a program for the Debian package as dh_strip does: its symbols and debugging data, and
# the compiler's .comment and .note sections. make-deb.sh names it as CMake's strip program.
exec strip --remove-section=.comment --remove-section=.note "$@"
