# comment
// another
/* block
   comment */
LogLevel = "info"
count = 3
negative = -42
ratio = 0.1
huge = 1e21
tiny = 1e-7
enabled = true
nothing = null
list = [1, 2,
  3,]
escaped = "tab\there \u00e9 ${kept}"
object = { a = 1, b = "two" }

Nested "Inner" {
  Deep = "yes"
}

block {
  x = "1"
}
block {
  y = "2"
}

text = <<EOF
line one
line two
EOF

indented = <<-EOT
    first
      second
    EOT
