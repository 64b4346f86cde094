# Sourced by the tools that need the Debian archive this machine's apt
# already uses: they take it from there, so that nothing in the tree names
# a mirror.

# The archive that apt already uses for bookworm itself: the URIs of the
# deb822 stanza, or of the one-line "deb" entry, whose suites include
# "bookworm". Backports comes from the same mirror, so nothing here names one.
debian_archive_uri() {
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk '
      function stanza_end() { if (deb && bookworm && uris != "") { print uris; done = 1 }
                              deb = bookworm = 0; uris = "" }
      done { next }
      /^[ \t]*$/ { stanza_end(); next }
      { field = tolower($1) }
      field == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
      field == "suites:" { for (i = 2; i <= NF; i++) if ($i == "bookworm") bookworm = 1 }
      field == "uris:" { uris = $2 }
      END { if (!done) stanza_end() }' "$f"
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { sub(/\[[^]]*\][ \t]*/, ""); if ($3 == "bookworm") print $2 }'
}
