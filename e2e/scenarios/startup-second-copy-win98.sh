# A second copy of the real program on Windows 98 (the ASPI road; the test
# ASPI layer loads, with no drive where the program looks), started while the
# first copy shows its first window, the not-found message: it asks for the
# owned mutex "VOVARE", gets ERROR_ALREADY_EXISTS (Wine's relay trace shows
# both), and ends with 0 without opening a window and without a single
# request to the ASPI layer; the first copy's window is the same one as
# before, and the first copy ends normally once its message is answered.
# timeout: 60
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/startup.inc"

begin win98 en
startup_second_copy
