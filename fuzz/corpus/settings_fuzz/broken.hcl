loglevel = "info"
block {
