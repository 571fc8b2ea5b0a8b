// Where-texts composed from a class's report name: the same bytes as the
// literal they replace, one static text per class and method, and the size
// templates' names told apart.
#include "raster/core/base/rst_where.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Named {
 public:
  static constexpr RstName kReport{"RstNamed"};
  static const char* create_where() { return rst_where<kReport, "create()">; }
  static const char* made_where() { return rst_where_made<kReport>; }
};

template <int C>
class Sized {
 public:
  static constexpr auto kReport = [] {
    if constexpr (C == 1) return RstJoined<Named::kReport, "8">::value;
    else return RstJoined<Named::kReport, "24">::value;
  }();
  static const char* read_where() { return rst_where<kReport, "read()">; }
};

class Outer {
 public:
  static constexpr RstName kReport{"RstOuter"};
  class Inner {
   public:
    static constexpr auto kReport = rst_nested_name<Outer::kReport, "Inner">;
  };
};

template <class T>
class Templated {
 public:
  static constexpr RstName kReport{"RstTemplated<T>"};
};

TEST(RstWhere, ComposesTheLiteralTexts) {
  struct Case {
    const char* got;
    std::string want;
  } cases[] = {
      {Named::create_where(), "RstNamed::create()"},
      {Named::made_where(), "RstNamed::RstNamed()"},
      {Sized<1>::read_where(), "RstNamed8::read()"},
      {Sized<3>::read_where(), "RstNamed24::read()"},
      {rst_where<Named::kReport, "~RstNamed()">, "RstNamed::~RstNamed()"},
      {rst_where<Named::kReport, "reset() - cannot seek.">, "RstNamed::reset() - cannot seek."},
      // A nested class names its outer one; its constructor bears its own name.
      {rst_where<Outer::Inner::kReport, "create()">, "RstOuter::Inner::create()"},
      {rst_where_made<Outer::Inner::kReport>, "RstOuter::Inner::Inner()"},
      {rst_where<rst_nested_name<Outer::Inner::kReport, "Deep">, "get()">, "RstOuter::Inner::Deep::get()"},
      // A template's arguments stay in its name but not in its constructor's.
      {rst_where<Templated<int>::kReport, "create()">, "RstTemplated<T>::create()"},
      {rst_where_made<Templated<int>::kReport>, "RstTemplated<T>::RstTemplated()"},
      {rst_where_made<rst_nested_name<Templated<int>::kReport, "Part">>, "RstTemplated<T>::Part::Part()"},
      // What a constructor or destructor left undone, with a message after it.
      {rst_where_made<Named::kReport, " - can't read.">, "RstNamed::RstNamed() - can't read."},
      {rst_where_ended<Named::kReport, " - can't seek.">, "RstNamed::~RstNamed() - can't seek."},
      {rst_where_ended<Outer::Inner::kReport>, "RstOuter::Inner::~Inner()"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.got), c.want);
}

TEST(RstWhere, OneStaticTextPerClassAndMethod) {
  // Reports keep the pointer: the text must outlive the call and be shared.
  EXPECT_EQ(Named::create_where(), (rst_where<Named::kReport, "create()">));
  EXPECT_NE(Named::create_where(), Named::made_where());
  static_assert(RstJoined<Named::kReport, "::", Named::kReport, "()">::value.length == 20);
}

}  // namespace
