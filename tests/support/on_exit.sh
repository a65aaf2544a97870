# Sourced by the test scripts: `on_exit COMMAND` runs COMMAND when the
# script ends, on exit as on SIGHUP, SIGINT or SIGTERM, as by hand, CI or a
# hang-up ends it; sh runs an EXIT trap on exit alone. A signal that comes
# while a command runs is seen once that command ends.
on_exit() {
  trap "$1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
