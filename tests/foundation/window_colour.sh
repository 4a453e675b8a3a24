#!/usr/bin/env bash
# Prints the mean brightness (0 black .. 1 white) of window $1, as grey.
import -window "$1" png:- 2>/dev/null | convert png:- -colorspace gray -format '%[fx:mean]' info:
