// The interface library's build of the settings model runs the same tests as
// the graphics driver's build (each shared test file of tests/settings is
// included here), plus the check of its own switch.
#include <gtest/gtest.h>

#include "settings/services/settings_build.h"

// The driver build's tests, compiled again against the interface build.
// NOLINTBEGIN(bugprone-suspicious-include)
#include "settings/access/dependent_values_test.cpp"
#include "settings/devmode/devmode_buffer_test.cpp"
#include "settings/module_services_test.cpp"
#include "printer_interface/text/oem_text_test.cpp"
#include "settings/access/setting_access_test.cpp"
#include "settings/access/setting_compare_test.cpp"
#include "settings/access/setting_table_test.cpp"
// NOLINTEND(bugprone-suspicious-include)

TEST(SettingsBuild, InterfaceLibraryBuild) { EXPECT_FALSE(SettingsBuiltForGraphicsDriver()); }
