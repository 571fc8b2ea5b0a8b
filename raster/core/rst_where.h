// Where-texts "Class::method()" put together at compile time from a class's
// report name and a method, so that a class writes its name once and a
// report still passes one static text (reporting allocates nothing).
//
//   class RstFoo {
//     static constexpr RstName kReport{"RstFoo"};
//     ... rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
//     ... rst_report(RstCode::no_memory, rst_where_made<kReport>);  // "RstFoo::RstFoo()"
#pragma once

#include <cstddef>

template <size_t N>
struct RstName {
  // NOLINTNEXTLINE(google-explicit-constructor): a literal stands for a name.
  constexpr RstName(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  static constexpr size_t length = N - 1;
  char text[N] = {};
};

// Copies part's text into `to` from `at`; returns the end.
template <size_t N, size_t M>
constexpr size_t rst_name_append(char (&to)[N], size_t at, const RstName<M>& part) {
  for (size_t i = 0; i < part.length; ++i) to[at++] = part.text[i];
  return at;
}

template <RstName... Parts>
struct RstJoined {
  static constexpr RstName<(Parts.length + ...) + 1> value = [] {
    char joined[(Parts.length + ...) + 1] = {};
    size_t at = 0;
    ((at = rst_name_append(joined, at, Parts)), ...);
    return RstName(joined);
  }();
};

// "Class::Method", e.g. rst_where<kReport, "create()">.
template <RstName Class, RstName Method>
inline constexpr const char* rst_where = RstJoined<Class, "::", Method>::value.text;

// "Class::Class()", the where-text of what a constructor left undone.
template <RstName Class>
inline constexpr const char* rst_where_made = RstJoined<Class, "::", Class, "()">::value.text;
