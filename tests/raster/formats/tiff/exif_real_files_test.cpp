// Exif files written by exiftool on JPEGs of cjpeg and ImageMagick (with and
// without JFIF, in both byte orders) and on a tiffcp page: every private tag
// written reads as exiftool reads it, the resolution, the thumbnail's size,
// the Exif 2.3 and GPS tags passed over, the format code, and the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "../page_support.h"
#include "raster/codecs/jpeg_stream_builder.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/tiff/rst_read_exif.h"
#include "raster/formats/tiff/rst_read_jpeg.h"
#include "raster/formats/rst_read_raster.h"
#include "support/peer_tool.h"

namespace {

// Makes small images with outside tools, has exiftool tag them, then checks the Exif reader
// against exiftool's own reading of the same files. The fixture's directory holds the thumbnail
// and source image that both tests start from. Tag values travel as a list of strings in the order
// of kTags, and expect_tags compares them by position with the parsed header. The JPEG test also
// decodes the pixels by several routes and expects equal rows, while the TIFF test checks that
// Exif tags leave the format code as TIFF.
struct Release {
  void operator()(RstPrivateHeader* h) const { rst_release(h); }
};

class ExifRealFilesTest : public PageTest {
 protected:
  void SetUp() override {
    PK_NEED_PEER_TOOLS("exiftool", "cjpeg", "convert", "tiffcp");
    dir_ = jpeg_temp_dir();
    ASSERT_TRUE(shell("convert -size 160x120 gradient:yellow-navy " + dir_ + "/thumb.jpg"));
    ASSERT_TRUE(shell("convert -size 64x48 plasma:fractal -seed 3 " + dir_ + "/image.ppm"));
  }
  // An empty dir_ means that SetUp ended before it had a directory, so there is nothing to remove.
  void TearDown() override {
    if (!dir_.empty()) shell("rm -rf " + dir_);
  }

  // exiftool's arguments that write the camera tags, the resolution and the
  // thumbnail into `file`, one a line, as its -@ file takes them.
  std::string tag_arguments(const std::string& file, const std::string& order, bool keep_jfif) {
    // Each line reaches exiftool as one whole argument, so the space in the date and the < of the
    // thumbnail need no shell quoting. A # after a tag name writes the raw number, and <= takes
    // the value from a file. Without keep_jfif the JFIF group is deleted, which later decides the
    // expected format code.
    return "-q\n-overwrite_original\n-ExifByteOrder=" + order +
           "\n-ExposureTime=1/125\n-FNumber=5.6\n-ISO=200\n-ExposureCompensation=-0.7\n-ShutterSpeedValue=1/125\n"
           "-EXIF:Flash#=16\n-FocalLength=50\n-DateTimeOriginal=2024:01:02 03:04:05\n-ColorSpace#=65535\n"
           "-UserComment=hello\n-XResolution=300\n-YResolution=300\n-ResolutionUnit=inches\n-LensModel=EF50\n"
           "-SerialNumber=12345\n-GPSLatitude=48.5\n-GPSLatitudeRef=N\n-InteropIndex=R98\n-ThumbnailImage<=" +
           dir_ + "/thumb.jpg\n" + (keep_jfif ? "" : "-JFIF:all=\n") + file + "\n";
  }

  // The order is a contract with expect_tags, which reads v[0] to v[9] by position; a tag added or
  // moved here must be added or moved there too.
  static constexpr const char* kTags =
      "-ExposureTime -FNumber -ISO -ExposureCompensation -ShutterSpeedValue -EXIF:Flash -FocalLength "
      "-DateTimeOriginal -ColorSpace -UserComment";

  // exiftool's numeric values of kTags in each of the files (one run over
  // them all), in order ("-" when missing).
  static std::vector<std::vector<std::string>> values(const std::vector<std::string>& files) {
    // In the options, -n gives numbers instead of readable text, -s3 prints bare values without
    // tag names, and -f prints a line even for a missing tag, which keeps the positions fixed.
    std::string names;
    for (const std::string& f : files) names += " " + f;
    std::istringstream in(shell_output(std::string("exiftool -n -f -s3 ") + kTags + names));
    // For a single file exiftool prints no heading line, so its list must exist beforehand; with
    // several files each heading starts a new list.
    std::vector<std::vector<std::string>> out(files.size() == 1 ? 1 : 0);
    // Several files: each file's lines after a line "======== <file>", and
    // a last line "    <n> image files read".
    for (std::string line; std::getline(in, line);) {
      if (files.size() > 1 && line.rfind("======== ", 0) == 0) out.emplace_back();
      else if (files.size() > 1 && line.rfind("    ", 0) == 0 && line.find(" image files read") != std::string::npos)
        break;
      else if (!out.empty()) out.back().push_back(line);
    }
    // Short output is padded with empty lists, so callers may index by file and the count check in
    // expect_tags reports the loss.
    out.resize(files.size());
    return out;
  }

  // Every tag written reads as exiftool reads it.
  void expect_tags(RstReadExifHeader& h, const std::vector<std::string>& v, const std::string& name) {
    const RstReadExifPrivateTags& t = h.exif_tiff_header()->private_tags;
    // A failed assertion here leaves this function alone; the calling test goes on with its next
    // check.
    ASSERT_EQ(v.size(), 10u) << name;
    // The tolerance is relative above 1 and absolute below it: 50 may differ by 0.05, but 1/125 =
    // 0.008 by 0.001. The "-" of a missing tag makes std::stod throw, which fails the test.
    auto near = [&](double ours, const std::string& theirs, const char* what) {
      EXPECT_NEAR(ours, std::stod(theirs), 1e-3 * std::max(1.0, std::fabs(ours))) << name << " " << what;
    };
    near(t.exposure_time.to_double(), v[0], "ExposureTime");
    near(t.f_number.to_double(), v[1], "FNumber");
    ASSERT_EQ(t.iso_speed_ratings.size(), 1u) << name;
    EXPECT_EQ(std::to_string(t.iso_speed_ratings[0]), v[2]) << name;
    // The numerator is made a double before dividing, since a fraction such as -7/10 would come
    // out as 0 in integers.
    near(double(t.exposure_bias_value.numerator) / t.exposure_bias_value.denominator, v[3], "ExposureBias");
    // exiftool gives the shutter speed as seconds, 2^-value.
    near(std::pow(2.0, -double(t.shutter_speed_value.numerator) / t.shutter_speed_value.denominator), v[4],
         "ShutterSpeedValue");
    EXPECT_EQ(std::to_string(t.flash), v[5]) << name;
    near(t.focal_length.to_double(), v[6], "FocalLength");
    EXPECT_EQ(t.date_time_original, v[7]) << name;
    EXPECT_EQ(std::to_string(t.color_space), v[8]) << name;
    // Exif puts an eight-byte character code before the comment's text, so the text is searched
    // for rather than compared whole.
    std::string comment(t.user_comment.begin(), t.user_comment.end());
    EXPECT_NE(comment.find(v[9]), std::string::npos) << name;
    EXPECT_EQ(h.x_resolution(), 300u) << name;
    // The GPS and interoperability tags are not compared by value; a nonzero offset shows that the
    // pointer to their directory was read.
    EXPECT_NE(h.exif_tiff_header()->gps_ifd, 0u) << name;
    EXPECT_NE(t.interoperability_ifd, 0u) << name;
  }

  std::string dir_;
};

TEST_F(ExifRealFilesTest, ExifJpegFilesOfBothMakers) {
  struct Case {
    const char* maker;
    const char* order;
    // Whether the JFIF segment stays in the file beside the Exif one.
    bool jfif;
  } cases[] = {{"cjpeg", "II", false},  {"cjpeg", "MM", true},    {"cjpeg", "MM", false},
               {"convert", "II", true}, {"convert", "MM", false}, {"convert", "II", false}};
  // The files are made in one run of the makers, tagged in one run of
  // exiftool and read back in another.
  std::vector<std::string> files, names;
  // Starting from the command "true" lets each maker be appended with &&, so one failing maker
  // fails the whole run.
  std::string make = "true", arguments;
  for (const Case& c : cases) {
    names.push_back(std::string(c.maker) + " " + c.order + (c.jfif ? " JFIF" : ""));
    files.push_back(dir_ + "/f" + std::to_string(files.size()) + ".jpg");
    const std::string& file = files.back();
    make += std::string(c.maker) == "cjpeg" ? " && cjpeg -outfile " + file + " " + dir_ + "/image.ppm"
                                            : " && convert " + dir_ + "/image.ppm " + file;
    // The -execute line ends one file's command and begins the next within the same exiftool
    // process; without it the options of all six files would run together.
    arguments += (arguments.empty() ? "" : "-execute\n") + tag_arguments(file, c.order, c.jfif);
  }
  ASSERT_TRUE(shell(make));
  {
    // The inner block closes the stream, so the arguments are on disk before exiftool opens them.
    std::ofstream out(dir_ + "/tags.args");
    out << arguments;
  }
  ASSERT_TRUE(shell("exiftool -@ " + dir_ + "/tags.args"));
  const std::vector<std::vector<std::string>> tag_values = values(files);
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    const std::string& name = names[n];
    const std::string& file = files[n];
    Bytes bytes = file_bytes_of(file);
    ByteArrayInputStorage in(bytes.data(), int32_t(bytes.size()));
    std::unique_ptr<RstReadExifHeader, Release> h(RstReadExif::private_header(&in));
    ASSERT_TRUE(h) << name;
    EXPECT_FALSE(h->is_tiff_container()) << name;
    expect_tags(*h, tag_values[n], name);
    // Exif keeps the thumbnail in a second directory chained after the main one, so it appears as
    // the next page, with thumb.jpg's 160 x 120 rather than the image's 64 x 48.
    RstReadTIFFHeaderBase* thumb = h->exif_tiff_header()->next_page;
    ASSERT_NE(dynamic_cast<RstReadExifThumbHeader*>(thumb), nullptr) << name;
    EXPECT_EQ(thumb->tiff6_header()->image_width, 160u) << name;
    EXPECT_EQ(thumb->tiff6_header()->image_length, 120u) << name;

    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&in, 1));
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->format.code, c.jfif ? RstImageFormat::jfif : RstImageFormat::exif) << name;
    // Files that kept JFIF are reported as plain JFIF even though they carry Exif tags, so the
    // Exif routes below are tried on the other four.
    if (!c.jfif) {
      EXPECT_EQ(info->x_resolution, 300) << name;
      std::unique_ptr<RstReadJPEGHeader, Release> jpeg(RstReadJPEG::private_header(&in));
      EXPECT_NE(dynamic_cast<RstReadExifJPEGHeader*>(jpeg.get()), nullptr) << name;
      RstOwner<RstRead> raster(RstReadRaster::create(&in, 1));
      ASSERT_TRUE(raster) << name;
      Rows got = read_lines(raster.get());
      // The readers share one storage, and reading the lines has moved its position. The rows in
      // got are already copied out, so rewinding for the next reader does not disturb them.
      in.seek(0);
      RstOwner<RstRead> plain(RstReadJPEG::create(&in, nullptr, nullptr));
      ASSERT_TRUE(plain) << name;
      EXPECT_EQ(got.size(), 48u) << name;
      EXPECT_EQ(got, read_lines(plain.get())) << name;
      // The Exif header's own reader and the JPEG overload read the same.
      in.seek(0);
      RstOwner<RstRead> own(h->create_reader(&in));
      ASSERT_TRUE(own) << name;
      EXPECT_EQ(got, read_lines(own.get())) << name;
      in.seek(0);
      RstOwner<RstRead> overload(RstReadJPEG::create(&in, h->exif_jpeg_header()));
      ASSERT_TRUE(overload) << name;
      EXPECT_EQ(got, read_lines(overload.get())) << name;
    }
  }
}

TEST_F(ExifRealFilesTest, TiffPageWithExifStaysTiff) {
  std::string tif = dir_ + "/page.tif", page = dir_ + "/copy.tif";
  ASSERT_TRUE(shell("convert " + dir_ + "/image.ppm -compress none " + tif));
  ASSERT_TRUE(shell("tiffcp " + tif + " " + page));
  // These arguments pass through the shell, so the date with its space is quoted. No thumbnail is
  // written, and so none is checked below.
  ASSERT_TRUE(
      shell("exiftool -q -overwrite_original -ExposureTime=1/125 -FNumber=5.6 -ISO=200 "
            "-ExposureCompensation=-0.7 -ShutterSpeedValue=1/125 -EXIF:Flash#=16 -FocalLength=50 "
            "'-DateTimeOriginal=2024:01:02 03:04:05' -ColorSpace#=65535 -UserComment=hello "
            "-XResolution=300 -YResolution=300 -ResolutionUnit=inches -LensModel=EF50 -SerialNumber=12345 "
            "-GPSLatitude=48.5 -GPSLatitudeRef=N -InteropIndex=R98 " +
            page));
  Bytes bytes = file_bytes_of(page);
  ByteArrayInputStorage in(bytes.data(), int32_t(bytes.size()));
  std::unique_ptr<RstReadExifHeader, Release> h(RstReadExif::private_header(&in));
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->is_tiff_container());
  // A list of one file takes the path in values() that expects no heading line.
  expect_tags(*h, values({page})[0], "tiffcp page");
  // For a TIFF container the Exif header's reader must deliver the page itself, all 48 lines of
  // it.
  RstOwner<RstRead> pixels(h->create_reader(&in));
  ASSERT_TRUE(pixels);
  EXPECT_EQ(read_lines(pixels.get()).size(), 48u);
  in.seek(0);
  std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&in, 1));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format.code, RstImageFormat::tiff);
}

}  // namespace
