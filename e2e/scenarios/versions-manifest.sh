# What the program's application manifest does on each Windows version Wine
# can be set to, measured with manifestprobe.exe (the shipped manifest) and
# manifestprobe-bare.exe (none), one table row per version in one prefix:
# GetVersionExA reports the version the program branches on, and on
# Windows 10 only the manifest's supportedOS entries make it report 10.0
# rather than 6.2; the manifest's dependency makes the loader take the
# side-by-side common controls of version 6. Wine has no UAC: both probes run
# elevated, so the administrator request is checked in the resources (host
# tests), not here.
# timeout: 120
# shellcheck shell=bash

begin winxp en
install_file "$(built manifestprobe.exe)" 'C:\e2e\manifestprobe.exe'
install_file "$(built manifestprobe-bare.exe)" 'C:\e2e\manifestprobe-bare.exe'

# probe NAME: the probe's three lines, the common controls' file given as
# the assembly it belongs to.
probe() {
  WINEDEBUG=-all wine "$(unix_path "C:\\e2e\\$1.exe")" 2>>"$E2E_ARTEFACTS/program.log" | tr -d '\r' |
    sed 's/^\(comctl32 [0-9]*\) from .*\\winsxs\\x86_microsoft\.windows\.common-controls_6595b64144ccf1df_6\.0\..*$/\1 side-by-side 6.0/
         s/^\(comctl32 [0-9]*\) from .*\\system32\\.*$/\1 system/' | tr '\n' ';'
}

# version | with the manifest | without
cases="win98|4.10 platform 1|4.10 platform 1
winme|4.90 platform 1|4.90 platform 1
win2k|5.0 platform 2|5.0 platform 2
winxp|5.1 platform 2|5.1 platform 2
win7|6.1 platform 2|6.1 platform 2
win10|10.0 platform 2|6.2 platform 2"
while IFS='|' read -r version with without; do
  reg_add 'HKCU\Software\Wine' Version REG_SZ "$version"
  expect_eq "$(probe manifestprobe)" "version $with;comctl32 5 side-by-side 6.0;elevated 1;" \
    "$version with the manifest"
  expect_eq "$(probe manifestprobe-bare)" "version $without;comctl32 5 system;elevated 1;" \
    "$version without a manifest"
  log "$version: $with with the manifest, $without without"
done <<<"$cases"
