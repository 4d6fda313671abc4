# SPDX-License-Identifier: GPL-3.0-or-later
# Leaves out of a Wine registry file the keys Wine rewrites whenever a program starts its display
# driver, whatever the program did: the display adapter and monitor classes, whose names, driver
# date and, now and then, a link to the adapter's own key come and go. Nothing of ours is there.
/^\[/ {
    display = ($0 ~ /^\[System\\\\CurrentControlSet\\\\Control\\\\Class\\\\\{4D36E96[8E]-E325-11CE-BFC1-08002BE10318\}/)
}
display { next }
{ print }
