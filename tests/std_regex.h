// <regex> for the tests, included through here alone.
#pragma once

// GCC 12 under -fsanitize=address takes the state that std::regex's automaton moves
// its std::function out of for uninitialized: a false positive in the header's own
// code (its _NFA::_M_insert_subexpr_begin/end), silenced for that header alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
