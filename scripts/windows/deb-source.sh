# Sourced by the Windows dependency builds: fetches a Debian source package
# from the machine's own mirrors, in a private apt configuration so that
# /etc/apt stays untouched. Needs log and die from the caller.

# deb-src lines from the machine's Debian mirrors (this release only).
write_deb_src() {
  local codename f
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || die "no VERSION_CODENAME in /etc/os-release"
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v c="$codename" '$1 == "deb" {
          i = 2; opts = "";
          if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
          if ($(i + 1) == c || index($(i + 1), c "-") == 1)
            print "deb-src" opts, $i, $(i + 1), "main" }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # deb822 stanzas: keep Debian suites of this release only.
      awk -v c="$codename" '
        function flush(   n, s, k) {
          if (types ~ /(^| )deb( |$)/ && uris != "") {
            n = split(suites, s, " ")
            for (k = 1; k <= n; k++)
              if (s[k] == c || index(s[k], c "-") == 1)
                print "Types: deb-src\nURIs: " uris "\nSuites: " s[k] \
                      "\nComponents: main" (key != "" ? "\nSigned-By: " key : "") "\n"
          }
          types = uris = suites = key = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        { v = $0; sub(/^[^:]*:[ \t]*/, "", v) }
        /^Types:/ { types = v } /^URIs:/ { uris = v }
        /^Suites:/ { suites = v } /^Signed-By:/ { key = v }
        END { flush() }' "$f" > "$1.d/$(basename "$f")"
      [ -s "$1.d/$(basename "$f")" ] || rm -f "$1.d/$(basename "$f")"
    done
  } > "$1"
  if [ ! -s "$1" ] && ! grep -qs . "$1".d/*.sources; then
    echo "deb-src http://deb.debian.org/debian $codename main" > "$1"
  fi
}

# fetch_deb_source CACHE_ROOT PACKAGE[=VERSION] DEST: the .dsc and its files
# into DEST, unless DEST is there already (it is only made whole).
fetch_deb_source() {
  local cache_root="$1" spec="$2" dest="$3"
  [ -d "$dest" ] && return 0
  local apt_dir="$cache_root/apt" tmp="$dest.tmp"
  rm -rf "$apt_dir" "$tmp"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" \
    "$apt_dir/cache/archives/partial" "$tmp"
  write_deb_src "$apt_dir/sources.list"
  local apt_opts=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
  )
  # _apt cannot write into root's cache folder; download as the caller.
  [ "$(id -u)" -ne 0 ] || apt_opts+=(-o APT::Sandbox::User=root)
  log "fetching the source of $spec"
  apt-get "${apt_opts[@]}" update -qq
  (cd "$tmp" && apt-get "${apt_opts[@]}" source --download-only "$spec")
  mv "$tmp" "$dest"
  rm -rf "$apt_dir"
}

# unpack_deb_source DEST_DIR SOURCE_DIR: Debian's patches applied.
unpack_deb_source() {
  local dsc
  dsc="$(ls "$2"/*.dsc 2>/dev/null | head -n1)"
  [ -n "$dsc" ] || die "no .dsc in $2"
  rm -rf "$1"
  log "unpacking $(basename "$dsc")"
  # Its only output is the unchecked signature (no keyring here) and the patches.
  dpkg-source -x "$dsc" "$1" >/dev/null 2>&1 || die "cannot unpack $dsc"
}
