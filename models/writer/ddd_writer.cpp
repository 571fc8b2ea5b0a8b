// Laying out device description files: head, header fields, the record
// directory, one index per record type and the records behind it.
#include "models/writer/ddd_writer.h"

#include <array>
#include <stdexcept>

namespace ddd {
namespace {

// The directory order of the record types.
constexpr std::array<uint16_t, 19> kOrder = {3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21};

// Header fields 1-36: count stored or not, item size (0: text items).
struct FieldShape {
  // When true, HeaderArea writes a u16 item count before the items, and the field may hold none or
  // many. When false, no count is written and the field is exactly one item.
  bool stored;
  int size;
};
// Indexed by field id. Entry 0 only fills the place of field 0, the length, which HeaderArea
// computes, so ids 1 to 36 need no offset.
constexpr FieldShape kFields[37] = {
    {false, 4}, {false, 2}, {false, 4}, {true, 2},  {false, 2}, {false, 1}, {false, 4}, {false, 1},
    {false, 4}, {false, 4}, {false, 2}, {false, 4}, {false, 4}, {false, 0}, {true, 1},  {false, 4},
    {false, 2}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 1},
    {false, 2}, {false, 2}, {false, 4}, {true, 2},  {true, 0},  {false, 0}, {false, 0}, {false, 0},
    {false, 0}, {false, 0}, {false, 0}, {true, 2},  {true, 0},
};

// The cast keeps only the low byte, which is why callers may pass a shifted number without masking
// it.
void Put8(Bytes* b, uint32_t v) { b->push_back(static_cast<uint8_t>(v)); }
void Put16(Bytes* b, uint32_t v) {
  // Callers pass lengths and counts here as 32-bit numbers, so a body of 65536 bytes stops the
  // write instead of being stored with the length 0.
  if (v > 0xFFFF) throw std::runtime_error("a 16-bit number is out of range");
  Put8(b, v);
  Put8(b, v >> 8);
}
void Put32(Bytes* b, uint32_t v) {
  // The mask is needed because Put16 throws on anything above 0xFFFF.
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Low byte first, like Put16 and Put32, but without a range check: 0x1234 in two bytes is 34 12,
// and in one byte just 34.
void PutN(Bytes* b, uint64_t v, int size) {
  for (int k = 0; k < size; ++k) Put8(b, static_cast<uint32_t>(v >> (8 * k)) & 0xFF);
}
void PutBytes(Bytes* b, const Bytes& data) { b->insert(b->end(), data.begin(), data.end()); }
// An empty text encodes to no bytes, so it is stored as a zero length alone.
void PutTextField(Bytes* b, const Text& t) {
  Bytes body = EncodeText(t);
  Put16(b, static_cast<uint32_t>(body.size()));
  PutBytes(b, body);
}
// An absent value still stores its type byte and a zero length, three bytes in total.
void PutValue(Bytes* b, const Value& v) {
  Put8(b, v.type);
  Put16(b, static_cast<uint32_t>(v.data.size()));
  PutBytes(b, v.data);
}
void PutCondition(Bytes* b, const Condition& c) {
  Put16(b, c.subject);
  Put8(b, c.comparison);
  Put16(b, c.setting);
  PutValue(b, c.value);
}
// A list: u32 byte length of the rest, u16 count, the items.
void PutList(Bytes* b, uint16_t count, const Bytes& items) {
  // The length covers the count as well as the items but not itself, so an empty list takes six
  // bytes: length 2, count 0.
  Put32(b, static_cast<uint32_t>(2 + items.size()));
  Put16(b, count);
  PutBytes(b, items);
}
void PutKeys(Bytes* b, const std::vector<uint16_t>& keys) {
  Bytes items;
  for (uint16_t k : keys) Put16(&items, k);
  PutList(b, static_cast<uint16_t>(keys.size()), items);
}
// Each join byte directly follows its own condition. Conditions vary in size with their values, so
// the list can only be walked from its start.
void PutChained(Bytes* b, const std::vector<Chained>& list) {
  Bytes items;
  for (const Chained& c : list) {
    PutCondition(&items, c.condition);
    Put8(&items, c.join);
  }
  PutList(b, static_cast<uint16_t>(list.size()), items);
}
void PutConditions(Bytes* b, const std::vector<Condition>& list) {
  Bytes items;
  for (const Condition& c : list) PutCondition(&items, c);
  PutList(b, static_cast<uint16_t>(list.size()), items);
}
void PutFixedText(Bytes* b, const std::string& s, size_t size) {
  // A text as long as the field is refused too, so at least one zero byte ends it: a 64-byte field
  // takes at most 63 characters.
  if (s.size() >= size) throw std::runtime_error("a head text is too long: " + s);
  Bytes field(size, 0);
  std::copy(s.begin(), s.end(), field.begin());
  PutBytes(b, field);
}

}  // namespace

// The id alone decides the form. A nonzero id gives a six-byte reference and ignores the narrow
// text: module 1, id 300 becomes 00 01 00 2C 01 00. With id 0 the narrow text is used, and if that
// is empty too the result has no bytes.
Bytes EncodeText(const Text& text) {
  Bytes out;
  if (text.id != 0) {
    if (text.module == 0) throw std::runtime_error("a text reference needs a module number");
    out = {0,
           static_cast<uint8_t>(text.module),
           static_cast<uint8_t>(text.module >> 8),
           static_cast<uint8_t>(text.id),
           static_cast<uint8_t>(text.id >> 8),
           0};
    return out;
  }
  if (text.narrow.empty()) return out;
  // Each byte is stored as its complement, so "A" (0x41) becomes BE and the whole text BE FF.
  for (char c : text.narrow) out.push_back(static_cast<uint8_t>(~static_cast<uint8_t>(c)));
  out.push_back(0xFF);  // the inverted terminator
  return out;
}

// The conversion to unsigned keeps the bit pattern and makes the shifts well defined: -2 is stored
// as FE FF FF FF. U32 passes its own type number to share this layout.
Value Value::I32(int32_t v, uint8_t type) {
  uint32_t u = static_cast<uint32_t>(v);
  return Value{type,
               {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                static_cast<uint8_t>(u >> 24)}};
}

void ModelWriter::SetField(int id, std::vector<uint32_t> numbers) {
  // The bounds are tested first, since the id then indexes kFields. The number of items is not
  // checked here; HeaderArea throws if a field without a stored count has more than one.
  if (id < 1 || id > 36 || kFields[id].size == 0) throw std::runtime_error("not a numeric header field");
  std::vector<FieldItem> items;
  for (uint32_t n : numbers) items.push_back(FieldItem{n, {}});
  // Setting a field again replaces its earlier items.
  fields_[id] = std::move(items);
}

void ModelWriter::SetTextField(int id, std::vector<Text> texts) {
  if (id < 1 || id > 36 || kFields[id].size != 0) throw std::runtime_error("not a text header field");
  std::vector<FieldItem> items;
  for (Text& t : texts) items.push_back(FieldItem{0, std::move(t)});
  fields_[id] = std::move(items);
}

// Scans the records added so far, whichever file they are placed in. The Add methods that number
// their own records call it before appending, so the new key is the count plus one.
uint16_t ModelWriter::Count(uint16_t type) const {
  uint16_t n = 0;
  for (const Record& r : records_)
    if (r.type == type) ++n;
  return n;
}

// Positions follow the order of adding and count the records of both files together, as the
// primary's index does. Keys made by AddConstraint fit by themselves as long as no raw record of
// the same type carries a key that is out of step.
std::string ModelWriter::ConstraintKeyFault() const {
  for (uint16_t type : {7, 8}) {
    uint16_t position = 0;
    for (const Record& r : records_) {
      if (r.type != type) continue;
      ++position;
      if (r.key != position)
        return "constraint of type " + std::to_string(type) + " at position " + std::to_string(position) +
               " has the key " + std::to_string(r.key);
    }
  }
  return {};
}

// The order of the calls is kept in records_ and becomes the order within the type's index and
// among the bodies, so it decides the positions.
uint16_t ModelWriter::Add(uint16_t type, uint16_t key, Bytes body, Place place) {
  records_.push_back(Record{type, key, place, std::move(body)});
  return key;
}

// The body must leave out the length and key, which Build puts in front. The key is taken as
// given, and the record counts towards the positions of later records of its type.
void ModelWriter::AddRawRecord(uint16_t type, uint16_t key, const Bytes& body, Place place) {
  Add(type, key, body, place);
}

uint16_t ModelWriter::AddPointPair(const Pair& p, Place place) {
  Bytes b;
  // The order is a.x, a.y, b.x, b.y. The cast keeps the bits of negative coordinates, so -1 passes
  // the range check as 0xFFFF.
  for (int16_t v : {p.a.x, p.a.y, p.b.x, p.b.y}) Put16(&b, static_cast<uint16_t>(v));
  // Numbering starts at 1, which leaves 0 free to mean "no pair" in AddPaper.
  return Add(17, static_cast<uint16_t>(Count(17) + 1), b, place);
}

// The returned key is what a feature lists among its options, so options have to be added before
// the AddFeature call that names them. The constraint keys come from earlier AddConstraint calls
// in the same way.
uint16_t ModelWriter::AddOption(uint16_t type, const Text& name, uint16_t targetType, uint16_t targetKey,
                                const Value& value, uint16_t auxiliary, std::vector<uint16_t> constraintsA,
                                std::vector<uint16_t> constraintsB, uint16_t blob, Place place) {
  Bytes b;
  PutTextField(&b, name);
  Put16(&b, targetType);
  Put16(&b, targetKey);
  Put16(&b, auxiliary);
  PutKeys(&b, constraintsA);
  PutKeys(&b, constraintsB);
  PutValue(&b, value);
  Put16(&b, blob);
  return Add(type, static_cast<uint16_t>(Count(type) + 1), b, place);
}

void ModelWriter::AddFeature(uint16_t type, uint16_t key, const Text& name, uint8_t displayKind, uint16_t defaultOption,
                             std::vector<uint16_t> options, uint16_t auxiliary, std::vector<uint16_t> constraintsA,
                             std::vector<uint16_t> constraintsB, uint16_t blob, Place place) {
  Bytes b;
  PutTextField(&b, name);
  Put8(&b, displayKind);
  Put16(&b, defaultOption);
  Put16(&b, auxiliary);
  // Here the option list comes before the two constraint lists. The order of the Put calls is the
  // record's layout, so it cannot be changed freely.
  PutKeys(&b, options);
  PutKeys(&b, constraintsA);
  PutKeys(&b, constraintsB);
  Put16(&b, blob);
  Add(type, key, b, place);
}

// Options refer to the constraint by the returned key, so it must be added before them.
uint16_t ModelWriter::AddConstraint(uint16_t type, const Condition& condition, uint16_t rule, const Text& message,
                                    std::vector<Chained> chained, std::vector<Condition> conditions, Place place) {
  Bytes b;
  PutCondition(&b, condition);
  Put16(&b, rule);
  PutTextField(&b, message);
  PutChained(&b, chained);
  PutConditions(&b, conditions);
  return Add(type, static_cast<uint16_t>(Count(type) + 1), b, place);
}

void ModelWriter::AddPaper(uint16_t key, const Text& name, uint8_t paperByte, const Pair& pair1, const Pair& pair2,
                           const Pair& pair3, uint16_t paperCode, uint16_t secondCode, uint8_t sizeKind,
                           std::optional<Pair> pair4, Place place) {
  // The pairs are added as 1, 3, 2, 4, and the record stores their keys in that order. In an empty
  // model pair1 gets key 1, pair3 key 2, pair2 key 3 and pair4 key 4. They go to the same file as
  // the paper itself.
  uint16_t a = AddPointPair(pair1, place);
  uint16_t bKey = AddPointPair(pair3, place);
  uint16_t c = AddPointPair(pair2, place);
  uint16_t d = pair4 ? AddPointPair(*pair4, place) : 0;
  Bytes b;
  PutTextField(&b, name);
  Put8(&b, paperByte);
  Put16(&b, a);
  Put16(&b, bKey);
  Put16(&b, c);
  Put16(&b, paperCode);
  Put16(&b, secondCode);
  Put8(&b, sizeKind);
  Put16(&b, d);
  Add(10, key, b, place);
}

void ModelWriter::AddRange(uint16_t type, uint16_t key, const Text& name, const Pair& points, uint16_t word,
                           std::vector<uint16_t> settings, std::vector<uint16_t> second, uint8_t byte) {
  // The pair is added even when its points are zero, so a range record refers to a real pair.
  uint16_t pair = AddPointPair(points);
  Bytes b;
  PutTextField(&b, name);
  Put16(&b, pair);
  Put16(&b, word);
  PutKeys(&b, settings);
  PutKeys(&b, second);
  Put8(&b, byte);
  Add(type, key, b, Place::kPrimary);
}

void ModelWriter::AddDeviceFont(uint16_t key, const Text& face, const Text& second, std::vector<Text> aliases,
                                std::vector<Text> secondTexts, const Bytes& fontData, uint16_t word) {
  Bytes b;
  PutTextField(&b, face);
  PutTextField(&b, second);
  // Each of the two lists is stored as its count, then the lengths of its texts, then the bodies.
  // The texts are therefore encoded into `bodies` first, as their lengths must be known before the
  // first body is written.
  for (const auto* list : {&aliases, &secondTexts}) {
    Put16(&b, static_cast<uint32_t>(list->size()));
    std::vector<Bytes> bodies;
    for (const Text& t : *list) bodies.push_back(EncodeText(t));
    for (const Bytes& body : bodies) Put16(&b, static_cast<uint32_t>(body.size()));
    for (const Bytes& body : bodies) PutBytes(&b, body);
  }
  Put16(&b, 0);  // no skipped block
  // The font data has a 32-bit length, so it may be larger than 65535 bytes, unlike the data of
  // AddBlob and AddConditionalData.
  Put32(&b, static_cast<uint32_t>(fontData.size()));
  PutBytes(&b, fontData);
  Put16(&b, word);
  Add(11, key, b, Place::kPrimary);
}

void ModelWriter::AddBitmap(uint16_t key, uint8_t format, uint16_t width, uint16_t height, const Bytes& bitmapFile) {
  Bytes b;
  Put8(&b, format);
  Put16(&b, width);
  Put16(&b, height);
  Put16(&b, 0);
  Put32(&b, static_cast<uint32_t>(bitmapFile.size()));
  PutBytes(&b, bitmapFile);
  Add(12, key, b, Place::kPrimary);
}

void ModelWriter::AddPicture(uint16_t key, std::vector<Chained> chained, uint16_t x, uint16_t y, uint16_t bitmap) {
  Bytes b;
  PutChained(&b, chained);
  Put16(&b, x);
  Put16(&b, y);
  Put16(&b, bitmap);
  Add(9, key, b, Place::kPrimary);
}

void ModelWriter::AddConditionalTexts(uint16_t key, uint16_t word, std::vector<Chained> chained, const Text& a,
                                      const Text& t2) {
  Bytes b;
  Put16(&b, word);
  PutChained(&b, chained);
  PutTextField(&b, a);
  PutTextField(&b, t2);
  Add(15, key, b, Place::kPrimary);
}

void ModelWriter::AddConditionalData(uint16_t key, std::vector<Chained> chained, uint8_t a, uint8_t b2,
                                     const Bytes& data) {
  Bytes b;
  PutChained(&b, chained);
  Put8(&b, a);
  Put8(&b, b2);
  Put16(&b, static_cast<uint32_t>(data.size()));
  PutBytes(&b, data);
  Add(16, key, b, Place::kPrimary);
}

// The 16-bit length limits the data to 65535 bytes; more makes Put16 throw. A 32 by 32 icon from
// MakeIconDib needs 40 + 3072 + 128 = 3240.
void ModelWriter::AddBlob(uint16_t key, const Bytes& data) {
  Bytes b;
  Put16(&b, static_cast<uint32_t>(data.size()));
  PutBytes(&b, data);
  Add(18, key, b, Place::kPrimary);
}

void ModelWriter::AddNamedByte(uint16_t key, const Text& name, uint8_t byte, Place place) {
  Bytes b;
  PutTextField(&b, name);
  Put8(&b, byte);
  Add(19, key, b, place);
}

void ModelWriter::AddValueTable(uint16_t key, uint16_t word, uint8_t valueType, uint16_t itemSize,
                                const std::vector<int64_t>& items) {
  Bytes b;
  Put16(&b, word);
  Put8(&b, valueType);
  Put16(&b, itemSize);
  // The length covers the count and the items: three items of two bytes give 2 + 3 * 2 = 8.
  Put32(&b, static_cast<uint32_t>(2 + items.size() * itemSize));
  Put16(&b, static_cast<uint32_t>(items.size()));
  // Negative items keep their low bytes in two's complement, so -1 with an item size of 2 is FF
  // FF.
  for (int64_t v : items) PutN(&b, static_cast<uint64_t>(v), itemSize);
  Add(20, key, b, Place::kPrimary);
}

void ModelWriter::AddValueList(uint16_t key, const Text& name, std::vector<std::pair<uint16_t, Value>> entries) {
  Bytes b;
  PutTextField(&b, name);
  Put32(&b, 0);
  Put16(&b, static_cast<uint32_t>(entries.size()));
  for (const auto& [id, value] : entries) {
    Put16(&b, id);
    PutValue(&b, value);
  }
  Add(21, key, b, Place::kPrimary);
}

// The head has a fixed size of 64 + 24 + 4 + 4 + 64 + 64 = 224 bytes, so the header area begins at
// 224 in both files.
Bytes ModelWriter::Head(bool primary) const {
  Bytes b;
  PutFixedText(&b, title, 64);
  PutFixedText(&b, version, 24);
  Put32(&b, 0);
  // The highest byte goes first, against the order used elsewhere: 0x300 becomes 00 00 03 00.
  for (int k = 3; k >= 0; --k) Put8(&b, (level >> (8 * k)) & 0xFF);
  PutFixedText(&b, modelName, 64);
  // Only the primary names its partner; in the secondary this field is all zeros.
  PutFixedText(&b, primary ? secondaryName : std::string(), 64);
  return b;
}

// The fields carry no ids and are known by their order alone, so each of the 36 must be written
// even if it was never set. They are collected apart from the result because their total length
// goes in front.
Bytes ModelWriter::HeaderArea() const {
  Bytes fields;
  for (int id = 1; id <= 36; ++id) {
    const FieldShape& shape = kFields[id];
    auto it = fields_.find(id);
    std::vector<FieldItem> items = it != fields_.end() ? it->second : std::vector<FieldItem>{};
    if (!shape.stored) {
      if (items.size() > 1) throw std::runtime_error("header field " + std::to_string(id) + " holds one item");
      // The default item serves both kinds of field: the number 0 in the item's size, or an empty
      // text with the length 0.
      if (items.empty()) items.push_back(FieldItem{});
    } else {
      Put16(&fields, static_cast<uint32_t>(items.size()));
    }
    for (const FieldItem& item : items) {
      if (shape.size == 0) PutTextField(&fields, item.text);
      else PutN(&fields, item.number, shape.size);
    }
  }
  Bytes b;
  // The length leaves out its own four bytes.
  Put32(&b, static_cast<uint32_t>(fields.size()));
  PutBytes(&b, fields);
  return b;
}

namespace {

struct Laid {
  Bytes bytes;
  std::vector<uint32_t> offsets;  // per record, in the file it is placed in
};

}  // namespace

// Both files are laid out completely before either output is assigned, so an exception leaves the
// caller's buffers as they were. The records are not changed, so it can be called again after more
// are added.
void ModelWriter::Build(Bytes* primary, Bytes* secondary) const {
  bool hasSecondary = false;
  for (const Record& r : records_)
    if (r.place == Place::kSecondary) hasSecondary = true;
  if (hasSecondary && secondaryName.empty())
    throw std::runtime_error("records are placed in an unnamed secondary file");

  // Each file: head, header area, directory, then per type its index and
  // the records it holds. The primary's index also lists the records of
  // the secondary (file byte 1) at their offsets there.
  std::vector<uint32_t> offsets(records_.size(), 0);
  // Appends to one growing buffer, first reserving zeros for the offsets not yet known and then
  // filling them in place. It also records in `offsets` where the bodies went, which is how the
  // second call learns the positions from the first.
  auto lay = [&](bool isPrimary) {
    Bytes b = Head(isPrimary);
    PutBytes(&b, HeaderArea());
    // The directory is six bytes and then seven for each type, 6 + 19 * 7 = 139. Only the offsets
    // in the last four bytes of each entry are filled in later.
    size_t directory = b.size();
    Put32(&b, 0);
    Put16(&b, 0);
    for (size_t i = 0; i < kOrder.size(); ++i) {
      Put8(&b, 0);
      Put16(&b, 0);
      Put32(&b, 0);
    }
    for (size_t i = 0; i < kOrder.size(); ++i) {
      uint16_t type = kOrder[i];
      std::vector<size_t> listed;
      // The primary lists each record of the type; the secondary lists only those it holds itself.
      for (size_t r = 0; r < records_.size(); ++r)
        if (records_[r].type == type && (isPrimary || records_[r].place == Place::kSecondary)) listed.push_back(r);
      uint32_t indexOffset = static_cast<uint32_t>(b.size());
      // Skips the directory's first six bytes, the earlier entries and three bytes of this one.
      // Type 17, at place 4 in kOrder, has its offset at directory + 6 + 28 + 3 = directory + 37.
      size_t at = directory + 6 + 7 * i + 3;
      for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(indexOffset >> (8 * k));
      // A type without records still gets an index, with length 2 and count 0, so its directory
      // offset points at something that can be read.
      Put32(&b, static_cast<uint32_t>(2 + 7 * listed.size()));
      Put16(&b, static_cast<uint32_t>(listed.size()));
      size_t entries = b.size();
      // Room for the whole index is made before the first body is appended, as the bodies follow
      // directly behind it.
      b.resize(b.size() + 7 * listed.size());
      for (size_t n = 0; n < listed.size(); ++n) {
        const Record& r = records_[listed[n]];
        // False only for a secondary record listed in the primary: its body is not copied, and the
        // entry uses the offset noted earlier.
        bool here = isPrimary == (r.place == Place::kPrimary);
        if (here) {
          offsets[listed[n]] = static_cast<uint32_t>(b.size());
          // Unlike a list's length, this one includes its own four bytes and the key: a ten-byte
          // body gives 16.
          Put32(&b, static_cast<uint32_t>(6 + r.body.size()));
          Put16(&b, r.key);
          PutBytes(&b, r.body);
        }
        // Taken afresh for each entry and only after the body is appended, since growing the
        // vector may move its storage and leave an older pointer dangling.
        uint8_t* e = &b[entries + 7 * n];
        e[0] = r.place == Place::kPrimary ? 2 : 1;
        e[1] = static_cast<uint8_t>(r.key);
        e[2] = static_cast<uint8_t>(r.key >> 8);
        uint32_t off = offsets[listed[n]];
        for (int k = 0; k < 4; ++k) e[3 + k] = static_cast<uint8_t>(off >> (8 * k));
      }
    }
    return b;
  };
  // The secondary must be laid out first. The primary's index needs the offsets found there and
  // would otherwise store zeros for those records.
  Bytes second = hasSecondary ? lay(false) : Bytes{};
  Bytes first = lay(true);
  *primary = std::move(first);
  // A null `secondary` is allowed; `primary` must point to a buffer.
  if (secondary) *secondary = std::move(second);
}

Bytes MakeBitmapFile(uint16_t width, uint16_t height, uint32_t rgb) {
  // Rows of a bitmap are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets
  // 16.
  uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  uint32_t pixels = stride * height;
  Bytes b;
  Put8(&b, 'B');
  Put8(&b, 'M');
  // The pixels start after the 14-byte file header and the 40-byte information header.
  Put32(&b, 54 + pixels);
  Put32(&b, 0);
  Put32(&b, 54);
  Put32(&b, 40);
  Put32(&b, width);
  Put32(&b, height);
  Put16(&b, 1);
  Put16(&b, 24);
  Put32(&b, 0);
  Put32(&b, pixels);
  // The resolution across and down in pixels per metre, about 72 per inch.
  Put32(&b, 2835);
  Put32(&b, 2835);
  Put32(&b, 0);
  Put32(&b, 0);
  // Rows are stored from the bottom up, but the frame is the same at top and bottom, so y needs no
  // turning round here.
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      bool frame = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
      uint32_t c = frame ? 0x202020 : rgb;
      // Bitmaps store blue first, so a colour written as 0xRRGGBB goes out low byte first.
      Put8(&b, c & 0xFF);
      Put8(&b, (c >> 8) & 0xFF);
      Put8(&b, (c >> 16) & 0xFF);
    }
    for (uint32_t k = width * 3; k < stride; ++k) Put8(&b, 0);
  }
  return b;
}

Bytes MakeIconDib(uint16_t width, uint16_t height, uint32_t rgb) {
  // Each mask row below is a single 32-bit word, which has room for 32 columns.
  if (width > 32) width = 32;
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  // The fold takes a quarter of the height, eight rows for a height of 32.
  const uint32_t fold = height / 4;
  // Inside the sheet: two columns in from each side, one row from the top and
  // the bottom, less the folded top-right corner (rows counted from the top).
  auto inside = [&](uint32_t x, uint32_t top) {
    // Returning here for x below 2 also covers very narrow images, for which `width - 2` in the
    // next line would wrap round.
    if (x < 2 || x + 2 >= width || top < 1 || top + 1 >= height) return false;
    // Cuts the corner along a diagonal that moves one column a row. At 32 by 32 the fold is 8: row
    // 1 keeps x below 23, row 2 below 24, and from row 8 on the limit is 30, the normal right
    // side.
    return x + fold < width - 2 + top;
  };
  // True for a pixel with at least one of its four neighbours outside the sheet. It is asked only
  // about pixels inside, where x is at least 2 and top at least 1, so the subtractions cannot
  // wrap.
  auto edge = [&](uint32_t x, uint32_t top) {
    return !inside(x - 1, top) || !inside(x + 1, top) || !inside(x, top - 1) || !inside(x, top + 1);
  };
  Bytes b;
  Put32(&b, 40);
  Put32(&b, width);
  // Icon images give the colour rows and mask rows together as their height.
  Put32(&b, static_cast<uint32_t>(height) * 2);
  Put16(&b, 1);
  Put16(&b, 24);
  Put32(&b, 0);
  // Colour rows at the padded stride plus four mask bytes a row.
  Put32(&b, stride * height + 4u * height);
  Put32(&b, 0);
  Put32(&b, 0);
  Put32(&b, 0);
  Put32(&b, 0);
  for (uint32_t row = 0; row < height; ++row) {
    // Rows are stored from the bottom up while the shape counts from the top, so the row is turned
    // round; otherwise the fold would land at the bottom.
    const uint32_t top = height - 1 - row;
    for (uint32_t x = 0; x < width; ++x) {
      // Pixels outside are black, which together with a set mask bit leaves the ground unchanged.
      const uint32_t c = !inside(x, top) ? 0 : edge(x, top) ? 0x202020 : rgb;
      Put8(&b, c & 0xFF);
      Put8(&b, (c >> 8) & 0xFF);
      Put8(&b, (c >> 16) & 0xFF);
    }
    for (uint32_t k = width * 3u; k < stride; ++k) Put8(&b, 0);
  }
  // Mask bits are set where the ground shows through.
  for (uint32_t row = 0; row < height; ++row) {
    const uint32_t top = height - 1 - row;
    uint8_t word[4] = {0, 0, 0, 0};
    for (uint32_t x = 0; x < 32; ++x)
      if (x >= width || !inside(x, top)) word[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    for (uint8_t byte : word) Put8(&b, byte);
  }
  return b;
}

Bytes BuildFontMetricsBlock(const FontMetrics& m) {
  // The fixed fields end with the extended tables' offset at 83.
  Bytes b(85, 0);
  // Overwrites bytes in place, so the position must already exist in the block; it never extends
  // it.
  auto at16 = [&](size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto at32 = [&](size_t at, uint32_t v) {
    at16(at, v & 0xFFFF);
    at16(at + 2, v >> 16);
  };
  // Offsets stored in the block count from its byte 6.
  auto here = [&] { return static_cast<uint32_t>(b.size() - 6); };
  at16(10, m.aspectY);
  at16(12, m.aspectX);
  at16(14, static_cast<uint16_t>(m.ascender));
  at16(16, static_cast<uint16_t>(m.descenderLine));
  at16(18, static_cast<uint16_t>(m.lineHeight));
  b[20] = m.italic;
  b[21] = m.underline;
  b[22] = m.strikeOut;
  at16(23, m.weight);
  b[25] = m.charSet;
  b[30] = m.pitchAndFamily;
  at16(31, static_cast<uint16_t>(m.averageWidth));
  at16(33, static_cast<uint16_t>(m.maxWidth));
  b[35] = m.first;
  b[36] = m.last;
  b[37] = m.breakIndex;
  b[38] = m.defaultIndex;
  // An offset has to be taken before its data is appended. The fixed part is 85 bytes, so the face
  // is at 85 - 6 = 79.
  at32(45, here());
  b.insert(b.end(), m.face.begin(), m.face.end());
  b.push_back(0);
  // The family has no offset of its own; it is found behind the zero byte that ends the face.
  b.insert(b.end(), m.family.begin(), m.family.end());
  b.push_back(0);
  at32(59, here());
  Bytes group(52, 0);
  // A value that would not fit wholly in the 52 bytes is left out, so 50 is the last usable
  // offset.
  for (const auto& [offset, value] : m.group)
    if (offset + 2 <= 52) {
      group[offset] = static_cast<uint8_t>(value);
      group[offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    }
  PutBytes(&b, group);
  // Without widths the offset at 63 stays zero. The table carries no count, so it must hold one
  // width for each code from first to last: 224 for the default 32 to 255.
  if (!m.widths.empty()) {
    at32(63, here());
    for (uint16_t w : m.widths) Put16(&b, w);
  }
  if (!m.kerning.empty()) {
    at32(71, here());
    Put16(&b, static_cast<uint32_t>(m.kerning.size()));
    for (const auto& k : m.kerning) {
      Put8(&b, k.first);
      Put8(&b, k.second);
      Put16(&b, static_cast<uint16_t>(k.amount));
    }
  }
  at32(79, here());
  b.insert(b.end(), m.id.begin(), m.id.end());
  b.push_back(0);
  // With no extended table the offset at 83 stays zero and their head is not written.
  if (!m.ranges.empty() || !m.pairs.empty() || !m.arrays.empty()) {
    const uint32_t e = here();
    at16(83, e);
    // The head's fields at 6, 10 and 14 hold the offsets of the ranges, arrays and pairs. The
    // field of an empty table stays zero.
    Bytes head(18, 0);
    PutBytes(&b, head);
    // Must be called just before a table is appended, as it stores the current end of the block.
    // The 6 turns the head's stored offset back into a position in the buffer.
    auto setOffset = [&](uint32_t field) {
      const uint32_t v = here();
      for (int k = 0; k < 4; ++k) b[6 + e + field + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    if (!m.ranges.empty()) {
      setOffset(6);
      Put16(&b, static_cast<uint32_t>(m.ranges.size()));
      for (const auto& r : m.ranges) {
        Put16(&b, r.first);
        Put16(&b, r.last);
        Put16(&b, r.width);
      }
    }
    if (!m.arrays.empty()) {
      setOffset(10);
      Put16(&b, 0);
      Put16(&b, 0);
      Put16(&b, static_cast<uint32_t>(m.arrays.size()));
      // Kept as an index, not a pointer, because appending the widths may move the buffer. The
      // eight-byte entries are reserved together so that they stay side by side, with the width
      // arrays behind them.
      const size_t entries = b.size();
      b.resize(b.size() + 8 * m.arrays.size(), 0);
      for (size_t i = 0; i < m.arrays.size(); ++i) {
        const auto& [first, widths] = m.arrays[i];
        const uint32_t array = here();
        for (uint16_t w : widths) Put16(&b, w);
        const size_t entry = entries + 8 * i;
        // The last code is included: three widths from code 65 give 67.
        const uint32_t last = first + static_cast<uint32_t>(widths.empty() ? 0 : widths.size() - 1);
        at16(entry, first);
        at16(entry + 2, last);
        at32(entry + 4, array);
      }
    }
    if (!m.pairs.empty()) {
      setOffset(14);
      Put16(&b, static_cast<uint32_t>(m.pairs.size()));
      // Pairs are written in the order given, so the caller has to supply them sorted.
      for (const auto& [code, width] : m.pairs) {
        Put16(&b, code);
        Put16(&b, width);
      }
    }
  }
  return b;
}

}  // namespace ddd
