# Sourced by the scripts that write a QMV_USE.INI: a device name as the file
# spells it, four characters per UTF-16 unit, '0'..'?' for 0..15, then \x02.
encode_name() {
  local name="$1" i hex
  for ((i = 0; i < ${#name}; i++)); do
    printf -v hex '%04X' "'${name:i:1}"
    printf '%s' "$hex" | tr 'ABCDEF' ':;<=>?'
  done
  printf '\x02'
}
