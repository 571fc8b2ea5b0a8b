// Where a test or fuzz program finds the files the build tells it of: its
// test data, the programs and modules it runs or loads, the folders of its
// peer-made fixtures. Each is named by the macro that stands for it (for
// example PK_TEST_DATA_DIR), which the build defines as a call of BuildPath;
// the paths themselves are in a file the build generates for the program, so
// that no compile line carries a path of one clone of the tree.
#pragma once

namespace pk::test {

// The absolute path the build gave the macro `name`; a name the build did
// not give ends the program with a message.
const char* BuildPath(const char* name);

}  // namespace pk::test
