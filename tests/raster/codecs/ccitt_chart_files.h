// The ITU charts' peer files, made once a run (the CTest fixture
// ccitt_charts, or here when the program runs alone): the charts as jbigkit
// decodes them, tiffcp's copies in every CCITT coding, ImageMagick's raw
// streams and fax2tiff's files of them. The cases of a chart take its
// number as their parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "peer_files.h"
#include "support/peer_tool.h"

class CcittChartFiles : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    PK_NEED_PEER_TOOLS("jbgtopbm", "ppm2tiff", "tiffcp", "convert", "fax2tiff");
    files = pk::test::PeerFilesOnce(PK_CCITT_CHARTS_RECIPE, PK_CCITT_CHARTS_DIR);
    ASSERT_FALSE(files.empty()) << "the files of " << PK_CCITT_CHARTS_RECIPE << " could not be made";
  }
  std::string made(const std::string& name) const { return files + "/" + name; }
  std::string files;
};
