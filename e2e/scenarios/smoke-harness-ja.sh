# The harness proves itself on its own test dialog (e2e/uidriver/testwindow):
# Japanese texts in code page 932 read back as UTF-8, a refused click on a
# disabled button, the cancel request, the shutdown and power answers, a
# message box, and a restart through ExitWindowsEx that resumes from the
# Run key in the next session.
# timeout: 180
begin win98 ja
install_file "$(built testwindow.exe)" 'C:\Program Files\E2E\testwindow.exe'
start_exe 'C:\Program Files\E2E\testwindow.exe' --exit-code 5
title="E2E Test Window"
wait_window "$title"
screenshot start

expect_text "$title" 1001 "準備完了"
version=$(text "$title" 1006)
expect_eq "$version" "4.10 platform 1 codepage 932" "version and code page"
ui combo "$title" 1002 >/dev/null
expect_eq "$UI_OUT" "$(printf '*\t1:0: VANTRIX OPTIC-RW QK-4410\n \tドライブがありません')" "list items"

# The dialog itself is no message box, although its caption is the same.
expect_status 1 ui msgbox --title "$title" --timeout 500
expect_status 3 ui click "$title" 1004
ui key "$title" escape >/dev/null
expect_text "$title" 1001 "キャンセルは無視"

ui query-end-session "$title" >/dev/null
expect_eq "$UI_OUT" "result=0" "WM_QUERYENDSESSION"
ui power-broadcast "$title" PBT_APMQUERYSUSPEND >/dev/null
expect_eq "$UI_OUT" "result=$BROADCAST_QUERY_DENY" "WM_POWERBROADCAST"
ui power "$title" PWR_SUSPENDREQUEST >/dev/null
expect_eq "$UI_OUT" "result=$PWR_FAIL" "WM_POWER"

click "$title" 1003
ui wait "$title" >/dev/null
screenshot message
answer_msgbox "テストウィンドウです。" "$title"
expect_text "$title" 1001 "閉じました。"

# The restart: the first process ends with the session, the second comes
# from the Run entry and removes it.
click "$title" 1005
wait_restart 60
wait_window "$title" 30
expect_text "$title" 1001 "再開しました。"
reg_missing 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' E2ETestWindow ||
  fail "the Run entry is still there"
screenshot resumed
ui wait-exit "$title" --timeout 20000 >/dev/null &
exit_waiter=$!
sleep 0.5
ui key "$title" enter >/dev/null
wait "$exit_waiter" || fail "the resumed window did not end"
wait_gone "$title"
