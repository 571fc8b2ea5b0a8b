// The table conversion node and the table transformer instances.
#include "raster/color/transform/rst_transform_color_mdlut.h"

#include "raster/color/transform/ct_mdlut.h"
#include "raster/color/transform/rst_color_attributes.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

// Converts pixels through a table of N^K nodes by one of two routes, picked in create once the
// arguments pass. The stage route packs the table's description into an MDLUTLinearArg_ for a
// creator node, which builds its stage later, at initiate and again at each reset. The transformer
// route builds a CtMDLUTLinear at once, in the node's constructor. The routes read the nodes in
// opposite axis orders, so stage_order decides on each whether reverse_axes must first make a
// reordered copy.
CT_MDLUT_INSTANCES()

namespace {

const char* const kWhere = rst_where<RstTransformColorMDLUTLinear::kReport, "create()">;

using Creator = RstReadTolvaneCreator<MDLUTLinearCreator_, MDLUTLinearArg_>;

// Halves the cell count until it is odd: 17 points give 16 cells, which come down to 1, while 7
// points give 6, which stop at 3. One point gives 0 cells and fails; the loop's first condition
// keeps 0 from being halved forever.
bool power_of_two_grid(unsigned n) {
  unsigned cells = n - 1;
  while (cells > 0 && cells % 2 == 0) cells /= 2;
  return cells == 1;
}

template <class T, int K>
ColorTransformer* make_table(unsigned outputs, unsigned grid_points, const void* table) {
  using V = typename T::value_type;
  return rst_new<CtMDLUTLinear<T, T, K>>(int(outputs), int(grid_points), static_cast<const V*>(table));
}

template <class T>
ColorTransformer* make_table(int inputs, unsigned outputs, unsigned grid_points, const void* table) {
  if (inputs == 1) return make_table<T, 1>(outputs, grid_points, table);
  if (inputs == 3) return make_table<T, 3>(outputs, grid_points, table);
  // Four inputs is the fall-through case, so the caller must have ruled out other counts, as
  // create_color_transformer does.
  return make_table<T, 4>(outputs, grid_points, table);
}

}  // namespace

ColorTransformer* RstTransformColorMDLUTLinear::create_color_transformer(const ColorOutputAttributes& attributes,
                                                                         unsigned outputs, unsigned grid_points,
                                                                         const void* table) {
  const int k = attributes.channels(), bits = attributes.bits();
  if (attributes.sample_kind() != RstSampleKind::unsigned_int || (bits != 8 && bits != 16) ||
      (k != 1 && k != 3 && k != 4)) {
    rst_report(RstCode::unsupported_option, kWhere);
    return nullptr;
  }
  ColorTransformer* made = bits == 8 ? make_table<UIntNBit<8>>(k, outputs, grid_points, table)
                                     : make_table<UIntNBit<16>>(k, outputs, grid_points, table);
  if (!made) rst_report(RstCode::no_memory, kWhere);
  return made;
}

uint8_t* RstTransformColorMDLUTLinear::reverse_axes(const void* table, int bits, int inputs, unsigned outputs,
                                                    unsigned grid_points) {
  if (inputs != 3 && inputs != 4) return nullptr;
  const uint64_t n = grid_points;
  uint64_t nodes = 1;
  for (int i = 0; i < inputs; ++i) nodes *= n;
  // At 8 and 16 bits a node fills whole bytes and can be moved with memcpy. Three 16-bit outputs
  // take 6 bytes, and a 17-point table of 3 inputs has 4913 nodes, so 29478 bytes in all.
  const uint64_t node_bytes = (uint64_t(bits) * outputs + 7) / 8;
  const uint64_t bytes = (uint64_t(bits) * nodes * outputs + 7) / 8;
  auto* copy = static_cast<uint8_t*>(rst_malloc(size_t(bytes ? bytes : 1)));
  if (!copy) return nullptr;
  const auto* from = static_cast<const uint8_t*>(table);
  // Node (i0, ..., iK-1) of the given table, last index fastest, goes to
  // i0 + N i1 + ... of the copy: the same step serves both directions.
  uint64_t index[4] = {0, 0, 0, 0};
  // With 3 inputs of 17 points, node 1 is (0, 0, 1) and goes to 289, while node 289 is (1, 0, 0)
  // and goes to 1.
  for (uint64_t node = 0; node < nodes; ++node) {
    uint64_t to = 0;
    for (int c = inputs - 1; c >= 0; --c) to = to * n + index[c];
    std::memcpy(copy + to * node_bytes, from + node * node_bytes, size_t(node_bytes));
    // Counts index up like an odometer, last axis first: a digit that reaches n returns to 0 and
    // carries into the axis before it.
    for (int c = inputs - 1; c >= 0; --c) {
      if (++index[c] < n) break;
      index[c] = 0;
    }
  }
  return copy;
}

namespace {

ColorTransformer* transformer_of(RstRead* source, unsigned outputs, unsigned grid_points, const void* table) {
  RstColorAttributes attributes(source);
  return RstTransformColorMDLUTLinear::create_color_transformer(attributes, outputs, grid_points, table);
}

}  // namespace

RstTransformColorMDLUTLinear::RstTransformColorMDLUTLinear(RstRead* source, unsigned outputs, unsigned grid_points,
                                                           const void* table, RstColorType* color_type)
    : RstTransformColor(source, transformer_of(source, outputs, grid_points, table), color_type) {}

RstRead* RstTransformColorMDLUTLinear::create(RstRoot* root, unsigned outputs, unsigned grid_points, const void* table,
                                              RstColorType* color_type, uint8_t stage_order) {
  auto* source = dynamic_cast<RstRead*>(root);
  RstCreateGuard guard(root);
  if (!source || outputs == 0 || grid_points < 2 || !table) {
    rst_report(RstCode::bad_argument, kWhere);
    return nullptr;
  }
  RstHeader h(source);
  if (h.bits_per_sample < 2 || h.sample_kind != RstSampleKind::unsigned_int) {
    rst_report(RstCode::unsupported_form, kWhere);
    return nullptr;
  }
  // Only 8 and 16 bits have kernels and transformers.
  if (h.bits_per_sample != 8 && h.bits_per_sample != 16) {
    rst_report(RstCode::unsupported_option, kWhere);
    return nullptr;
  }
  const int k = h.samples_per_pixel;
  if (power_of_two_grid(grid_points) && k >= 2) {
    RstHeaderTolvane stage_header(h);
    if (color_type) stage_header.set_color_type(color_type);
    // The node's header comes back through the stage's description: the
    // colour code must name a type of M channels, and N, M travel in bytes.
    RstColorType* announced = stage_header.color_type;
    // The limits follow from the uint8_t fields filled below: 257 points passes the power-of-two
    // test but would be stored as 1, so 129 is the largest grid this route takes.
    if (outputs > 255 || grid_points > 255 || k > 255 || stage_header.color_code() == TolvaneColorCode::none ||
        !announced || unsigned(announced->channels()) != outputs) {
      rst_report(RstCode::bad_argument, kWhere);
      return nullptr;
    }
    MDLUTLinearArg_ arg;
    arg.param.bits = uint8_t(h.bits_per_sample);
    arg.param.inputs = uint8_t(k);
    arg.param.outputs = uint8_t(outputs);
    arg.param.grid_points = uint8_t(grid_points);
    // With stage_order true this stays the caller's own pointer, read again whenever the node
    // makes a stage, so the table must outlive the node.
    arg.param.table = table;
    if (!stage_order) {
      arg.owned_table.attach(reverse_axes(table, h.bits_per_sample, k, outputs, grid_points));
      if (!arg.owned_table) {
        rst_report(RstCode::no_memory, kWhere);
        return nullptr;
      }
      arg.param.table = arg.owned_table.get();
    }
    arg.color_code = stage_header.color_code();
    return rst_create_end_node_or_drop(rst_new<Creator>(source, MDLUTLinearCreator_{}, std::move(arg)), guard);
  }
  // Released when create returns, so the transformer, built inside this call, must not keep a
  // pointer into it.
  RstOwner<uint8_t> copy;
  // A single input has one axis, so both orders are the same and the table is passed on as it is.
  if (k >= 2 && stage_order) {
    copy.attach(reverse_axes(table, h.bits_per_sample, k, outputs, grid_points));
    if (!copy) {
      rst_report(RstCode::no_memory, kWhere);
      return nullptr;
    }
    table = copy.get();
  }
  return rst_create_end_node_or_drop(
      rst_new<RstTransformColorMDLUTLinear>(source, outputs, grid_points, table, color_type), guard);
}
