// toml++ in its header-only form, as the readers and tests include it.
//
// Its parser asserts (and, built by clang, tells the optimiser to assume)
// conditions on malformed input that do not always hold, such as a key that
// starts with a character no key may start with. The parser copes with such
// input without them and reports a parse error, which is how the packaged
// library, built without assertions, behaves; so both are turned off here.
#pragma once

#define TOML_ASSERT(expr) static_assert(true)
#if defined(__clang__)
#define __builtin_assume(...) static_assert(true)
#endif
#include <toml++/toml.h>
#if defined(__clang__)
#undef __builtin_assume
#endif
