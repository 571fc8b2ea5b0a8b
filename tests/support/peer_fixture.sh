# Steps shared by the scripts that make a test run's peer-made files into a
# folder (sourced, not run). fixture_begin leaves the script at once when the
# folder was made by the same recipe (the calling script and this file), or
# when a peer tool is missing: then no folder is made and the cases skip, or
# fail under CI=true naming the tool, and under CI the recipe fails too.
# Otherwise it makes a scratch folder, $part, removed if the script fails;
# fixture_end puts it in place of the folder. The builds of one tree share
# the folder: a lock beside it lets one run make it while another waits and
# then finds it current.

# fixture_begin <folder> <peer tool...>
fixture_begin() {
  mkdir -p "$(dirname "$1")"
  fixture_out="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  shift
  exec 9>"$fixture_out.lock"
  flock 9
  fixture_recipe=$(cat "$0" "${BASH_SOURCE[0]}" | sha256sum | cut -d' ' -f1)
  if [ -f "$fixture_out/recipe" ] && [ "$(cat "$fixture_out/recipe")" = "$fixture_recipe" ]; then exit 0; fi
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "peer tool $tool is missing (scripts/deps.sh installs it)"
      [ "${CI:-}" = true ] && exit 1
      exit 0
    fi
  done
  part="$fixture_out.part.$$"
  rm -rf "$part"
  mkdir -p "$part"
  trap 'rm -rf "$part"' EXIT
}

# fixture_end: the scratch folder becomes the folder, with its recipe.
fixture_end() {
  echo "$fixture_recipe" >"$part/recipe"
  cd /
  rm -rf "$fixture_out"
  mv "$part" "$fixture_out"
  trap - EXIT
}

# fixture_side_by_side <command...>: runs each command (a function and its
# words, split on blanks) as a job of its own and waits for every one; one
# that failed fails the recipe.
fixture_side_by_side() {
  local command job jobs=()
  for command in "$@"; do
    $command &
    jobs+=($!)
  done
  for job in "${jobs[@]}"; do wait "$job"; done
}
