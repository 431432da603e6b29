/*
 * Writes and reads tagged records as text. A packet is a tag line, a line with a marker and a
 * count, then the data: marker 2 counts text fields, marker 1 counts bytes. The writer puts down a
 * provisional line, lets the object write itself, and patches the line from what came out. The
 * reader goes through ReadTagNumber and BeginPacket before the data, and SkipPacket relies on the
 * positions those two noted. In both classes fByteFormat decides whether an integer is four raw
 * bytes or a token, so it must match the packet at hand.
 */
#include "toolbox/kvmx.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>


namespace {


bool IsSeparator(uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 13 || c == 32 || c == ',' || c == ':' || c == ';';
}

struct SeparatorScan {
  uint32_t position = 0;  // the scan's position variable
  bool inComment = false;
  bool toLineEnd = false;
};

int16_t ScanSeparators(const uint8_t two[2], void* data) {
  auto* s = static_cast<SeparatorScan*>(data);
  uint8_t c = two[0];
  if (s->inComment) {
    if (c == '*' && two[1] == '/') {
      s->inComment = false;
      ++s->position;
    }
    return 0;
  }
  if (c == '/' && two[1] == '*') {
    s->inComment = true;
    ++s->position;
    return 0;
  }
  if (s->toLineEnd && (c == 13 || c == 10)) {
    // The scan ends after the line end (CR, CR LF, or a lone LF).
    s->position += (c == 13 && two[1] == 10) ? 2 : 1;
    return 1;
  }
  return IsSeparator(c) ? 0 : 1;
}

// The whole token must be a signed decimal number; anything else reads as 0.
int32_t ParseInteger(const PString& token) {
  const char* p = token.c_str();
  const char* end = p + token.length();
  long long value = 0;
  if (p < end && *p == '+') ++p;
  auto r = std::from_chars(p, end, value);
  // "12a" gives 0, and so does a number too large for 64 bits.
  if (r.ec != std::errc() || r.ptr != end) return 0;
  // Keeps the low 32 bits, so 4294967295 reads as -1, the same bits.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

}  // namespace

void skRealToText(Extended value, PString* out) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal sign is a point and not a comma, which would split
  // the token. 21 significant digits let an 80-bit extended read back unchanged.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 21);
  *out = PString(std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

// ---- KVMXWriter ----


void KVMXWriter::Text(const char* text) { WriteBytes(static_cast<uint32_t>(std::strlen(text)), text); }

// One field is one token for the reader: SkipPacket steps over a text packet by this count, so a
// field written without counting would leave it short.
void KVMXWriter::Field(const char* text) {
  Text(text);
  EndLine();
  ++fNumFields;
}

// A text between double quotes; a quote or a backslash in it is escaped with a backslash, so
// that the reader's token gives the text back unchanged.
void KVMXWriter::QuotedField(const char* chars, int length) {
  std::string line = "\"";
  for (int i = 0; i < length; ++i) {
    if (chars[i] == '"' || chars[i] == '\\') line.push_back('\\');
    line.push_back(chars[i]);
  }
  line.push_back('"');
  WriteBytes(static_cast<uint32_t>(line.size()), line.data());
  EndLine();
  ++fNumFields;
}

void KVMXWriter::Integer(int32_t value) {
  // In a byte packet an integer takes four bytes, low byte first, whatever its declared width: 258
  // goes out as 2, 1, 0, 0. It is not counted, since the packet is measured in bytes.
  if (fByteFormat) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    WriteBytes(4, b);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  Field(text);
}

void KVMXWriter::WriteTagHeader(int16_t tag, TStreamObject* object) {
  fByteFormat = 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d", tag);
  Text(text);
  EndLine();
  // The packet line is written before its contents are known and patched afterwards: p1 is the
  // place of the marker, and p2 + 1 that of the count. Twelve text fields turn the provisional "1,
  // 0" into "2, 12".
  uint32_t p1 = fStream->GetPosition();
  Text("1,");
  uint32_t p2 = fStream->GetPosition();
  fNumFields = 0;
  Text(" 0       ");
  EndLine();
  uint32_t p3 = fStream->GetPosition();
  // WriteHandle may set fByteFormat inside this call, and that decides between the two forms
  // below.
  object->WriteRecord(tag, this);
  uint32_t end = fStream->GetPosition();
  if (fByteFormat) {
    if (end > p3) {
      // The count has eight places on the packet line; a longer one would overwrite its end.
      std::snprintf(text, sizeof text, "%u", end - p3);
      if (std::strlen(text) > 8) RaiseFailure(kMemFullErr, 0);
      fStream->WriteAt(p2 + 1, static_cast<uint32_t>(std::strlen(text)), text);
    }
    fByteFormat = 0;
  } else {
    fStream->WriteAt(p1, 1, "2");
    if (fNumFields > 0) {
      std::snprintf(text, sizeof text, "%d", fNumFields);
      fStream->WriteAt(p2 + 1, static_cast<uint32_t>(std::strlen(text)), text);
    }
  }
  EndLine();
}

void KVMXWriter::WriteDataTag(TStreamObject* object, Handle) {
  SwitchObject(object);
  if (fDocument == 0) return;
  EndLine();
  WriteRawBlock(object->GetExtraData());
  EndLine();
}

void KVMXWriter::WriteReserved(int16_t count) {
  if (count <= 0) return;
  if (count < 100) {
    std::string line;
    for (int i = 0; i < count; ++i) line += "0 ";
    Text(line.c_str());
    EndLine();
  } else {
    for (int i = 0; i < count; ++i) {
      Text("0 ");
      EndLine();
    }
  }
  // The zeros went out through Text, which counts nothing; SkipReserved reads as many tokens back.
  fNumFields = static_cast<int16_t>(fNumFields + count);
}

void KVMXWriter::WriteRawBlock(Handle block) {
  if (!block) return;
  uint32_t size = GetHandleSize(block);
  BlockLock lock(block);
  uint8_t* bytes = lock.bytes();
  WriteBytes(size, bytes);
}

void KVMXWriter::WriteExtended(Extended value) {
  PString text;
  skRealToText(value, &text);
  Field(text.c_str());
}

void KVMXWriter::WriteShort(int16_t value) { Integer(value); }
void KVMXWriter::WriteByte(uint8_t value) { Integer(value); }
void KVMXWriter::WriteLong(int32_t value) { Integer(value); }
void KVMXWriter::WriteBoolean(int16_t value) { Integer(value); }
void KVMXWriter::WriteChar(char value) { QuotedField(&value, 1); }

void KVMXWriter::WriteOSType(FourCharCode code) {
  FourCharCode mapped = MapOSType(code);
  char chars[4];
  for (int i = 0; i < 4; ++i) chars[i] = static_cast<char>(mapped >> (8 * i));
  QuotedField(chars, 4);
}

void KVMXWriter::WriteStringArg(int16_t quote, const PString& text) {
  if (quote) {
    QuotedField(text.c_str(), text.length());
  } else {
    // Unquoted text must not be empty or hold a separator or a comment opening, or the one field
    // counted here would not read back as one token.
    WriteString(text);
    EndLine();
    ++fNumFields;
  }
}

void KVMXWriter::EndLine() { WriteBytes(2, "\r\n"); }





void KVMXWriter::WritePoint(SKPoint point) { WritePointAsShorts(this, point); }
void KVMXWriter::WriteTransform(const TransformRecord& t) { WriteTransformAsPose(this, t); }
void KVMXWriter::WriteColor(const SKColor& c) { WriteColorAsShorts(this, c); }

void KVMXWriter::WriteValueText(const PString& text) { QuotedField(text.c_str(), text.length()); }
void KVMXWriter::WriteFlaggedReal(Extended value) { WriteExtended(value); }


void KVMXWriter::WriteHandle(Handle block) {
  // Holds for the rest of the record, so later integers are bytes as well. The reader applies the
  // marker to the whole packet, so an integer written as text before the block would not read
  // back.
  fByteFormat = 1;
  if (!block) {
    Integer(0);
    return;
  }
  uint32_t size = GetHandleSize(block);
  if (size > static_cast<uint32_t>(INT32_MAX)) RaiseFailure(-108, 0);
  Integer(static_cast<int32_t>(size));
  WriteRawBlock(block);
}

// Eleven numbers follow the signature, as many as ReadHeader takes; the third and fourth must stay
// 1, or it refuses the text.
void KVMXWriter::WriteHeader() {
  Text("KVMX\r\n0000\r\n1\r\n1\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n\r\n");
}

void KVMXWriter::WriteShort2(int16_t a, int16_t b, int16_t c) {
  WriteShort(a);
  WriteShort(b);
  WriteShort(c);
}

void KVMXWriter::WriteString(const PString& text) {
  WriteBytes(static_cast<uint32_t>(text.length()), text.c_str());
}

ByteStream* KVMXWriter::MakeStream() { return ::MakeStream(0, fHandle); }

// ---- KVMXReader ----


void KVMXReader::Reset() {
  TTagReader::Reset();
  fByteFormat = 0;
}

void KVMXReader::SkipSeparators(bool toLineEnd) {
  SeparatorScan scan;
  scan.toLineEnd = toLineEnd;
  fStream->Scan(ScanSeparators, &scan.position, &scan);
}

bool KVMXReader::Token(PString* token, bool* quoted) {
  SkipSeparators(false);
  *token = PString();
  *quoted = false;
  if (fStream->AtEnd()) return false;
  char chars[256];
  int n = 0;
  auto keep = [&](uint8_t c) {
    if (n < 255) chars[n++] = static_cast<char>(c);  // a longer token keeps its first 255
  };
  uint8_t c;
  fStream->Read(1, &c);
  if (c == '"') {
    *quoted = true;
    for (;;) {
      if (fStream->AtEnd()) RaiseFailure(kBadTextData, 0);  // an unterminated text
      fStream->Read(1, &c);
      if (c == '"') break;
      if (c == '\\') {
        // The character after a backslash is taken as it is, even a quote, which undoes the
        // escaping of QuotedField.
        if (fStream->AtEnd()) RaiseFailure(kBadTextData, 0);
        fStream->Read(1, &c);
      }
      keep(c);
    }
  } else {
    keep(c);
    while (!fStream->AtEnd()) {
      // Looks ahead without moving, so that a separator or a comment opening is left for the next
      // skip. A slash with no star after it belongs to the token, as in a/b.
      uint32_t at = fStream->GetPosition();
      uint8_t two[2] = {0, 0};
      fStream->ReadAt(at, 1, two);
      if (IsSeparator(two[0])) break;
      if (two[0] == '/' && at + 1 < fStream->GetLength()) {
        fStream->ReadAt(at + 1, 1, two + 1);
        if (two[1] == '*') break;
      }
      fStream->SetPosition(at + 1);
      keep(two[0]);
    }
  }
  *token = PString(std::string_view(chars, static_cast<size_t>(n)));
  return true;
}

PString KVMXReader::RequireToken(bool* quoted) {
  PString token;
  bool q = false;
  if (!Token(&token, &q)) RaiseFailure(kBadTextData, 0);
  if (quoted) *quoted = q;
  return token;
}

int32_t KVMXReader::TokenNumber() { return ParseInteger(RequireToken()); }

void KVMXReader::ReadTagNumber() {
  fByteFormat = 0;
  SkipSeparators(false);
  // Noted after the separators, so the text SkipPacket keeps starts at the tag itself.
  fTagPosition = fStream->GetPosition();
  fCurrTag = static_cast<int16_t>(TokenNumber());
}

void KVMXReader::ReadHeader() {
  char head[4] = {0, 0, 0, 0};
  if (fStream->GetLength() < 4) SignatureMismatch(1);
  ReadBytes(4, head);
  SignatureMismatch(std::memcmp(head, "KVMX", 4) != 0 ? 1 : 0);
  RequireToken();  // the version
  RequireToken();
  PString third = RequireToken(), fourth = RequireToken();
  if (std::strcmp(third.c_str(), "1") != 0 || std::strcmp(fourth.c_str(), "1") != 0)
    RaiseFailure(kTextVersion, 0);
  RequireToken();
  for (int i = 0; i < 6; ++i) RequireToken();
}

void KVMXReader::BeginPacket(int32_t* length) {
  fByteFormat = 0;
  int32_t marker = TokenNumber();
  *length = TokenNumber();
  if (marker == 1) {
    // Goes past the end of this line and no further. A plain skip would eat data bytes that look
    // like separators, such as the 32 that begins a block length of 32.
    SkipSeparators(true);
    fByteFormat = 1;
  } else if (marker != 2) {
    RaiseFailure(kBadTextData, 0);
  }
  fPacketStart = fStream->GetPosition();
}

int16_t KVMXReader::ReadTagInto(TStreamObject* object) {
  int16_t taken = TTagReader::ReadTagInto(object);
  // Left as it is when the object refuses the record, because SkipPacket needs it to know whether
  // the length counts bytes or tokens.
  if (taken) fByteFormat = 0;
  return taken;
}

void KVMXReader::SkipPacket(int32_t length) {
  // From the start of the record's data, whatever a refusing reader consumed of it.
  if (length < 0) RaiseFailure(kBadTextData, 0);
  fStream->SetPosition(fPacketStart);
  if (fByteFormat) {
    // Added in 64 bits, so a huge length cannot wrap round and pass the test.
    if (static_cast<uint64_t>(fPacketStart) + static_cast<uint32_t>(length) > fStream->GetLength())
      RaiseFailure(kBadTextData, 0);
    fStream->SetPosition(fPacketStart + static_cast<uint32_t>(length));
    fByteFormat = 0;
  } else {
    for (int32_t i = 0; i < length; ++i) RequireToken();
  }
  // The record is kept as it stands, from its tag to its last field, and one line end: the
  // writer puts the kept text between line ends, so a load and a save give it back unchanged.
  uint32_t end = fStream->GetPosition();
  SkipSeparators(false);
  // New text goes after what earlier records left. With 20 bytes kept and a record of 40, the
  // block grows to 62 and the line end takes bytes 60 and 61.
  uint32_t kept = GetHandleSize(fExtraData);
  uint32_t size = end - fTagPosition;
  SetHandleSizeOrFail(fExtraData, kept + size + 2);
  // Locked only after the resize, which may move the block.
  BlockLock lock(fExtraData);
  uint8_t* bytes = lock.bytes();
  fStream->ReadAt(fTagPosition, size, bytes + kept);
  bytes[kept + size] = '\r';
  bytes[kept + size + 1] = '\n';
}

void KVMXReader::CheckEndOfData() {
  const uint32_t length = fStream->GetLength();
  uint32_t at = length;
  int lineEnds = 0;
  // A text whose lines end with CR LF and that stops after a CR was cut inside its last line
  // end: that CR is not counted.
  if (length >= 2) {
    uint8_t last[2] = {0, 0};
    fStream->ReadAt(length - 2, 2, last);
    // Starts at -1 so that the cut CR, counted in the loop, adds nothing: a text ending in CR LF,
    // CR LF, CR comes to 2 and fails, where three whole line ends pass.
    if (last[0] == 10 && last[1] == 13) --lineEnds;
  }
  while (at > 0) {
    uint8_t c = 0;
    fStream->ReadAt(at - 1, 1, &c);
    if (!IsSeparator(c)) break;
    --at;
    if (c == 10) {
      ++lineEnds;
      if (at > 0) {
        uint8_t before = 0;
        fStream->ReadAt(at - 1, 1, &before);
        if (before == 13) --at;  // CR LF is one line end
      }
    } else if (c == 13) {
      ++lineEnds;
    }
  }
  if (lineEnds < 3) RaiseFailure(kBadBinaryData, 0);
}

int16_t KVMXReader::AtEnd() {
  SkipSeparators(false);
  if (fStream->AtEnd()) return 1;
  uint32_t at = fStream->GetPosition();
  PString token;
  bool quoted = false;
  Token(&token, &quoted);
  // The token is only looked at; the position goes back so that a tag can still be read. A quoted
  // "-1" is a text and no end mark.
  fStream->SetPosition(at);
  return !quoted && std::strcmp(token.c_str(), "-1") == 0 ? 1 : 0;
}

Extended KVMXReader::ReadExtended() {
  Extended value = 0;
  TextToReal(RequireToken(), &value);
  return value;
}

int32_t KVMXReader::ReadLong() {
  if (fByteFormat) {
    uint8_t b[4];
    ReadBytes(4, b);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  return TokenNumber();
}

// Goes through ReadLong, since a short takes four bytes in a byte packet too; 65535 comes out as
// -1.
int16_t KVMXReader::ReadShort() { return static_cast<int16_t>(ReadLong() & 0xFFFF); }
int16_t KVMXReader::ReadBoolean() { return ReadLong() != 0 ? 1 : 0; }
uint8_t KVMXReader::ReadByte() { return static_cast<uint8_t>(ReadLong() & 0xFF); }

char KVMXReader::ReadChar() {
  PString token = RequireToken();
  return token.length() ? token.c_str()[0] : 0;
}

void KVMXReader::ReadString(int16_t* quoted, PString* text) {
  bool q = false;
  *text = RequireToken(&q);
  if (quoted) *quoted = q ? 1 : 0;
}






SKPoint KVMXReader::ReadPoint() { return ReadPointAsShorts(this); }
TransformRecord KVMXReader::ReadTransform() { return ReadTransformAsPose(this); }
SKColor KVMXReader::ReadColor() { return ReadColorAsShorts(this); }

void KVMXReader::ReadValue(TStreamValue* value) {
  bool quoted = false;
  PString token = RequireToken(&quoted);
  // The quotes alone decide: "12" in quotes is set as a formula, 12 without them is read as a
  // value.
  if (quoted)
    value->SetFormula(token);
  else
    value->SetFromText(token);
}

void KVMXReader::SkipValue() { RequireToken(); }

void KVMXReader::SkipReserved(int16_t count) {
  for (int i = 0; i < count; ++i) RequireToken();
}

void KVMXReader::SignatureMismatch(int16_t flag) {
  if (flag != 0) RaiseFailure(kBadTextData, 0);
}

FourCharCode KVMXReader::ReadOSType() {
  PString token = RequireToken();
  if (token.length() != 4) RaiseFailure(kBadTextData, 0);
  // Taken as unsigned bytes, since a negative char would fill the higher bytes of the code with
  // ones.
  const auto* b = reinterpret_cast<const uint8_t*>(token.c_str());
  FourCharCode code = static_cast<FourCharCode>(b[0]) | static_cast<FourCharCode>(b[1]) << 8 |
                      static_cast<FourCharCode>(b[2]) << 16 | static_cast<FourCharCode>(b[3]) << 24;
  return MapOSType(code);
}

KVMXWriter* NewKVMXWriter() {
  // nothrow gives null when memory runs out, so FailIfNull deals with it instead of std::bad_alloc
  // being thrown. The caller owns the writer.
  KVMXWriter* w = new (std::nothrow) KVMXWriter();
  FailIfNull(w);
  return w;
}

KVMXReader* NewKVMXReader() {
  KVMXReader* r = new (std::nothrow) KVMXReader();
  FailIfNull(r);
  return r;
}
