#!/usr/bin/env bash
# Japanese input through ibus (or fcitx5: test_input_method_fcitx5.sh) and mozc, typed as a
# user types: the mode key and a composition on a browsing Company cell, the same with the
# editor open, Esc during a composition, the State pick list, which takes no input method, and
# numbers typed in hiragana mode on CustNo. The cells are read back as pictures: a cell composed
# through the input method must look like a cell given the same text directly.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/input_method.sh"
bin=$1
start_display
use_sample_db "$2"
db_dump "$E2E_DB" "$E2E_WORK/before.sql"
start_mozc   # ibus, or fcitx5 when IM_FRAMEWORK says so

popup_open() { [ -n "$(find_popup "$APP_PID" "$wid")" ]; }

start_custlist_with_input_method "$bin"
wid=$(wait_window --pid "$APP_PID" Form1)
activate_window "$wid"
wait_input_context
remember_reference_cell
plain3=$(company_cell 3 plain)
plain4=$(company_cell 4 plain)
plain_no4=$(custno_cell 4 plain)

# ---- Browsing: the mode key reaches the input method from the grid; "toyama", Space, Return
# compose 富山 from the first letter on; Down posts and leaves the record.
press_keys "$wid" Right Zenkaku_Hankaku
wait_until "[ \"\$(im_input_mode)\" = hiragana ]" "mozc turned hiragana on at the mode key typed on the grid"
send_keys t o y a m a space Return
send_keys Return Down
# Record 2 is given the same text directly, without the input method: its picture is what
# record 1 must show. Zenkaku_Hankaku turns mozc back to direct input for it.
send_keys Zenkaku_Hankaku
wait_until "[ \"\$(im_input_mode)\" = direct ]" "mozc back in direct input"
type_keys "富山"
send_keys Return Down Zenkaku_Hankaku
wait_until "[ \"\$(im_input_mode)\" = hiragana ]" "mozc in hiragana again"
wait_until "same_as_reference 1 browsing" "record 1 composed on a browsing cell shows 富山"
wait_until "db_is_locked '$E2E_DB'" "the records were posted inside the transaction"

# ---- The same with the editor open first (Enter): Return commits and the edit goes on, the
# next Return stores. The letters wait until the editor is seen open, as a user's eyes do:
# keys typed ahead reach the input method before the editor has the focus, and the focus
# change resets the input method (Qt's input contexts do so), losing what it had composed.
wait_until "[ \"\$(company_cell 3 current)\" != '$plain3' ]" "record 3 became the current one"
current3=$(company_cell 3 current)
send_keys Return
wait_until "[ \"\$(company_cell 3 editing)\" != '$current3' ]" "the editor opened on record 3"
send_keys t o y a m a space Return
send_keys Return Down
wait_until "same_as_reference 3 editor" "record 3 composed in the open editor shows 富山"

# ---- Esc during a composition cancels the composition only: the editor stays open (its text
# replaced by the composition, now empty); the grid's Esc then gives the editor the value back,
# and the next one closes it.
wait_until "[ \"\$(company_cell 4 current)\" != '$plain4' ]" "record 4 became the current one"
current4=$(company_cell 4 current)
send_keys k a Escape
wait_until "[ \"\$(company_cell 4 cancelled)\" != '$current4' ]" "the editor stayed open after Esc"
send_keys Escape Escape
wait_until "[ \"\$(company_cell 4 restored)\" = '$current4' ]" "the second Esc gave back the value"

# ---- The pick list takes no input method: with hiragana on, "ka" does not start a composition
# there, so Return reaches the list and accepts the entry chosen with Down.
send_keys Right Return
send_keys Return
wait_until popup_open "the pick list opened"
send_keys Down k a Return
wait_until "! popup_open" "Return reached the list (no composition took it)"

# ---- CustNo with hiragana on. Letters composed on it (か) are refused and leave the number as
# it was: the editor the composition opened stores nothing, and the cell, left for Company, shows
# 3004 as before. Digits compose full-width (３００５) and are taken as digits: record 4's CustNo
# then shows what record 5's does.
send_keys Escape Escape Home   # the pick reverted, the editor closed; record 4's CustNo
wait_until "[ \"\$(custno_cell 4 current)\" != '$plain_no4' ]" "record 4's CustNo became current"
send_keys k a Return
send_keys Return Right
wait_until "[ \"\$(custno_cell 4 refused)\" = '$plain_no4' ]" \
    "CustNo kept 3004 after a composition of letters"
send_keys Left
wait_until "[ \"\$(custno_cell 4 current-again)\" != '$plain_no4' ]" "back on record 4's CustNo"
send_keys 3 0 0 5 Return
send_keys Return Right
wait_until "[ \"\$(custno_cell 4 composed)\" = \"\$(custno_cell 5 sample)\" ]" \
    "CustNo composed ３００５ shows 3005, as record 5's"
send_keys Escape   # the record's changes cancelled: two customers may not share 3005

close_window "$wid"
wait_window_gone "$wid"
db_dump "$E2E_DB" "$E2E_WORK/after.sql"
expect_same_dump "$E2E_WORK/before.sql" "$E2E_WORK/after.sql" "the stored table after the run"
pass "$IM_FRAMEWORK and mozc: 富山 composed on a browsing cell and in the editor; Esc; the pick list; a full-width number on CustNo"
