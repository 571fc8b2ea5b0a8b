// Reading a host document: lines split into words, quoted strings and
// colours; each statement checked for its arguments and bounds, images read
// at once. The first fault ends the reading with its line and column.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

#include "host/document.h"

#include "host/devmode_edit.h"
#include "host/pnm_image.h"
#include "host/text_utf.h"
#include "settings/access/setting_names.h"

namespace pkhost {

namespace {

// Turns the text of a document into checked Statement records, one line at a time. ReadStatements
// takes a line, Tokenize cuts it into tokens with their columns, and a LineParser made for that
// line walks the tokens with one cursor and fills the statement, which then goes to the caller's
// callback. The current unit, the document name and the image map belong to the callers and are
// passed by reference, so they carry over from line to line. A failed check leaves a Fault with a
// column, and ReadStatements adds the document's name and line number to it.
constexpr double kMaxCoordinate = 100000;
// Counted per statement: an x y pair is one point, and a bezier counts three.
constexpr size_t kMaxPoints = 10000;
// In UTF-8 bytes after backslashes are resolved, not in characters.
constexpr size_t kMaxText = 4096;
// Bounds the bytes decoded from one "in" word, which may therefore have up to 131072 hex digits,
// and also the size given after "out".
constexpr size_t kMaxEscapeBytes = 65536;
constexpr size_t kMaxStatements = 100000;
constexpr size_t kMaxDocumentNumbers = 1000000;  // coordinates of all statements together

// Quotes and backslash escapes are already removed from the text. The quoted flag keeps "12" apart
// from 12: a quoted token is never taken as a keyword, number or colour. The column counts bytes
// from 1 and is that of the opening quote for a string.
struct Token {
  std::string text;
  int col = 0;
  bool quoted = false;
};

struct Fault {
  int col;
  std::string message;
};

// Splits a line; false with a fault for an unterminated string.
bool Tokenize(const std::string& line, std::vector<Token>* out, Fault* fault) {
  size_t i = 0;
  while (i < line.size()) {
    // The character functions need a value in unsigned char range; bytes of UTF-8 text can be
    // negative as plain char.
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (std::isspace(c)) {
      ++i;
      continue;
    }
    int col = static_cast<int>(i) + 1;
    if (c == '"') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // A backslash takes the next byte as it stands, so \" gives a quote and \n gives the
        // letter n. A backslash that ends the line has nothing to escape and is kept, and the
        // string then counts as unterminated.
        if (line[i] == '\\' && i + 1 < line.size()) {
          s += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          s += line[i++];
        }
      }
      if (!closed) {
        *fault = {col, "unterminated string"};
        return false;
      }
      // An empty string still makes a token. No space is needed after the closing quote: "a"b
      // gives two tokens.
      out->push_back(Token{s, col, true});
      continue;
    }
    // A bare word ends only at white space, so a quote inside it is part of the word.
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    std::string word = line.substr(i, j - i);
    // Both colours and comments begin with '#'. Exactly six hex digits make a colour, so #FF8000
    // is a token while #FF80 or "# note" ends the line. A comment must not start with a word such
    // as #facade, which counts as a colour.
    bool colour = word.size() == 7 && word[0] == '#';
    for (size_t k = 1; colour && k < 7; ++k) colour = std::isxdigit(static_cast<unsigned char>(word[k]));
    if (word[0] == '#' && !colour) break;  // a comment to the end of the line
    out->push_back(Token{word, col, false});
    i = j;
  }
  return true;
}

// Images above this size are not held from the reading of the document to
// their page.
constexpr size_t kHeldImageBytes = size_t(16) << 20;

// Serves one line and keeps references to the tokens, base folder and image map, which must
// outlive it. Helpers that fail do not move the cursor past the offending token, because Fail
// takes its column from the cursor. A caller that rejects a word already taken by Word therefore
// steps back first or uses a column saved earlier.
class LineParser {
 public:
  // Images already read, by path: a file drawn on many pages is held once;
  // a large one (null here) is read again where it is drawn.
  using Images = DocumentImages;
  LineParser(const std::vector<Token>& t, const std::string& baseDir, Images& images)
      : t_(t), baseDir_(baseDir), images_(images) {}

  bool Parse(Statement& st, Unit& unit, std::u16string& docName, Fault* fault);

 private:
  bool More() const { return pos_ < t_.size(); }
  // Once the tokens run out, this is the column just after the last one: in "rect 1 2" the last
  // token is at column 8, so a missing number is reported at 9.
  int Col() const { return More() ? t_[pos_].col : (t_.empty() ? 1 : t_.back().col + int(t_.back().text.size())); }
  bool Fail(const std::string& m) {
    fault_ = {Col(), m};
    return false;
  }
  // Records no fault and leaves the output untouched on failure, so the caller must supply the
  // message.
  bool Word(std::string* w) {
    if (!More() || t_[pos_].quoted) return false;
    *w = t_[pos_++].text;
    return true;
  }
  bool Peek(const char* w) const { return More() && !t_[pos_].quoted && t_[pos_].text == w; }
  bool Number(double* v) {
    if (!More() || t_[pos_].quoted) return Fail("number expected");
    const std::string& s = t_[pos_].text;
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // strtod also takes "inf", "nan" and hexadecimal; the finite test and the look at the second
    // character refuse those, and the end test refuses a number with a tail, such as 12mm.
    if (s.empty() || *end || !std::isfinite(d) || std::fabs(d) > kMaxCoordinate ||
        (s.size() > 1 && (s[1] == 'x' || s[1] == 'X')))
      return Fail("bad number \"" + s + "\" (at most " + std::to_string(int(kMaxCoordinate)) + ")");
    ++pos_;
    *v = d;
    return true;
  }
  // Appends, and keeps the values read before a failure; ParsePen relies on this to tell its two
  // failures apart.
  bool Numbers(size_t n, std::vector<double>* out) {
    for (size_t i = 0; i < n; ++i) {
      double v;
      if (!Number(&v)) return false;
      out->push_back(v);
    }
    return true;
  }
  // Decimal unless it starts with 0x, so 010 is 10. The minus sign is refused by hand because
  // strtoull would accept it and wrap the value, and errno is cleared first because it is the only
  // sign of overflow.
  bool Integer(unsigned long long limit, unsigned long long* v) {
    if (!More() || t_[pos_].quoted) return Fail("integer expected");
    const std::string& s = t_[pos_].text;
    char* end = nullptr;
    errno = 0;
    const bool hex = s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    unsigned long long n = std::strtoull(s.c_str(), &end, hex ? 16 : 10);
    if (s.empty() || s[0] == '-' || *end || errno || n > limit) return Fail("bad integer \"" + s + "\"");
    ++pos_;
    *v = n;
    return true;
  }
  // The digits need no check here: Tokenize lets an unquoted word starting with '#' through only
  // when six hex digits follow. The value is 0xRRGGBB.
  bool Colour(ULONG* c) {
    if (!More() || t_[pos_].quoted || t_[pos_].text.size() != 7 || t_[pos_].text[0] != '#')
      return Fail("colour #RRGGBB expected");
    *c = static_cast<ULONG>(std::strtoul(t_[pos_++].text.c_str() + 1, nullptr, 16));
    return true;
  }
  bool String(std::u16string* s) {
    if (!More() || !t_[pos_].quoted) return Fail("quoted string expected");
    if (t_[pos_].text.size() > kMaxText) return Fail("string too long");
    if (!Utf8ToUtf16(t_[pos_].text, s)) return Fail("string is not UTF-8");
    ++pos_;
    return true;
  }
  bool End() { return More() ? Fail("unexpected \"" + t_[pos_].text + "\"") : true; }
  // The word is optional and the mode keeps its default of 1 without it. It cannot fail, so it can
  // stand in front of && in a chain.
  bool FillMode(ULONG* mode) {
    if (Peek("alternate")) {
      ++pos_;
      *mode = 1;
    } else if (Peek("winding")) {
      ++pos_;
      *mode = 2;
    }
    return true;
  }
  // Takes the rest of the line, so no End call has to follow. The list is flat, hence the halving;
  // an odd count of numbers fails when the missing y is read.
  bool Points(std::vector<double>* out, size_t minPoints) {
    while (More()) {
      double x, y;
      if (!Number(&x) || !Number(&y)) return false;
      out->push_back(x);
      out->push_back(y);
      if (out->size() / 2 > kMaxPoints) return Fail("too many points");
    }
    if (out->size() / 2 < minPoints) return Fail("at least " + std::to_string(minPoints) + " points expected");
    return true;
  }
  bool ParseUnit(Unit& unit);
  bool ParsePen(Statement& st);
  bool ParseBrush(Statement& st);
  bool ParseFont(Statement& st);
  bool ParseImage(Statement& st);
  bool ParsePath(Statement& st);
  bool ParseEscape(Statement& st);
  bool ParseResetDc(Statement& st);

 public:
  Fault fault_{1, ""};

 private:
  const std::vector<Token>& t_;
  const std::string& baseDir_;
  Images& images_;
  size_t pos_ = 0;
};

// Changes the caller's unit, which holds for the following lines. The column is saved first
// because Word moves the cursor even when the unit turns out to be unknown.
bool LineParser::ParseUnit(Unit& unit) {
  std::string u;
  int col = Col();
  if (!Word(&u) || (u != "pt" && u != "mm" && u != "dot")) {
    fault_ = {col, "unit pt, mm or dot expected"};
    return false;
  }
  unit = u == "pt" ? Unit::Point : u == "mm" ? Unit::Millimetre : Unit::Dot;
  return End();
}

// A null pen takes no width or colour and leaves `nums` empty, so `nums[0]` may be read only for
// the other styles.
bool LineParser::ParsePen(Statement& st) {
  if (Peek("null")) {
    ++pos_;
    st.pen.style = PenDesc::Null;
    return End();
  }
  // With `nums` empty the number itself was bad and its fault is already recorded; calling Fail
  // again would overwrite that message.
  if (!Numbers(1, &st.nums) || st.nums[0] < 0) return st.nums.empty() ? false : Fail("negative width");
  if (!Colour(&st.pen.color)) return false;
  if (More()) {
    std::string s;
    if (!Word(&s)) return Fail("pen style expected (solid, dash, dot, dashdot)");
    static const std::map<std::string, PenDesc::Style> styles = {
        {"solid", PenDesc::Solid}, {"dash", PenDesc::Dash}, {"dot", PenDesc::Dot}, {"dashdot", PenDesc::DashDot}};
    if (!styles.count(s)) {
      // Back to the style word, so that the fault shows its column.
      --pos_;
      return Fail("pen style expected (solid, dash, dot, dashdot)");
    }
    st.pen.style = styles.at(s);
  }
  return End();
}

bool LineParser::ParseBrush(Statement& st) {
  std::string kind;
  if (!Word(&kind)) return Fail("brush kind expected (solid, hatch, pattern, null)");
  BrushDesc& b = st.brush;
  if (kind == "null") {
    b.kind = BrushDesc::Null;
    return End();
  }
  if (kind == "solid") {
    b.kind = BrushDesc::Solid;
    return Colour(&b.color) && End();
  }
  if (kind == "hatch") {
    static const std::map<std::string, ULONG> styles = {{"horizontal", 0}, {"vertical", 1}, {"fdiagonal", 2},
                                                        {"bdiagonal", 3},  {"cross", 4},    {"diagcross", 5}};
    std::string style;
    if (!Word(&style) || !styles.count(style)) {
      // An empty style means that Word took nothing, so there is nothing to step back over.
      if (!style.empty()) --pos_;
      return Fail("hatch style expected");
    }
    b.kind = BrushDesc::Hatch;
    b.hatch = styles.at(style);
    if (!Colour(&b.color)) return false;
    // The second colour is optional for hatches and patterns; without it the brush description
    // keeps its initial background.
    if (More() && !Colour(&b.background)) return false;
    return End();
  }
  if (kind == "pattern") {
    std::string hex;
    if (!Word(&hex) || hex.size() != 16) return Fail("pattern of 16 hex digits expected");
    // Two digits make one byte, in the order written: 8040201008040201 gives 0x80, 0x40 and so on
    // down to 0x01.
    for (int i = 0; i < 8; ++i) {
      char* end = nullptr;
      std::string byte = hex.substr(size_t(i) * 2, 2);
      b.pattern[size_t(i)] = static_cast<uint8_t>(std::strtoul(byte.c_str(), &end, 16));
      if (*end) return Fail("pattern of 16 hex digits expected");
    }
    b.kind = BrushDesc::Pattern;
    if (!Colour(&b.color)) return false;
    if (More() && !Colour(&b.background)) return false;
    return End();
  }
  return Fail("unknown brush kind \"" + kind + "\"");
}

// Face and size come first, then options in any order. The option loop ends only when no token is
// left, so End is not needed.
bool LineParser::ParseFont(Statement& st) {
  std::string face;
  if (!Word(&face) || (face != "sans" && face != "serif" && face != "mono"))
    return Fail("font face sans, serif or mono expected");
  st.font.family = face == "sans"    ? pkgdi::FontFamily::Sans
                   : face == "serif" ? pkgdi::FontFamily::Serif
                                     : pkgdi::FontFamily::SansMono;
  if (!Numbers(1, &st.nums)) return false;
  if (st.nums[0] <= 0) return Fail("font size must be positive");
  while (More()) {
    std::string w;
    if (!Word(&w)) return Fail("font option expected");
    if (w == "bold") st.font.bold = true;
    else if (w == "italic") st.font.italic = true;
    else if (w == "underline") st.font.underline = true;
    else if (w == "strikeout") st.font.strikeout = true;
    else if (w == "angle") {
      double a;
      if (!Number(&a)) return false;
      // fmod keeps the sign: 450 becomes 90 and -450 becomes -90.
      st.font.angle = std::fmod(a, 360.0);
    } else {
      --pos_;
      return Fail("unknown font option \"" + w + "\"");
    }
  }
  return true;
}

// The four numbers are x, y, width and height. The whole line is checked before the file is
// opened, so a malformed statement reads no image.
bool LineParser::ParseImage(Statement& st) {
  std::u16string file;
  if (!Numbers(4, &st.nums)) return false;
  if (st.nums[2] <= 0 || st.nums[3] <= 0) return Fail("image size must be positive");
  // Saved for faults in the file itself, which are found when the cursor is already past the name.
  int col = Col();
  if (!String(&file) || !End()) return false;
  std::string path = Utf16ToUtf8(file);
  // The joined path is also the key of the image map, compared as text: a.ppm and ./a.ppm are two
  // entries and are read separately.
  if (!path.empty() && path[0] != '/' && !baseDir_.empty()) path = baseDir_ + "/" + path;
  // A null entry means the file was read and accepted but is too large to hold. The statement then
  // gets the path in place of the bitmap, which tells the player to read it again.
  if (auto known = images_.find(path); known != images_.end()) {
    st.image = known->second;
    if (!st.image) st.imagePath = path;
    return true;
  }
  std::string why;
  std::shared_ptr<const Bitmap> image = ReadPnmFile(path, &why);
  if (!image) {
    fault_ = {col, Utf16ToUtf8(file) + ": " + why};
    return false;
  }
  // A document of many pages of photographs would otherwise hold them all.
  if (image->bits.size() > kHeldImageBytes) {
    // Above 16 MiB (16777216 bytes) of pixel data only the path is kept; an image of exactly that
    // size is still held.
    image.reset();
    st.imagePath = path;
  }
  // Entered even when null, so that another statement drawing the same file does not read it again
  // and ParseDocument can list it among the image files.
  images_[path] = image;
  st.image = image;
  return true;
}

// An optional fill mode, then operations, then one word that paints and must end the line. A path
// that runs out without that word is refused.
bool LineParser::ParsePath(Statement& st) {
  FillMode(&st.fillMode);
  size_t points = 0;
  while (More()) {
    std::string w;
    int col = Col();
    if (!Word(&w)) return Fail("path operation expected");
    if (w == "stroke" || w == "fill" || w == "strokefill") {
      // "stroke" and "fill" each set one flag, "strokefill" sets both.
      st.stroke = w != "fill";
      st.fill = w != "stroke";
      // The player adds lines and curves to the last open subpath, and before a move there is none
      // to add to.
      if (st.path.empty() || st.path[0].kind != PathOp::Move) {
        fault_ = {col, "a path starts with move"};
        return false;
      }
      return End();
    }
    PathOp op;
    size_t n = 0;
    // Here n counts points, so a bezier takes six numbers: two control points and the end. Its
    // start is the current point.
    if (w == "move") op.kind = PathOp::Move, n = 1;
    else if (w == "line") op.kind = PathOp::Line, n = 1;
    else if (w == "bezier") op.kind = PathOp::Bezier, n = 3;
    else if (w == "close") op.kind = PathOp::Close, n = 0;
    else {
      fault_ = {col, "unknown path operation \"" + w + "\""};
      return false;
    }
    if (!Numbers(2 * n, &op.pts)) return false;
    // Summed over the whole path: one move and 3333 beziers make 10000 points and still pass.
    points += n;
    if (points > kMaxPoints) return Fail("too many points");
    st.path.push_back(std::move(op));
  }
  return Fail("path ends without stroke, fill or strokefill");
}

// Both "in" and "out" are optional and may come in either order. A repeated "in" adds to the
// bytes, while a repeated "out" replaces the size.
bool LineParser::ParseEscape(Statement& st) {
  unsigned long long code;
  // The player hands the code on as a signed int, so the limit is the largest value that stays
  // positive.
  if (!Integer(0x7FFFFFFF, &code)) return false;
  st.code = static_cast<ULONG>(code);
  while (More()) {
    std::string w;
    if (!Word(&w)) return Fail("in or out expected");
    if (w == "in") {
      std::string hex;
      if (!Word(&hex) || hex.size() % 2 || hex.size() / 2 > kMaxEscapeBytes) return Fail("hex bytes expected");
      for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string byte = hex.substr(i, 2);
        st.data.push_back(static_cast<uint8_t>(std::strtoul(byte.c_str(), &end, 16)));
        // strtoul would accept a sign or a space before a digit, so the first character is tested
        // by itself; the end test covers the second. The byte already stored does no harm, since a
        // failed statement is not handed on.
        if (*end || !std::isxdigit(static_cast<unsigned char>(byte[0]))) return Fail("hex bytes expected");
      }
    } else if (w == "out") {
      unsigned long long n;
      if (!Integer(kMaxEscapeBytes, &n)) return false;
      st.outSize = static_cast<ULONG>(n);
    } else {
      return Fail("in or out expected");
    }
  }
  return true;
}

// A bare "resetdc" is valid and leaves the settings empty, but "set" must be followed by at least
// one pair.
bool LineParser::ParseResetDc(Statement& st) {
  if (More()) {
    std::string w;
    if (!Word(&w) || w != "set") return Fail("set expected");
    if (!More()) return Fail("id=value expected");
    while (More()) {
      std::string kv;
      std::pair<int, long long> s;
      // The order matters: the id in `s` is filled in only once ParseSetting has succeeded.
      if (!Word(&kv) || !ParseSetting(kv, &s) || IsTextSetting(s.first)) {
        --pos_;
        // A text setting is named: its digits would be read as a number.
        int id = 0;
        // ParseSetting also fails when the value is no number, before the id could be tested, so
        // the key is looked up again to choose the message.
        const size_t eq = kv.find('=');
        if (eq != std::string::npos && SettingKey(std::string_view(kv).substr(0, eq), &id) && IsTextSetting(id))
          return Fail("setting " + std::to_string(id) + " takes a text, which resetdc does not set");
        return Fail("id=value expected");
      }
      st.settings.push_back(s);
    }
  }
  return true;
}

// Needs at least one token, which ReadStatements ensures by skipping blank and comment lines. The
// name and unit are written straight into the caller's variables.
bool LineParser::Parse(Statement& st, Unit& unit, std::u16string& docName, Fault* fault) {
  auto done = [&](bool ok) {
    if (!ok) *fault = fault_;
    return ok;
  };
  std::string kw;
  // The result can be ignored: a quoted first token leaves the keyword empty, which is not in the
  // table and fails as an unknown statement.
  Word(&kw);
  // Copied before the line is parsed, so each statement keeps the unit in force where it stands,
  // whatever later unit lines say.
  st.unit = unit;
  static const std::map<std::string, Statement::Kind> kinds = {{"document", Statement::Document},
                                                               {"unit", Statement::UnitSet},
                                                               {"page", Statement::Page},
                                                               {"pen", Statement::Pen},
                                                               {"brush", Statement::Brush},
                                                               {"font", Statement::Font},
                                                               {"textcolor", Statement::TextColor},
                                                               {"background", Statement::Background},
                                                               {"text", Statement::Text},
                                                               {"rect", Statement::Rect},
                                                               {"ellipse", Statement::Ellipse},
                                                               {"polygon", Statement::Polygon},
                                                               {"line", Statement::Line},
                                                               {"path", Statement::Path},
                                                               {"image", Statement::Image},
                                                               {"clip", Statement::Clip},
                                                               {"rop", Statement::Rop},
                                                               {"escape", Statement::Escape},
                                                               {"resetdc", Statement::ResetDc},
                                                               {"abort", Statement::Abort}};
  auto it = kinds.find(kw);
  if (it == kinds.end()) {
    fault_ = {t_[0].col, "unknown statement"};
    return done(false);
  }
  st.kind = it->second;
  switch (st.kind) {
    case Statement::Document: return done(String(&docName) && End());
    case Statement::UnitSet: return done(ParseUnit(unit));
    case Statement::Page:
    case Statement::Abort: return done(End());
    case Statement::Pen: return done(ParsePen(st));
    case Statement::Brush: return done(ParseBrush(st));
    case Statement::Font: return done(ParseFont(st));
    case Statement::TextColor: return done(Colour(&st.color) && End());
    case Statement::Background:
      // "transparent" leaves the flag false and takes no colour; a colour makes the background
      // opaque.
      if (Peek("transparent")) {
        ++pos_;
        return done(End());
      }
      st.flag = true;
      return done(Colour(&st.color) && End());
    case Statement::Text: return done(Numbers(2, &st.nums) && String(&st.text) && End());
    case Statement::Rect:
    case Statement::Ellipse: return done(Numbers(4, &st.nums) && End());
    case Statement::Polygon: return done(FillMode(&st.fillMode) && Points(&st.nums, 3));
    case Statement::Line: return done(Points(&st.nums, 2));
    case Statement::Path: return done(ParsePath(st));
    case Statement::Image: return done(ParseImage(st));
    case Statement::Clip:
      // "none" leaves the flag false and `nums` empty, so the box may be read only when the flag
      // is set.
      if (Peek("none")) {
        ++pos_;
        return done(End());
      }
      st.flag = true;
      return done(Numbers(4, &st.nums) && End());
    case Statement::Rop: {
      unsigned long long r;
      if (!Integer(0xFFFF, &r)) return done(false);
      st.code = static_cast<ULONG>(r);
      return done(End());
    }
    case Statement::Escape: return done(ParseEscape(st));
    case Statement::ResetDc: return done(ParseResetDc(st));
  }
  return done(false);
}

}  // namespace

// Names are tried before numbers. The id is written only on success.
bool SettingKey(std::string_view key, int* id) {
  // The id is a number, or a setting's name ("XResolution").
  if (SettingId named = 0; FindSettingIdByName(key, &named)) {
    *id = int(named);
    return true;
  }
  // strtol needs a terminating zero, which a string_view cut out of "id=value" does not have.
  const std::string digits(key);
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(digits.c_str(), &end, 10);
  // Decimal only: 0x10 stops at the x and is refused, as are 0 and 65536.
  if (digits.empty() || *end || errno || n < 1 || n > 0xFFFF) return false;
  *id = int(n);
  return true;
}

// Splits at the first '=' and refuses an empty key or value. The output is written only on
// success.
bool ParseSetting(const std::string& text, std::pair<int, long long>* out) {
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
  int id = 0;
  if (!SettingKey(std::string_view(text).substr(0, eq), &id)) return false;
  // Decimal, or hexadecimal after 0x; a leading zero is no octal prefix
  // (0600 is 600).
  const char* value = text.c_str() + eq + 1;
  // Steps over a sign only to look for the 0x prefix. strtoll still gets the text with its sign,
  // so -0x10 is -16.
  const char* digits = value + (*value == '-' || *value == '+');
  const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(value, &end, hex ? 16 : 10);
  // Takes the signed and the unsigned 32-bit range together, -2147483648 to 4294967295; 0xFFFFFFFF
  // is therefore 4294967295 and not -1.
  if (*end || errno || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = {static_cast<int>(id), v};
  return true;
}

// Returns false in two cases: a fault, with `error` set, or `each` asking to stop, with `error`
// untouched. Statements ahead of a fault have already been handed over by then.
bool ReadStatements(DocumentLines& lines, const std::string& displayName, const std::string& baseDir,
                    DocumentImages& images, std::u16string* name, std::string* error,
                    const std::function<bool(Statement&&)>& each) {
  // Every reading starts in points, so a document must be read from its first line to get the same
  // units again.
  Unit unit = Unit::Point;
  size_t numbers = 0, statements = 0;
  int lineNo = 0;
  std::string line;
  while (lines.Next(&line)) {
    // A UTF-8 byte order mark, as Windows editors write, is no statement.
    if (lineNo == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // Counted before blank and comment lines are skipped, so that reported numbers match the text.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<Token> tokens;
    Fault fault{1, ""};
    bool ok = Tokenize(line, &tokens, &fault);
    if (ok && tokens.empty()) continue;
    Statement st{};
    st.line = lineNo;
    if (ok) {
      LineParser p(tokens, baseDir, images);
      ok = p.Parse(st, unit, *name, &fault);
    }
    if (!ok) {
      *error = displayName + ":" + std::to_string(lineNo) + ":" + std::to_string(fault.col) + ": " + fault.message;
      return false;
    }
    // Totals over the whole document, tested before the statement is handed over.
    // Ten-thousand-point polygons have 20000 numbers each, so 50 of them just fit and the next one
    // fails.
    numbers += st.nums.size();
    for (const PathOp& op : st.path) numbers += op.pts.size();
    if (statements >= kMaxStatements || numbers > kMaxDocumentNumbers) {
      *error = displayName + ":" + std::to_string(lineNo) + ":1: document too large";
      return false;
    }
    // These two have done their work inside Parse, through the name and the unit; callers never
    // receive them and they are not counted as statements.
    if (st.kind == Statement::Document || st.kind == Statement::UnitSet) continue;
    ++statements;
    if (!each(std::move(st))) return false;
  }
  return true;
}

// Holds every statement in memory. On failure the document may already contain the statements read
// before the fault, so it should be used only when this returns true.
bool ParseDocument(const std::string& text, const std::string& displayName, const std::string& baseDir, Document* doc,
                   std::string* error) {
  TextLines lines(text);
  DocumentImages images;
  if (!ReadStatements(lines, displayName, baseDir, images, &doc->name, error, [&](Statement&& st) {
        doc->statements.push_back(std::move(st));
        return true;
      }))
    return false;
  // The map's keys give each path once, in sorted order and not in drawing order, large images
  // included. The map goes away on return, but held bitmaps live on through the statements' shared
  // pointers.
  for (const auto& [path, image] : images) doc->imageFiles.push_back(path);
  return true;
}

}  // namespace pkhost
