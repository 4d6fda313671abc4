# SPDX-License-Identifier: GPL-3.0-or-later
# Leaves out of a Wine registry file what Wine rewrites whenever a program starts its display
# driver, whatever the program did: the names of the display adapter and monitor classes and the
# driver's date.
/^\[/ {
    display = ($0 ~ /^\[System\\\\CurrentControlSet\\\\Control\\\\Class\\\\\{4D36E96[8E]-E325-11CE-BFC1-08002BE10318\}/)
}
display && /^(@|"DriverDateData")=/ { next }
{ print }
