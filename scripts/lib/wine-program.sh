# The real Tovirel.exe under Wine, as a pharmacist runs it: started in a
# Wine prefix of its own against the private MariaDB, with openbox and a
# notification area (trayer) on the display; called up through the icon's
# "Показать" (Wine cannot send the Alt+Windows hot key), the catalog checked
# on a screenshot, a till log uploaded by the loader, and ended by the icon's
# "Выход", which must end the process with exit code 0 within seconds.
# Sourced by scripts/windows, which has set up Wine, the display and the
# server; run_program_series RUNS does the runs and says how each went.
# shellcheck shell=bash

# How long "Выход" may take to end the process; a run beyond it has hung.
PROGRAM_EXIT_LIMIT=${TOVIREL_WINE_EXIT_LIMIT:-10}
# The catalog's rows carry dark text on a light ground: the share of dark
# pixels in the rows' area. An empty grid has none (only its grid lines, which
# are light); a catalog with products has well over it.
CATALOG_DARK_MIN=0.01

prog_dir=$WIN_BUILD/wine-program
prog_app=$prog_dir/app
prog_logs=$prog_dir/logs
prog_till=$prog_dir/TempTransactions.sqlite
prog_shots=$WIN_BUILD/screenshots
mysql_root() { mariadb --no-defaults --socket="$MYSQL_SOCKET" -uroot "$@"; }
now_ms() { date +%s%3N; }

xdo() { xdotool "$@" 2>/dev/null; }
# "x y w h" of an X window, from xdotool.
window_rect() {
  xdo getwindowgeometry "$1" |
    sed -n 's/.*Position: \(-\{0,1\}[0-9]*\),\(-\{0,1\}[0-9]*\).*/\1 \2/p; s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' |
    tr '\n' ' '
}
# The program's mapped windows, by their class (its menus carry no process id).
program_windows() { xdo search --onlyvisible --class '^tovirel\.exe$'; }

# trayer, the notification area, at the top right of the screen.
start_tray() {
  local attempt
  for attempt in 1 2; do
    trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 32 \
      --tint 0xd8d8d8 --transparent true --alpha 0 --SetDockType true >"$prog_dir/trayer.log" 2>&1 &
    TRAY_PID=$!
    for _ in $(seq 1 100); do
      [ -n "$(xdo search --onlyvisible --class trayer)" ] && { on_exit "kill $TRAY_PID"; return 0; }
      sleep 0.1
    done
    # A panel mapped while the window manager settles is sometimes never
    # managed; a second one shows.
    kill "$TRAY_PID" 2>/dev/null || true
    wait "$TRAY_PID" 2>/dev/null || true
  done
  die "trayer did not show its panel on $DISPLAY"
}

# The program's icon: Wine's explorer.exe shows it, a small window inside
# trayer's panel at the top.
find_icon() { # -> sets ICON_X ICON_Y
  local w
  for w in $(xdo search --onlyvisible --class '^explorer\.exe$'); do
    read -r x y wd ht <<<"$(window_rect "$w")"
    [ -n "${ht:-}" ] || continue
    if [ "$y" -lt 40 ] && [ "$wd" -le 64 ] && [ "$ht" -le 64 ]; then
      ICON_X=$((x + wd / 2)) ICON_Y=$((y + ht / 2))
      return 0
    fi
  done
  return 1
}

# Opens the icon's menu and clicks its item (1 "Показать", 2 "Выход"). A
# click that reaches the icon while the program is busy opens no menu; the
# pharmacist would click again, and so does this.
click_icon_menu() { # item
  local item=$1 before w menu='' attempt
  for attempt in 1 2 3; do
    before=$(program_windows | sort)
    xdo mousemove "$ICON_X" "$ICON_Y" click 3
    for _ in $(seq 1 30); do
      # A companion that opens meanwhile (the till's product) is no menu.
      for w in $(comm -13 <(echo "$before") <(program_windows | sort)); do
        case "$(xdo getwindowname "$w")" in
          Подробная\ информация* | Остатки\ других\ аптек*) ;;
          *) menu=$w ;;
        esac
      done
      [ -n "$menu" ] && break 2
      sleep 0.1
    done
    # A menu that opened unseen closes with Escape before the next click.
    xdo key Escape
  done
  [ -n "$menu" ] || { say "the icon's menu did not open (3 right clicks)"; return 1; }
  sleep 0.3
  read -r x y wd ht <<<"$(window_rect "$menu")"
  # Two items of equal height between a thin frame.
  xdo mousemove $((x + wd / 2)) $((y + ht * (2 * item - 1) / 4)) click 1
}

main_window() { xdo search --onlyvisible --name '^Tovirel +v\.' | head -n1; }

# The share of dark pixels in the catalog's rows, below its header.
catalog_dark_share() { # window png
  local x y wd ht
  read -r x y wd ht <<<"$(window_rect "$1")"
  # The client area: the menu bar (about 20 px), the box's caption, the
  # grid's header and its first row; the names of the next rows, right of
  # their numbers, fill the rest of the 180 px box.
  import -window root -crop "320x95+$((x + 50))+$((y + 62))" +repage "$2" 2>/dev/null || return 1
  convert "$2" -colorspace Gray -threshold 50% -negate -format '%[fx:mean]' info: 2>/dev/null
}

# Closes every window of the program but the main window (a message box over
# the start or the showing), as a user would with Enter.
dismiss_boxes() {
  local w name
  for w in $(program_windows); do
    name=$(xdo getwindowname "$w")
    case "$name" in Tovirel*v.*) continue ;; esac
    say "  a window \"$name\" was open; closed with Enter"
    xdo windowactivate --sync "$w" key Return
  done
}

write_config() { # database
  local ini=$prog_app/Config.ini
  rm -f "$ini"
  set_key() { "$TOVIREL_BUILD/bin/tovirel-ini" "$ini" "$@" >/dev/null; }
  set_key DataBase dbo MySQL1
  set_key DataBase db "$1"
  set_key DataBase dbuser analog
  printf '%s\n' "$PROGRAM_DB_PASSWORD" | set_key DataBase dbpass --password
  set_key DataBase server 127.0.0.1
  set_key DataBase port "$MYSQL_PORT"
  set_key Apteka number 1
  set_key Apteka kassa_num 1
  set_key DataBase LogTransaction "$(winpath "$prog_logs")"
  set_key DataBase loadTransactionInterval 1000
  set_key DataBase tempTransaction "$(winpath "$prog_till")"
  set_key DataBase tempTransactionInterval 1000
}

prepare_program() {
  step "the real Tovirel.exe under Wine"
  rm -rf "$prog_dir"
  mkdir -p "$prog_app" "$prog_logs" "$prog_shots"
  # The program's own folder: the executable, the MySQL client, the driver,
  # the Russian texts; Qt's DLLs come through WINEPATH as for the tests.
  cp "$WIN_BUILD/bin/Tovirel.exe" "$WIN_BUILD/bin/libmariadb.dll" "$prog_app/"
  cp -r "$WIN_BUILD/bin/sqldrivers" "$WIN_BUILD/bin/translations" "$prog_app/"
  # The demo chain, and a second database with the schema alone, where the
  # catalog check must fail.
  PROGRAM_DB_PASSWORD=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)
  TOVIREL_APP_PASSWORD=$PROGRAM_DB_PASSWORD "$TOVIREL_ROOT/db/load-demo.sh" --socket "$MYSQL_SOCKET" \
    --products 2000 --database tovirel_wine --app-user analog --app-host 127.0.0.1 \
    --data "$prog_dir/chain" >"$prog_dir/load-demo.log" 2>&1 ||
    { cat "$prog_dir/load-demo.log" >&2; die "loading the demo chain failed"; }
  mysql_root -e 'DROP DATABASE IF EXISTS tovirel_wine_empty; CREATE DATABASE tovirel_wine_empty'
  mysql_root tovirel_wine_empty <"$TOVIREL_ROOT/db/central.sql"
  (cd "$TOVIREL_ROOT/db" && mysql_root -e "SET @app_db='tovirel_wine_empty', @app_user='analog',
     @app_host='127.0.0.1', @app_password='$PROGRAM_DB_PASSWORD'; SOURCE grants.sql;")
  TILL_CODE=$(mysql_root -N -B tovirel_wine -e \
    "SELECT CONCAT(code_part, ' ', ROUND(price, 2)) FROM stock WHERE apt_number = 1 AND price > 0 LIMIT 1")
  [ -n "$TILL_CODE" ] || die "the demo chain has no batch with a price in pharmacy 1"
  # A prefix of its own, fresh from the pristine one.
  PROGRAM_PREFIX=$WIN_BUILD/wine-program-prefix
  rm -rf "$PROGRAM_PREFIX"
  cp -a "$pristine" "$PROGRAM_PREFIX"
  # Wine's own Tahoma (fonts-wine), the font the windows are laid out for:
  # Wine lists the fonts of the prefix's Fonts folder, not those of its
  # data folder, so without it a substitute stood in.
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
    "$PROGRAM_PREFIX/drive_c/windows/Fonts/" || die "Wine's Tahoma (package fonts-wine) is missing"
  on_exit "WINEPREFIX='$PROGRAM_PREFIX' '$WINESERVER' -k"
  WINEPREFIX=$PROGRAM_PREFIX "${as_user[@]}" "$WINESERVER" -p
  WINEPREFIX=$PROGRAM_PREFIX "${as_user[@]}" "$TOVIREL_WINE" wineboot >"$prog_dir/wineboot.log" 2>&1 </dev/null ||
    { cat "$prog_dir/wineboot.log" >&2; die "starting Wine's services in $PROGRAM_PREFIX failed"; }
  start_tray
}

# Ends the session that holds the cheque tables: the server would keep its
# sleep, and with it the lock, after its client went.
release_lock() { # client pid
  local id
  for id in $(mysql_root -N -B -e "SELECT ID FROM information_schema.PROCESSLIST
      WHERE INFO LIKE '%held_by_the_wine_run%' AND INFO NOT LIKE '%PROCESSLIST%'"); do
    mysql_root -e "KILL $id" 2>/dev/null || true
  done
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

cheques_uploaded() { mysql_root -N -B tovirel_wine -e 'SELECT COUNT(*) FROM ChequeList'; }

# One run: start, show, check the catalog, a loader cycle (kind "lock": the
# loader is left waiting on a table lock; kind "shown": none, for a
# Config.ini of another's making), "Выход". Sets RUN_EXIT_MS; 0 when the run
# went as it should. PROGRAM_KEEP_CONFIG=1 keeps the folder's Config.ini;
# PROGRAM_EXE and PROGRAM_CWD start another command from another folder (the
# installed program as the log-on entry names it).
program_run() { # n kind (plain | lock | empty | shown)
  local n=$1 kind=$2 pid rc t0 w share lock_pid='' before active_before=
  local shot=$prog_shots/wine-program-$n.png
  [ "${PROGRAM_KEEP_CONFIG:-0}" = 1 ] ||
    write_config "$([ "$kind" = empty ] && echo tovirel_wine_empty || echo tovirel_wine)"
  rm -f "$prog_till" "$prog_logs"/*
  (cd "${PROGRAM_CWD:-$prog_app}" && WINEPREFIX=$PROGRAM_PREFIX exec "${as_user[@]}" "$TOVIREL_WINE" \
    "${PROGRAM_EXE:-Tovirel.exe}" </dev/null >>"$prog_dir/program.log" 2>&1) &
  pid=$!
  local started ok=1
  started=$(now_ms)
  for _ in $(seq 1 600); do find_icon && break; sleep 0.1; done
  if ! find_icon; then
    say "run $n: no icon in the notification area after 60 s"
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; say "run $n: the process ended with exit code $?"; return 1; }
    kill -KILL "$pid"; wait "$pid" 2>/dev/null; return 1
  fi
  sleep 0.5
  dismiss_boxes
  click_icon_menu 1 || ok=0
  w=''
  for _ in $(seq 1 300); do
    w=$(main_window)
    [ -n "$w" ] && break
    sleep 0.1
  done
  if [ -z "$w" ]; then
    say "run $n: \"Показать\" showed no main window"
    import -window root "$shot" 2>/dev/null || true
    kill -KILL "$pid"; wait "$pid" 2>/dev/null; return 1
  fi
  sleep 1.5
  dismiss_boxes
  share=$(catalog_dark_share "$w" "$prog_dir/catalog-$n.png") || share=''
  import -window root "$shot" 2>/dev/null || true
  case "$kind" in
  empty)
    if awk -v s="${share:-1}" -v m="$CATALOG_DARK_MIN" 'BEGIN { exit !(s < m) }'; then
      say "run $n (empty catalog): the check sees no rows (dark share $share), as it must"
    else
      say "run $n (empty catalog): the check saw rows where there are none (dark share ${share:-none})"
      ok=0
    fi ;;
  *)
    if awk -v s="${share:-0}" -v m="$CATALOG_DARK_MIN" 'BEGIN { exit !(s >= m) }'; then
      say "run $n: the catalog is shown (dark share $share)"
    else
      say "run $n: the catalog is empty on the screen (dark share ${share:-none}; $shot)"
      ok=0
    fi ;;
  esac
  if [ "$kind" = plain ] || [ "$kind" = lock ]; then
    before=$(cheques_uploaded)
    # Whoever has the keyboard when the product is rung up keeps it (at the
    # counter the till program; here the main window).
    active_before=$(xdo getactivewindow)
    if [ "$kind" = lock ]; then
      # Another session holds the cheque tables: the loader's insert waits.
      mariadb --no-defaults --socket="$MYSQL_SOCKET" -uroot tovirel_wine \
        -e 'LOCK TABLES ChequeList WRITE, cheques WRITE; SELECT SLEEP(600) AS held_by_the_wine_run' \
        >/dev/null 2>&1 &
      lock_pid=$!
      sleep 0.5
    fi
    printf 'line %s\nclose\nquit\n' "$TILL_CODE" |
      "$TOVIREL_BUILD/bin/tovirel-till" --db "$prog_till" --log-folder "$prog_logs" --script >/dev/null ||
      { say "run $n: the till did not write its log"; ok=0; }
    if [ "$kind" = lock ]; then
      local waiting=''
      for _ in $(seq 1 150); do
        waiting=$(mysql_root -N -B -e "SELECT COUNT(*) FROM information_schema.PROCESSLIST
          WHERE USER = 'analog' AND DB = 'tovirel_wine' AND STATE LIKE 'Waiting for table%'")
        [ "${waiting:-0}" -gt 0 ] && break
        sleep 0.1
      done
      if [ "${waiting:-0}" -gt 0 ]; then
        say "run $n: the loader waits on the locked cheque tables"
      else
        say "run $n: the loader never came to wait on the locked tables"
        ok=0
      fi
    else
      local after=$before
      for _ in $(seq 1 300); do
        after=$(cheques_uploaded)
        [ "$after" -gt "$before" ] && break
        sleep 0.1
      done
      if [ "$after" -gt "$before" ]; then
        say "run $n: the loader uploaded the till's cheque ($before -> $after rows in ChequeList)"
      else
        say "run $n: no cheque reached ChequeList in 30 s"
        ok=0
      fi
    fi
  fi
  if [ "$kind" = plain ] || [ "$kind" = lock ]; then
    # The product rung up opens the detailed window beside the main one.
    local info=''
    for _ in $(seq 1 100); do
      info=$(xdo search --onlyvisible --name '^Подробная информация' 2>/dev/null | head -n1)
      [ -n "$info" ] && break
      sleep 0.1
    done
    if [ -n "$info" ]; then
      say "run $n: the product rung up at the till opened the detailed window"
      sleep 1
      local active_after
      active_after=$(xdo getactivewindow)
      if [ "$active_after" = "$info" ]; then
        say "run $n: the detailed window took the keyboard (it is the active window)"
        ok=0
      elif [ "$active_after" = "$active_before" ]; then
        say "run $n: the window that had the keyboard keeps it"
      else
        say "run $n: the keyboard went from window $active_before to $active_after ($(xdo getwindowname "$active_after"))"
        ok=0
      fi
      import -window root "$prog_shots/wine-program-$n-till.png" 2>/dev/null || true
      [ "$n" = 1 ] && { show_sales_report "$w" "$prog_shots/wine-program-sales.png" || ok=0; }
    else
      say "run $n: the product rung up at the till opened nothing in 10 s"
      ok=0
    fi
  fi
  # "Выход" from the icon's menu.
  dismiss_boxes
  t0=$(now_ms)
  if ! click_icon_menu 2; then
    say "run $n: \"Выход\" could not be chosen"
    import -window root "$shot" 2>/dev/null || true
    [ -n "$lock_pid" ] && release_lock "$lock_pid"
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return 1
  fi
  local ended=0
  while [ $(($(now_ms) - t0)) -lt $((PROGRAM_EXIT_LIMIT * 1000)) ]; do
    kill -0 "$pid" 2>/dev/null || { ended=1; break; }
    sleep 0.05
  done
  RUN_EXIT_MS=$(($(now_ms) - t0))
  [ -n "$lock_pid" ] && release_lock "$lock_pid"
  if [ "$ended" = 0 ]; then
    say "run $n: HUNG: the process is still there ${PROGRAM_EXIT_LIMIT} s after \"Выход\"; ended"
    program_hang_report
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    WINEPREFIX=$PROGRAM_PREFIX "$WINESERVER" -k 2>/dev/null || true
    return 1
  fi
  wait "$pid"
  rc=$?
  say "run $n: \"Выход\" ended the process in $RUN_EXIT_MS ms with exit code $rc (whole run $(( ($(now_ms) - started) / 1000 )) s)"
  [ "$rc" = 0 ] || ok=0
  [ "$n" = 1 ] && { show_updater "$prog_shots/wine-program-update.png" || ok=0; }
  [ "$ok" = 1 ]
}

# "Отчеты" › "Продажи" in the main window's menu bar, a screenshot of the
# sales report, and Escape to close it.
show_sales_report() { # main window, png
  local before w menu='' sales='' x y wd ht
  before=$(program_windows | sort)
  # "Отчеты" is the menu bar's third menu, at the top of the client area.
  xdo mousemove --window "$1" 150 10 click 1
  for _ in $(seq 1 30); do
    menu=$(comm -13 <(echo "$before") <(program_windows | sort) | head -n1)
    [ -n "$menu" ] && break
    sleep 0.1
  done
  [ -n "$menu" ] || { say "the menu \"Отчеты\" did not open"; return 1; }
  sleep 0.3
  read -r x y wd ht <<<"$(window_rect "$menu")"
  # "Продажи" and "Средний чек", two items of equal height.
  xdo mousemove $((x + wd / 2)) $((y + ht / 4)) click 1
  for _ in $(seq 1 50); do
    sales=$(xdo search --onlyvisible --name '^Продажи$' | head -n1)
    [ -n "$sales" ] && break
    sleep 0.1
  done
  [ -n "$sales" ] || { say "\"Продажи\" opened no sales report"; return 1; }
  sleep 1
  import -window root "$2" 2>/dev/null || true
  say "the sales report is open ($2)"
  xdo windowactivate --sync "$sales" key Escape
  sleep 0.5
}

# update.exe's window, started in the program's folder after the program has
# ended: a screenshot of it, then it is ended (it has no update server here).
show_updater() { # png
  local pid w=''
  cp "$WIN_BUILD/bin/update.exe" "$prog_app/"
  (cd "$prog_app" && WINEPREFIX=$PROGRAM_PREFIX exec "${as_user[@]}" "$TOVIREL_WINE" update.exe \
    </dev/null >>"$prog_dir/update.log" 2>&1) &
  pid=$!
  for _ in $(seq 1 100); do
    w=$(xdo search --onlyvisible --name '^Updater$' | head -n1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  if [ -n "$w" ]; then
    sleep 0.5
    import -window root "$1" 2>/dev/null || true
    say "update.exe showed its window ($1)"
  else
    say "update.exe showed no window in 10 s"
  fi
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  WINEPREFIX=$PROGRAM_PREFIX "$WINESERVER" -k 2>/dev/null || true
  WINEPREFIX=$PROGRAM_PREFIX "${as_user[@]}" "$WINESERVER" -p
  [ -n "$w" ]
}

# What the threads of a hung process are doing, for the log.
program_hang_report() {
  WINEPREFIX=$PROGRAM_PREFIX timeout 60 "${as_user[@]}" "$TOVIREL_WINE" winedbg --command 'info thread' \
    >"$prog_dir/hang-threads.txt" 2>&1 </dev/null || true
  say "  its threads (winedbg):"
  sed -n '/Tovirel\.exe/,/^  [0-9a-f]\{8\} /p' "$prog_dir/hang-threads.txt" | sed 's/^/  /' >&2
  local wpid
  wpid=$(sed -n 's/^ *\([0-9a-f]\{8\}\) Tovirel\.exe.*/\1/p' "$prog_dir/hang-threads.txt" | head -n1)
  [ -n "$wpid" ] || return 0
  printf 'attach 0x%s\nbt all\ndetach\nquit\n' "$wpid" |
    WINEPREFIX=$PROGRAM_PREFIX timeout 90 "${as_user[@]}" "$TOVIREL_WINE" winedbg >"$prog_dir/hang-bt.txt" 2>&1 || true
  say "  where they wait:"
  grep -E '^(Backtrace|=>| *[0-9]+ 0x)' "$prog_dir/hang-bt.txt" | head -n 60 | sed 's/^/    /' >&2
}

run_program_series() { # runs
  local runs=$1 i passed=0 failed_runs='' kind slowest=0 t0=$SECONDS
  prepare_program
  if ! program_run 0 empty; then
    die "the run against an empty catalog went wrong (see above): the catalog check proves nothing"
  fi
  for i in $(seq 1 "$runs"); do
    kind=plain
    [ $((i % 2)) = 0 ] && kind=lock
    if program_run "$i" "$kind"; then
      passed=$((passed + 1))
      [ "$RUN_EXIT_MS" -gt "$slowest" ] && slowest=$RUN_EXIT_MS
    else
      failed_runs+=" $i($kind)"
    fi
  done
  say "the real Tovirel.exe under Wine: $passed of $runs runs started, shown, uploaded and ended by \"Выход\" with exit code 0 (slowest exit $slowest ms; $((SECONDS - t0)) s in all; screenshots in $prog_shots)"
  [ -z "$failed_runs" ] || { say "failed runs:$failed_runs"; return 1; }
}
