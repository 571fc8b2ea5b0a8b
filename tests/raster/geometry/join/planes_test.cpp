// Plane merging and selection by mask: interleaving, single planes, refusals
// with their codes, skip and reset, 1-bit and 8-bit masks with partial bytes,
// the where-texts of the selection family, coded masks and colormaps refused,
// memory failures, and equality with netpbm (rgb3toppm, pamstack) and
// Leptonica (pixCombineMasked).
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "../line_source.h"
#include "../pnm_files.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/join/rst_merge_8bit_planes.h"
#include "raster/geometry/pixel/rst_select_plane_mask.h"
#include "support/alloc_failure.h"
#include "tests/support/simple_command.h"

#ifdef PK_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

// The tests build small in-memory sources, hand them to a create of the plane-merging or
// mask-selecting nodes, and compare the pulled lines with bytes worked out by hand or computed by
// an outside tool. A successful create yields one node that the test then drives and holds. A
// refused create yields null, and the inputs still belong to the test, which ends them itself. The
// fixture's status recorder gathers error codes with their where-texts across calls, so loops
// clear it before each case they compare exactly.
class Planes : public RstStatusTest {};

RstHeader gray(int32_t w, int32_t h) { return image_header(w, h, 8, 1, RstColorType::s_gray()); }

// The height is taken from the number of lines before they are moved into the source, so header
// and data agree on it. The line lengths are not checked, which lets a test pass a deliberately
// short line.
LineSource* plane(int32_t w, std::vector<Bytes> lines, RstColorType* type = RstColorType::s_gray()) {
  RstHeader h = image_header(w, int32_t(lines.size()), 8, 1, type);
  return new LineSource(h, std::move(lines));
}

// For inputs still owned by the test after a refused create. Null entries are skipped because some
// refusal cases put a null among the inputs.
void end_all(const std::vector<RstRead*>& nodes) {
  for (RstRead* n : nodes)
    if (n) n->end();
}

TEST_F(Planes, MergeInterleavesUnderTheGivenColourType) {
  Held<> node(RstMerge8bitPlanes::create({plane(3, {{1, 2, 3}, {4, 5, 6}}), plane(3, {{11, 12, 13}, {14, 15, 16}})},
                                         RstColorType::s_ycbcr()));
  ASSERT_NE(node, nullptr);
  RstHeader h(node.get());
  // The sample count follows the number of planes, here two, even though the colour type asked for
  // is YCbCr. The line size is then 3 pixels times 2 samples, 6 bytes.
  EXPECT_EQ(h.samples_per_pixel, 2);
  EXPECT_EQ(h.color_type, RstColorType::s_ycbcr());
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(node->line_size(), 6);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{1, 11, 2, 12, 3, 13}, {4, 14, 5, 15, 6, 16}}));
  // The pull above has run to the end, so the node must rewind before it can deliver again.
  // Skipping one line then leaves the second as the next one read.
  node->reset();
  EXPECT_EQ(node->skip(1), 1);
  EXPECT_EQ(first_line(node.get()), (Bytes{4, 14, 5, 15, 6, 16}));

  // One plane is returned itself, with its own header.
  LineSource* one = plane(3, {{1, 2, 3}});
  // The comparison is of pointers: no node is wrapped around a single plane, and the RGB type
  // asked for is not applied to it. That is why the plane is ended directly below.
  EXPECT_EQ(RstMerge8bitPlanes::create({one}, RstColorType::s_rgb()), one);
  EXPECT_EQ(RstHeader(one).color_type, RstColorType::s_gray());
  one->end();

  // A short line of any plane ends the image.
  Held<> cut(RstMerge8bitPlanes::create(
      {plane(2, {{1, 2}, {3, 4}}), plane(2, {{5, 6}, {7}}), plane(2, {{8, 9}, {1, 1}})}, RstColorType::s_rgb()));
  // The second line of the middle plane has one byte of two, so only the first merged line comes
  // out. The complete third plane does not help, and the early end is not recorded as an error.
  EXPECT_EQ(pull(cut.get()), (std::vector<Bytes>{{1, 5, 8, 2, 6, 9}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Planes, MergeRefusals) {
  const char* where = "RstMerge8bitPlanes::create()";
  EXPECT_EQ(RstMerge8bitPlanes::create({}, RstColorType::s_rgb()), nullptr);
  // Two planes that fit each other, so the null colour type is the one thing left to refuse. They
  // stay with the test and are ended at the bottom.
  LineSource *a = plane(2, {{1, 2}}), *b = plane(2, {{1, 2}});
  EXPECT_EQ(RstMerge8bitPlanes::create({a, b}, nullptr), nullptr);
  // Both refusals are checked together: the empty list and the null colour type each leave one -2,
  // in call order.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, where}, {-2, where}}));
  RstHeader mapped = gray(2, 1);
  mapped.colormap.reset(new RstColormap(8, 3, 4));
  // Code -1 is expected for a null plane, whether first or in the middle, and -3 for planes that
  // differ in size or are not plain 8-bit single-sample data without a colormap.
  const struct {
    std::vector<RstHeader> headers;  // width 0: a null plane
    int32_t code;
  } cases[] = {
      {{RstHeader(), gray(2, 1)}, -1},
      {{gray(2, 1), RstHeader(), gray(2, 1)}, -1},
      {{gray(2, 1), gray(3, 1)}, -3},
      {{gray(2, 1), gray(2, 2)}, -3},
      {{gray(2, 1), image_header(2, 1, 16, 1, RstColorType::s_gray())}, -3},
      {{image_header(2, 1, 8, 3, RstColorType::s_rgb()), gray(2, 1)}, -3},
      {{gray(2, 1), mapped}, -3},
      {{gray(2, 1), image_header(2, 1, 8, 1, nullptr, RstDataForm::packbits)}, -3},
  };
  for (const auto& c : cases) {
    status.clear();
    std::vector<RstRead*> planes;
    // Each source gets the same two bytes whatever its header says, for example with a width of 3,
    // so the refusal has to come from the headers.
    for (const RstHeader& h : c.headers) planes.push_back(h.width ? new LineSource(h, {{1, 2}}) : nullptr);
    EXPECT_EQ(RstMerge8bitPlanes::create(planes, RstColorType::s_rgb()), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{c.code, where}}));
    end_all(planes);
  }
  a->end();
  b->end();
}

// Runs a netpbm tool over plane files and returns the bytes after its header.
Bytes netpbm_samples(const std::string& cmd, const std::string& out, const std::string& end_of_header) {
  // A failing command gives an empty result, which the caller's size check then turns into a test
  // failure.
  if (pk::test::System(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The output is already in memory, so the file can go before the header search, which may return
  // early.
  std::remove(out.c_str());
  // The first match is the one wanted, since the header precedes the samples. The result starts
  // just past the marker, so the marker itself is left out.
  size_t at = all.find(end_of_header);
  if (at == std::string::npos) return {};
  return Bytes(all.begin() + long(at + end_of_header.size()), all.end());
}

TEST_F(Planes, MergeMatchesRgb3toppmAndPamstack) {
  for (int n : {3, 4}) {
    SCOPED_TRACE(n);
    std::vector<PnmImage> images;
    std::vector<RstRead*> planes;
    std::string cmd = n == 3 ? "rgb3toppm" : "pamstack";
    // Each plane has its own seed, 30 to 32 for three planes and 40 to 43 for four, so planes
    // taken in the wrong order would change the result.
    for (int k = 0; k < n; ++k) images.push_back(random_pnm(57, 31, 1, uint32_t(10 * n + k)));
    for (int k = 0; k < n; ++k) {
      std::string path = temp_path("merge_plane" + std::to_string(k) + ".pgm");
      // The same image goes to the tool as a file and to the node as a source, in the same order.
      ASSERT_TRUE(write_pnm(path, images[size_t(k)]));
      cmd += " " + path;
      planes.push_back(pnm_source(images[size_t(k)]));
    }
    std::string out = temp_path("merge_out.pnm");
    cmd += " > " + out + " 2>/dev/null";
    // rgb3toppm writes "P6\n57 31\n255\n"; pamstack a PAM header ending in ENDHDR.
    Bytes theirs = netpbm_samples(cmd, out, n == 3 ? "\n255\n" : "ENDHDR\n");
    // The plane files can be removed once the command has run, because the node reads the images
    // in memory.
    for (int k = 0; k < n; ++k) std::remove(temp_path("merge_plane" + std::to_string(k) + ".pgm").c_str());
    Held<> node(RstMerge8bitPlanes::create(planes, n == 3 ? RstColorType::s_rgb() : RstColorType::s_cmyk()));
    ASSERT_NE(node, nullptr);
    // 57 x 31 pixels make 5301 bytes for three planes and 7068 for four. An empty result from a
    // failed tool stops here, before the comparison.
    ASSERT_EQ(theirs.size(), size_t(57 * 31 * n));
    EXPECT_TRUE(pull_all(node.get()) == theirs);
  }
}

// --- selection ---

std::vector<RstRead*> select_inputs(const RstHeader& mask, std::vector<Bytes> mask_lines, const RstHeader& base,
                                    std::vector<Bytes> base_lines, const RstHeader& plane_h,
                                    std::vector<Bytes> plane_lines) {
  // The creates take their inputs by position: mask first, then the base shown where the mask is
  // clear, then the plane shown where it is set.
  return {new LineSource(mask, std::move(mask_lines)), new LineSource(base, std::move(base_lines)),
          new LineSource(plane_h, std::move(plane_lines))};
}

TEST_F(Planes, SelectionTakesThePlaneWhereTheMaskIsSet) {
  // 8-bit mask: any value but 0 selects, 1 as fully as 255.
  {
    Held<> node(RstSelectPlaneMask::create(
        select_inputs(gray(4, 1), {{0, 1, 255, 0}}, gray(4, 1), {{1, 2, 3, 4}}, gray(4, 1), {{11, 12, 13, 14}})));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{1, 12, 13, 4}}));
  }
  // 1-bit mask, width 10: the second byte 0x40 takes pixel 9, not 8.
  {
    Bytes base(10), plane_line(10);
    // Each value tells both source and position: i comes from the base and 100 + i from the plane,
    // so 109 in the result is the plane's pixel 9.
    for (int i = 0; i < 10; ++i) base[size_t(i)] = uint8_t(i), plane_line[size_t(i)] = uint8_t(100 + i);
    Held<> node(
        RstSelectPlaneMask::create(select_inputs(image_header(10, 1, 1, 1, RstColorType::s_gray()), {{0x00, 0x40}},
                                                 gray(10, 1), {base}, gray(10, 1), {plane_line})));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(first_line(node.get()), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 109}));
  }
  // 0x80 over 3-byte pixels: the first pixel, all three bytes; 0xFF: all eight.
  {
    RstHeader rgb = image_header(16, 1, 8, 3, RstColorType::s_rgb());
    Bytes base(48, 1), plane_line(48, 2), expected(48, 1);
    // Bit 0x80 is pixel 0, bytes 0 to 2. The second mask byte covers pixels 8 to 15, which at
    // three bytes each are bytes 24 to 47.
    std::fill(expected.begin(), expected.begin() + 3, 2);
    std::fill(expected.begin() + 24, expected.end(), 2);
    Held<> node(RstSelectPlaneMask::create(select_inputs(image_header(16, 1, 1, 1, RstColorType::s_gray()),
                                                         {{0x80, 0xFF}}, rgb, {base}, rgb, {plane_line})));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(first_line(node.get()), expected);
  }
  // A short mask line ends the output.
  {
    // Nine pixels need two mask bytes. The first line, 0xFF 0x80, selects all nine; the second has
    // one byte and ends the output, so the third line is not delivered although its mask is
    // complete.
    RstHeader mask = image_header(9, 3, 1, 1, RstColorType::s_gray());
    Held<> node(RstSelectPlaneMask::create(select_inputs(mask, {{0xFF, 0x80}, {0xFF}, {0, 0}}, gray(9, 3),
                                                         std::vector<Bytes>(3, Bytes(9, 1)), gray(9, 3),
                                                         std::vector<Bytes>(3, Bytes(9, 2)))));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{Bytes(9, 2)});
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Planes, SelectionSkipAndResetReachEveryInput) {
  // The list is kept in a variable so that the test can look into the sources while the node is
  // using them. The casts below rely on select_inputs building nothing but LineSource objects.
  std::vector<RstRead*> in = select_inputs(gray(2, 3), {{0, 1}, {1, 0}, {1, 1}}, gray(2, 3), {{1, 2}, {3, 4}, {5, 6}},
                                           gray(2, 3), {{7, 8}, {9, 10}, {11, 12}});
  Held<> node(RstSelectPlaneMask::create(in));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(RstHeader(node.get()).color_type, RstColorType::s_gray());
  EXPECT_EQ(node->skip(0), 0);
  EXPECT_EQ(node->skip(2), 2);
  // A skip has to move all three inputs by the same amount, or later lines would combine a mask
  // with the wrong rows. The next line is therefore row 3, where the mask 1, 1 takes 11, 12.
  for (RstRead* i : in) EXPECT_EQ(static_cast<LineSource*>(i)->last_skip, 2);
  EXPECT_EQ(first_line(node.get()), (Bytes{11, 12}));
  node->reset();
  // Exactly one reset per input also shows that neither the create nor the skips reset the
  // sources.
  for (RstRead* i : in) EXPECT_EQ(static_cast<LineSource*>(i)->resets, 1);
  // Masks 0,1 then 1,0 then 1,1 give 1,8 then 9,4 then 11,12.
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{1, 8}, {9, 4}, {11, 12}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Planes, SelectionColourTypesAreComparedOnlyByTheFront) {
  RstHeader rgb = image_header(2, 1, 8, 3, RstColorType::s_rgb());
  RstHeader ycc = image_header(2, 1, 8, 3, RstColorType::s_ycbcr());
  // Builds a fresh set on each call, because the refused first set is ended before the second
  // create. Base and plane agree in everything but the colour type.
  auto inputs = [&] { return select_inputs(gray(2, 1), {{0, 1}}, rgb, {Bytes(6, 1)}, ycc, {Bytes(6, 2)}); };
  std::vector<RstRead*> in = inputs();
  EXPECT_EQ(RstSelectPlaneMask::create(in), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstSelectPlaneMask::create()"}}));
  end_all(in);
  // The create for 8-bit masks accepts the same mixture of RGB and YCbCr that the front create
  // refused with -3.
  Held<> node(RstSelectPlaneMask8::create(inputs()));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(first_line(node.get()), (Bytes{1, 1, 1, 2, 2, 2}));
}

TEST_F(Planes, SelectionFamilyReportsWithItsWhereTexts) {
  using Create = RstRead* (*)(const std::vector<RstRead*>&);
  // Two texts are kept per create because the first three report missing inputs without
  // "::create()" but other refusals with it; for the remaining six both texts are the same.
  const struct {
    Create create;
    const char* missing;
    const char* where;
    int32_t mask_bits, samples;  // a pair the create accepts
  } family[] = {
      {&RstSelectPlaneMask::create, "RstSelectPlaneMask()", "RstSelectPlaneMask::create()", 1, 1},
      {&RstSelectPlaneMask1::create, "RstSelectPlaneMask1()", "RstSelectPlaneMask1::create()", 1, 3},
      {&RstSelectPlaneMask8::create, "RstSelectPlaneMask8()", "RstSelectPlaneMask8::create()", 8, 4},
      {&RstSelectPlane8Mask1::create, "RstSelectPlane8Mask1::create()", "RstSelectPlane8Mask1::create()", 1, 1},
      {&RstSelectPlane24Mask1::create, "RstSelectPlane24Mask1::create()", "RstSelectPlane24Mask1::create()", 1, 3},
      {&RstSelectPlane32Mask1::create, "RstSelectPlane32Mask1::create()", "RstSelectPlane32Mask1::create()", 1, 4},
      {&RstSelectPlane8Mask8::create, "RstSelectPlane8Mask8::create()", "RstSelectPlane8Mask8::create()", 8, 1},
      {&RstSelectPlane24Mask8::create, "RstSelectPlane24Mask8::create()", "RstSelectPlane24Mask8::create()", 8, 3},
      {&RstSelectPlane32Mask8::create, "RstSelectPlane32Mask8::create()", "RstSelectPlane32Mask8::create()", 8, 4},
  };
  for (const auto& f : family) {
    SCOPED_TRACE(f.where);
    // Any sample count other than 1 or 3 becomes CMYK; the table above uses just 1, 3 and 4.
    auto type = [](int32_t s) {
      return s == 1 ? RstColorType::s_gray() : s == 3 ? RstColorType::s_rgb() : RstColorType::s_cmyk();
    };
    RstHeader mask = image_header(8, 1, f.mask_bits, 1, RstColorType::s_gray());
    RstHeader base = image_header(8, 1, 8, f.samples, type(f.samples));
    // This mask is 1-bit even for the creates that want 8 bits. The expected code is -3 in both
    // situations.
    RstHeader run_mask = image_header(8, 1, 1, 1, RstColorType::s_gray(), RstDataForm::rle);
    RstHeader mapped_mask = mask;
    mapped_mask.colormap.reset(new RstColormap(8, 3, 2));
    RstHeader palette_a = base, palette_b = base;
    palette_a.colormap.reset(new RstColormap(8, 3, 2));
    palette_b.colormap.reset(new RstColormap(8, 3, 2));
    // The two palettes are separate objects, so changing one entry here makes them differ without
    // touching the first.
    palette_b.colormap->data()[0] = 9;
    RstHeader coded_plane = base;
    coded_plane.data_form = RstDataForm::jpeg;
    RstHeader other_size = base;
    other_size.height = 2;
    // m, b and p are the headers of mask, base and plane. A case spoils one aspect of a trio that
    // would otherwise be accepted.
    const struct {
      const char* name;
      RstHeader m, b, p;
      int32_t code;
    } cases[] = {
        {"run-line mask", run_mask, base, base, -3},
        {"mask with colormap", mapped_mask, base, base, -3},
        {"different colormaps", mask, palette_a, palette_b, -3},
        {"only the base has a colormap", mask, palette_a, base, -3},
        {"coded plane", mask, base, coded_plane, -3},
        {"plane of another height", mask, base, other_size, -3},
        {"16-bit base", mask, image_header(8, 1, 16, f.samples, type(f.samples)), base, -3},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      status.clear();
      // The sources have no lines at all, so the create must decide from the headers alone.
      std::vector<RstRead*> in{new LineSource(c.m, {}), new LineSource(c.b, {}), new LineSource(c.p, {})};
      EXPECT_EQ(f.create(in), nullptr);
      EXPECT_EQ(status.errors(), (std::vector<RstReport>{{c.code, f.where}}));
      end_all(in);
    }
    // Missing inputs.
    status.clear();
    std::vector<RstRead*> two{new LineSource(mask, {}), new LineSource(base, {})};
    EXPECT_EQ(f.create(two), nullptr);
    std::vector<RstRead*> with_null{new LineSource(mask, {}), nullptr, new LineSource(base, {})};
    EXPECT_EQ(f.create(with_null), nullptr);
    // Too few inputs and a null among them count as the same error: one -2 for each of the two
    // calls, under the text for missing inputs.
    EXPECT_EQ(status.errors(), (std::vector<RstReport>(2, RstReport{-2, f.missing})));
    end_all(two);
    end_all(with_null);
    // Equal colormaps (two objects of the same entries) pass, as a shared one does.
    status.clear();
    RstHeader palette_c = palette_a;
    // The copied header starts with the colormap of palette_a; the reset gives it an object of its
    // own, with a[0] to the end equal but the pointer different.
    palette_c.colormap.reset(new RstColormap(8, 3, 2));
    for (const RstHeader& p : {palette_a, palette_c}) {
      Held<> node(f.create({new LineSource(mask, {}), new LineSource(palette_a, {}), new LineSource(p, {})}));
      EXPECT_NE(node, nullptr);
    }
    EXPECT_TRUE(status.errors().empty());
  }
  // Depths and pixel sizes without a node.
  status.clear();
  // Code -50 marks a combination for which the general creates have no node, such as a 4-bit mask
  // or two samples per pixel. Code -3 marks inputs that do not fit the particular create called,
  // such as an 8-bit mask given to a Mask1 create.
  const struct {
    Create create;
    int32_t mask_bits, samples;
    RstReport report;
  } unsupported[] = {
      {&RstSelectPlaneMask::create, 4, 1, {-50, "RstSelectPlaneMask::create()"}},
      {&RstSelectPlaneMask1::create, 1, 2, {-50, "RstSelectPlaneMask1::create()"}},
      {&RstSelectPlaneMask8::create, 8, 2, {-50, "RstSelectPlaneMask8::create()"}},
      {&RstSelectPlaneMask1::create, 8, 1, {-3, "RstSelectPlaneMask1::create()"}},
      {&RstSelectPlaneMask8::create, 1, 1, {-3, "RstSelectPlaneMask8::create()"}},
      {&RstSelectPlane24Mask8::create, 8, 4, {-3, "RstSelectPlane24Mask8::create()"}},
      {&RstSelectPlane8Mask1::create, 8, 1, {-3, "RstSelectPlane8Mask1::create()"}},
  };
  for (const auto& u : unsupported) {
    status.clear();
    // Base and plane share this header, null colour type included, so they cannot be refused for
    // differing from each other.
    RstHeader base = image_header(8, 1, 8, u.samples, nullptr);
    std::vector<RstRead*> in{new LineSource(image_header(8, 1, u.mask_bits, 1, RstColorType::s_gray()), {}),
                             new LineSource(base, {}), new LineSource(base, {})};
    EXPECT_EQ(u.create(in), nullptr);
    EXPECT_EQ(status.errors(), std::vector<RstReport>{u.report});
    end_all(in);
  }
}

// Creates over fresh inputs with the n-th allocation failing, until the
// create no longer reaches it; each failure reports -1 first at one of the
// where-texts and leaves every input readable by the caller.
void check_failures(const std::function<std::vector<RstRead*>()>& inputs,
                    const std::function<RstRead*(const std::vector<RstRead*>&)>& make,
                    const std::vector<Bytes>& expected, const std::vector<std::string>& wheres) {
  for (int64_t n = 1; n < 64; ++n) {
    SCOPED_TRACE(n);
    // A recorder of its own for each round, so that the first error examined below belongs to this
    // failure and not to an earlier one.
    RstStatusRecorder status;
    // The inputs are built outside the failing call, so their own allocations are neither counted
    // nor made to fail.
    std::vector<RstRead*> in = inputs();
    RstRead* node = nullptr;
    bool reached = pk::test::fail_allocation(n, [&] { node = make(in); });
    // A node may come back even though the n-th allocation failed; its output must still be right,
    // and the search goes on. The check is complete when a node is returned and the n-th
    // allocation was not reached.
    if (node) {
      EXPECT_EQ(pull(node), expected);
      node->end();
      if (!reached) return;
      continue;
    }
    ASSERT_FALSE(status.errors().empty());
    EXPECT_EQ(status.errors().front().code, -1);
    // Which text appears depends on the allocation that failed. Only the first report is examined,
    // so further ones may follow it.
    EXPECT_THAT(wheres, ::testing::Contains(status.errors().front().where));
    for (RstRead* i : in) {
      Bytes line(size_t(i->line_size()) + 8);
      // A positive read shows that the failed create has neither ended the input nor used up its
      // single line.
      EXPECT_GT(i->read(line.data()), 0);
    }
    end_all(in);
  }
  // Reached when 63 rounds pass without a create that finishes before its n-th allocation.
  ADD_FAILURE() << "the create never stopped allocating";
}

TEST_F(Planes, MemoryFailures) {
  // Three planes of two pixels interleave to 1, 3, 5 and 2, 4, 6 in one line.
  check_failures(
      [] {
        return std::vector<RstRead*>{plane(2, {{1, 2}}), plane(2, {{3, 4}}), plane(2, {{5, 6}})};
      },
      [](const std::vector<RstRead*>& in) { return RstMerge8bitPlanes::create(in, RstColorType::s_rgb()); },
      {{1, 3, 5, 2, 4, 6}}, {"RstMerge8bitPlanes::initiate()", "rst_create_end()", "RstCreateGuard::RstCreateGuard()"});
  // Mask 0x40 leaves pixel 0 to the base and gives pixel 1 to the plane, hence 1, 4.
  check_failures(
      [] {
        return select_inputs(image_header(2, 1, 1, 1, RstColorType::s_gray()), {{0x40}}, gray(2, 1), {{1, 2}},
                             gray(2, 1), {{3, 4}});
      },
      [](const std::vector<RstRead*>& in) { return RstSelectPlaneMask::create(in); }, {{1, 4}},
      {"RstSelectPlaneMask::initiate()", "rst_create_end()", "RstCreateGuard::RstCreateGuard()"});
}

#ifdef PK_HAVE_LEPTONICA
// Leptonica keeps pixels in 32-bit words, and SET_DATA_BYTE places each byte correctly whatever
// the machine's byte order. Lines are therefore stepped in words (wpl), not bytes. The caller must
// destroy the returned image.
PIX* gray_pix(const PnmImage& img) {
  PIX* pix = pixCreate(img.width, img.height, 8);
  l_uint32* data = pixGetData(pix);
  int32_t wpl = pixGetWpl(pix);
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x)
      SET_DATA_BYTE(data + size_t(y) * wpl, x, img.pixels[size_t(y) * img.width + size_t(x)]);
  return pix;
}

TEST_F(Planes, SelectionMatchesLeptonicaCombineMasked) {
  const int32_t w = 301, h = 47;
  PnmImage base = random_pnm(w, h, 1, 1), top = random_pnm(w, h, 1, 2);
  // A mask with runs of 0x00 and 0xFF bytes as well as mixed ones.
  std::mt19937 rng(3);
  // 301 pixels need 38 bytes, with 5 bits used in the last one. The other 3 bits are filled at
  // random too and must not affect the result.
  const int32_t stride = (w + 7) / 8;
  Bytes mask(size_t(stride) * h);
  for (uint8_t& b : mask) {
    // About a quarter of the bytes are all clear, a quarter all set and the rest random. The fixed
    // seed makes the mask the same on every run.
    uint32_t r = rng() % 4;
    b = r == 0 ? 0x00 : r == 1 ? 0xFF : uint8_t(rng());
  }
  PIX* pm = pixCreate(w, h, 1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < stride; ++i)
      SET_DATA_BYTE(pixGetData(pm) + size_t(y) * pixGetWpl(pm), i, mask[size_t(y) * stride + size_t(i)]);
  PIX* pb = gray_pix(base);
  PIX* pt = gray_pix(top);
  // Leptonica writes the combination into pb itself, so pb is the expected result from here on.
  // The node reads its base from the separate, unchanged image.
  ASSERT_EQ(pixCombineMasked(pb, pt, pm), 0);
  RstHeader mh = image_header(w, h, 1, 1, RstColorType::s_gray());
  RstRead* mask_node = RstReadRawFromByteArray::create(mask.data(), mh, stride, false, false);
  Held<> node(RstSelectPlaneMask::create({mask_node, pnm_source(base), pnm_source(top)}));
  ASSERT_NE(node, nullptr);
  std::vector<Bytes> ours = pull(node.get());
  // The line count must be right before the loop below indexes into the lines.
  ASSERT_EQ(ours.size(), size_t(h));
  // Differences are counted and checked once, so a mismatch gives one failure instead of one for
  // each of the 14147 pixels.
  size_t differing = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      differing += ours[size_t(y)][size_t(x)] != GET_DATA_BYTE(pixGetData(pb) + size_t(y) * pixGetWpl(pb), x);
  EXPECT_EQ(differing, 0u);
  pixDestroy(&pm);
  pixDestroy(&pb);
  pixDestroy(&pt);
}
#endif

}  // namespace
