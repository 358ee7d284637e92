# Sourced by windows-reproducible.sh: finds where a text names a folder as a
# whole path, not where the folder's name is only part of a longer one. A
# checkout at /src must not be found in mingw-w64's
# ".../winpthreads/src/cond.c", nor /build in "/buildd/...".

# Prints the lines of stdin that name <folder>: the folder's path not preceded
# by a character a path can hold (letters, digits, . _ - + ~ /) and followed by
# a separator, the end of the line, or a character no file name holds here.
lines_naming_folder() { # <folder>
  local quoted
  # Every character that means something in an extended regular expression, escaped.
  quoted=$(printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
  grep -E -- "(^|[^A-Za-z0-9._+~/-])$quoted(/|[^A-Za-z0-9._+~-]|\$)" || true
}
