# shellcheck shell=bash
# The about page of the settings, light and dark: the transitive packages
# list the libraries linked into the program with gRPC (OpenSSL, c-ares,
# re2), and a package's licence shows the text Debian ships for it, read
# back through the clipboard and compared with that file. Sourced by
# drive.sh after the workbench.

# The licence dialog of the transitive package in row ROW (0 = fmt), then
# its text copied and compared with the Debian copyright file FILE.
_about_expect_licence() {
  local row=$1 name=$2 file=$3 got
  click 664 $((291 + 55 * row))  # the row's "License" button
  sleep 0.5
  shoot "about-$name-licence-$about_theme"
  click 550 400  # into the text
  xdotool key ctrl+a || fail "xdotool select all"
  got="$(copied)"
  _expect_same "$got" "$(tr -d '\r' <"$file")" "the licence of $name"
  ok "the licence of $name is $file, read back through the clipboard"
  key Escape
}

for about_theme in light dark; do
  sed -i -E "s/\"brightness\":\"[a-z]+\"/\"brightness\":\"$about_theme\"/" "$settings"

  begin "about page ($about_theme): the packages linked in with gRPC and their licences"
  start_program
  click 840 20  # the settings button of the title bar
  expect_title "Settings - Veltra Edit"
  click 62 745  # the About entry at the foot of the pane
  shoot "about-$about_theme"
  click 982 497  # "Show" of the transitive dependencies
  sleep 0.5
  shoot "about-transitive-$about_theme"
  _about_expect_licence 2 openssl /usr/share/doc/libssl3/copyright
  _about_expect_licence 3 c-ares /usr/share/doc/libc-ares2/copyright
  _about_expect_licence 4 re2 /usr/share/doc/libre2-9/copyright
  kill_program
done
sed -i -E 's/"brightness": *"[a-z]+"/"brightness":"light"/' "$settings"
