#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators.
set -euo pipefail
packaging="$1"
desktop-file-validate "$packaging/org.markovtool.Markov.desktop"
appstreamcli validate --no-net "$packaging/org.markovtool.Markov.metainfo.xml"
