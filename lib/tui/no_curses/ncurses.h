// The model library draws on a grid and never sees the terminal library.
#error "lib/tui must not include ncurses.h: terminal code belongs in lib/term"
