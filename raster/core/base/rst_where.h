// Where-texts "Class::method()" put together at compile time from a class's
// report name and a method, so that a class writes its name once and a
// report still passes one static text (reporting allocates nothing).
//
//   class RstFoo {
//     static constexpr RstName kReport{"RstFoo"};
//     ... rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
//     ... rst_report(RstCode::no_memory, rst_where_made<kReport>);  // "RstFoo::RstFoo()"
//     class Bar {  // nested: "RstFoo::Bar"
//       static constexpr auto kReport = rst_nested_name<RstFoo::kReport, "Bar">;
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

// "Outer::Inner", the report name of a class nested in Outer.
template <RstName Outer, RstName Inner>
inline constexpr auto rst_nested_name = RstJoined<Outer, "::", Inner>::value;

// A class's own name as its constructor bears it: the part after the last
// "::" outside template arguments, without its own template arguments
// ("Outer<T>::Inner" gives "Inner", "Foo<T>" gives "Foo").
template <RstName Class>
struct RstSimpleName {
  static constexpr size_t begin = [] {
    size_t from = 0;
    int depth = 0;
    for (size_t i = 0; i < Class.length; ++i) {
      if (Class.text[i] == '<') ++depth;
      if (Class.text[i] == '>') --depth;
      if (depth == 0 && Class.text[i] == ':' && Class.text[i + 1] == ':') from = i + 2;
    }
    return from;
  }();
  static constexpr size_t end = [] {
    size_t at = begin;
    while (at < Class.length && Class.text[at] != '<') ++at;
    return at;
  }();
  static constexpr RstName<end - begin + 1> value = [] {
    char name[end - begin + 1] = {};
    for (size_t i = begin; i < end; ++i) name[i - begin] = Class.text[i];
    return RstName(name);
  }();
};

// "Class::Method", e.g. rst_where<kReport, "create()">.
template <RstName Class, RstName Method>
inline constexpr const char* rst_where = RstJoined<Class, "::", Method>::value.text;

// "Class::Class()", the where-text of what a constructor left undone; a
// nested or template class gives "Outer::Inner::Inner()", "Foo<T>::Foo()".
// Tail follows, e.g. " - can't read.".
template <RstName Class, RstName Tail = "">
inline constexpr const char* rst_where_made =
    RstJoined<Class, "::", RstSimpleName<Class>::value, "()", Tail>::value.text;

// "Class::~Class()" and Tail, the where-text of what a destructor left undone.
template <RstName Class, RstName Tail = "">
inline constexpr const char* rst_where_ended =
    RstJoined<Class, "::~", RstSimpleName<Class>::value, "()", Tail>::value.text;
