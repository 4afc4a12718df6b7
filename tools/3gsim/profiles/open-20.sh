# Opens the connection 20 times in a row, as a connection manager that
# retries for minutes does. Given a PIN, then sets it as the user would
# (varstore set KEY_PIN_CODE) and opens once more; the status is that
# open's.
i=0
while [ "$i" -lt 20 ]; do
  3gctl open > /dev/null 2>&1
  i=$((i + 1))
done
[ -n "${1:-}" ] || exit 0
varstore set KEY_PIN_CODE "$1" || exit 1
exec 3gctl open
