// The text form of the tagged record stream: lines of text over a plain stream, each record
// with a packet line that gives its number of fields (or bytes), so that a reader can step
// over a record it does not know and keep it as text for the next save.
#pragma once

#include <cstdint>

#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"

// A real as text: 21 significant digits, C locale, enough to read back every Extended exactly.
void skRealToText(Extended value, PString* out);

class KVMXWriter : public TTagWriter {
 public:
  SK_CLASS(528, TTagWriter)

  void WriteTagHeader(int16_t tag, TStreamObject* object) override;
  void WriteDataTag(TStreamObject* object, Handle block) override;
  void WriteReserved(int16_t count) override;
  void WriteRawBlock(Handle block) override;
  void WriteExtended(Extended value) override;
  void WriteShort(int16_t value) override;
  void WriteByte(uint8_t value) override;
  void WriteChar(char value) override;
  void WriteLong(int32_t value) override;
  void WriteOSType(FourCharCode code) override;
  void WriteBoolean(int16_t value) override;
  void WriteStringArg(int16_t quote, const PString& text) override;
  void EndLine() override;
  void WritePoint(SKPoint point) override;
  void WriteTransform(const TransformRecord& transform) override;
  void WriteValueText(const PString& text) override;
  void WriteFlaggedReal(Extended value) override;
  void WriteColor(const SKColor& color) override;
  void WriteHandle(Handle block) override;
  void WriteHeader() override;
  void WriteShort2(int16_t a, int16_t b, int16_t c) override;
  // The raw bytes of the text: no length, no quotes, no line end.
  void WriteString(const PString& text) override;
  ByteStream* MakeStream() override;

  int16_t fByteFormat = 0;
  int16_t fNumFields = 0;

 private:
  void Text(const char* text);
  void Field(const char* text);
  void QuotedField(const char* chars, int length);
  void Integer(int32_t value);
};

class KVMXReader : public TTagReader {
 public:
  SK_CLASS(527, TTagReader)

  void Reset() override;
  void ReadTagNumber() override;
  void ReadHeader() override;
  void BeginPacket(int32_t* length) override;
  int16_t ReadTagInto(TStreamObject* object) override;
  void SkipPacket(int32_t length) override;
  int16_t AtEnd() override;
  Extended ReadExtended() override;
  int16_t ReadShort() override;
  int32_t ReadLong() override;
  void ReadString(int16_t* quoted, PString* text) override;
  int16_t ReadBoolean() override;
  uint8_t ReadByte() override;
  char ReadChar() override;
  SKPoint ReadPoint() override;
  TransformRecord ReadTransform() override;
  SKColor ReadColor() override;
  void ReadValue(TStreamValue* value) override;
  void SkipValue() override;
  void SkipReserved(int16_t count) override;
  void SignatureMismatch(int16_t flag) override;
  FourCharCode ReadOSType() override;

  int16_t fByteFormat = 0;

 protected:
  int16_t BadDataCode() const override { return kBadTextData; }
  // The text ends with the last section's end mark and its line end, the section's empty line
  // and the final line end: a text cut after a section is not mistaken for the whole.
  void CheckEndOfData() override;

 private:
  void SkipSeparators(bool toLineEnd);
  // One token after the separators; false at the end of the data.
  bool Token(PString* token, bool* quoted);
  PString RequireToken(bool* quoted = nullptr);
  int32_t TokenNumber();
  uint32_t fPacketStart = 0;
};

KVMXWriter* NewKVMXWriter();
KVMXReader* NewKVMXReader();
