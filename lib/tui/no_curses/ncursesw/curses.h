// The model library draws on a grid and never sees the terminal library.
#error "lib/tui must not include ncursesw/curses.h: terminal code belongs in lib/term"
