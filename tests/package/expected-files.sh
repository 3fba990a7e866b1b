# Sourced by the package checks. expected_files PROGRAM... prints the paths,
# relative to the installation prefix, that an installation holds when the
# build made these programs.
expected_files() {
  local program gui=0 size
  for program in "$@"; do
    echo "bin/$program"
    echo "share/man/man1/$program.1.gz"
    case "$program" in
      orvane) gui=1
              echo "share/applications/org.orvane.orvane.desktop"
              echo "share/metainfo/org.orvane.orvane.metainfo.xml" ;;
      orvane-demo) gui=1
              echo "share/applications/org.orvane.orvane.demo.desktop" ;;
    esac
  done
  if [ "$gui" = 1 ]; then
    echo "share/icons/hicolor/scalable/apps/orvane.svg"
    for size in 16 22 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/orvane.png"
    done
  fi
  echo "share/doc/orvane/copyright"
  echo "share/doc/orvane/changelog.gz"
  echo "share/doc/orvane/README.md"
  echo "share/doc/orvane/bus-file.md"
  echo "share/doc/orvane/examples/sample-bus.json"
  echo "share/lintian/overrides/orvane"
}
