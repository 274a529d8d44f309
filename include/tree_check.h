#pragma once

// Whether a device tree, whose magic is right, may be given to libfdt. Two kinds of damage get past
// the library's own checks: tags off their word boundary, on which it aborts while the MMU is off,
// and a property length that wraps, on which it reads outside the tree or never returns.
bool is_safe_to_walk(const void* tree);
