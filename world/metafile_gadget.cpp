// The metafile picture gadget: its picture in the two forms of record 10013, read into pending
// blocks and turned into the picture when first needed.
#include <cstring>
#include <vector>

#include "toolbox/blocks.h"
#include "toolbox/pictures.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "world/gadget.h"

namespace {

constexpr int16_t kMemFull = -108;
// An import of the old picture form needs its filter, which this platform does not have: it
// fails as a missing filter does.
constexpr int16_t kNoPictureFilter = -43;
constexpr uint32_t kDescriptionSize = 8;

void FreeIfAny(Handle* h) {
  if (*h) FreeHandle(*h);
  *h = nullptr;
}

int16_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

void PutWord(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// The picture from a metafile form: the description, then the metafile bits.
SKPicture* PictureFromMetafileForm(Handle data) {
  uint32_t size = GetHandleSize(data);
  if (size < kDescriptionSize) RaiseFailure(kBadBinaryData, 0);
  const auto* bytes = HandleData<uint8_t>(data);
  std::vector<uint8_t> bits(bytes + kDescriptionSize, bytes + size);
  plat::HMETAFILE metafile = plat::SetMetaFileBits(bits);
  if (!metafile) RaiseFailure(kBadBinaryData, 0);
  // The picture plays the records into a copy of its own; a record reaching past its bits
  // leaves the copy empty.
  SKPicture* picture = skNewPictureFromMetafile(nullptr, Word(bytes), Word(bytes + 2), Word(bytes + 4), metafile);
  plat::DeleteMetaFile(metafile);
  if (!picture) RaiseFailure(kMemFull, 0);
  if (!picture->metafile) {
    skKillPicture(picture);
    RaiseFailure(kBadBinaryData, 0);
  }
  return picture;
}

}  // namespace

TMetafileGadget::~TMetafileGadget() {
  FreeIfAny(&fCachedPict);
  FreeIfAny(&fPendingMetafile);
  FreeIfAny(&fPendingPict);
}

void TMetafileGadget::ConvertPendingData() {
  if (fPendingPict) {
    // Two records: the metafile form for display, the old form kept for the next save (an
    // empty one is no such form).
    Handle pict = fPendingPict;
    fPendingPict = nullptr;
    if (GetHandleSize(pict) == 0) FreeIfAny(&pict);
    FreeIfAny(&fCachedPict);
    fCachedPict = pict;
    Handle data = fPendingMetafile;
    fPendingMetafile = nullptr;
    SKPicture* picture = nullptr;
    OnFailure([&] { picture = PictureFromMetafileForm(data); }, [&](const Failure&) { FreeHandle(data); });
    FreeHandle(data);
    TPictGadget::SetPictureData(picture, 0);
  } else if (fPendingMetafile) {
    // One record: a document that carries only the old picture form.
    FreeIfAny(&fCachedPict);
    fCachedPict = fPendingMetafile;
    fPendingMetafile = nullptr;
    RaiseFailure(kNoPictureFilter, 0);
  }
}

int16_t TMetafileGadget::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kPictureDataRecord) {
    ConvertPendingData();
    return TPictGadget::ReadRecord(reader, tag);
  }
  Handle block = AllocHandle(0);
  if (!block) RaiseFailure(kMemFull, 0);
  OnFailure([&] { reader->ReadHandle(block); }, [&](const Failure&) { FreeHandle(block); });
  if (!fPendingMetafile) {
    fPendingMetafile = block;
  } else {
    FreeIfAny(&fPendingPict);  // a further record replaces the old form read before it
    fPendingPict = block;
  }
  return 1;
}

void TMetafileGadget::ReadLinkedObject(TTagReader* reader, int16_t tag, int16_t recordType, TStreamObject* found) {
  ConvertPendingData();
  TPictGadget::ReadLinkedObject(reader, tag, recordType, found);
}

void TMetafileGadget::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kPictureDataRecord) return TPictGadget::WriteRecord(tag, writer);
  Handle out = nullptr;
  if (fWritePict) {
    // The old form only as it was read; without a filter no new one can be made.
    out = fCachedPict ? AllocHandleFromData(HandleData<uint8_t>(fCachedPict), GetHandleSize(fCachedPict))
                      : AllocHandle(0);
  } else {
    std::vector<uint8_t> bits = fPicture && fPicture->metafile ? plat::GetMetaFileBits(fPicture->metafile)
                                                               : std::vector<uint8_t>{};
    out = AllocHandle(static_cast<uint32_t>(kDescriptionSize + bits.size()));
    if (out) {
      uint8_t* b = HandleData<uint8_t>(out);
      PutWord(b, fPicture ? fPicture->mapMode : 0);
      PutWord(b + 2, fPicture ? fPicture->xExt : 0);
      PutWord(b + 4, fPicture ? fPicture->yExt : 0);
      PutWord(b + 6, 0);  // the handle word means nothing on reading
      if (!bits.empty()) std::memcpy(b + kDescriptionSize, bits.data(), bits.size());
    }
  }
  if (!out) RaiseFailure(kMemFull, 0);
  OnFailure([&] { writer->WriteHandle(out); }, [&](const Failure&) { FreeHandle(out); });
  FreeHandle(out);
}

void TMetafileGadget::WriteRecords(TTagWriter* writer) {
  ConvertPendingData();
  writer->WriteTag(kPictureGadgetRecord, this);
  if (fPicture) {
    fWritePict = 0;
    writer->WriteTag(kPictureDataRecord, this);
    fWritePict = 1;
    writer->WriteTag(kPictureDataRecord, this);
  }
  writer->WriteTag(kPictureFrameRecord, this);
  TGadget::WriteRecords(writer);
}

void TMetafileGadget::DrawContents(const SKRect& rect) {
  ConvertPendingData();
  TPictGadget::DrawContents(rect);
}

void TMetafileGadget::SetPictureData(SKPicture* picture, int16_t number) {
  ConvertPendingData();
  TPictGadget::SetPictureData(picture, number);
}

SKPicture* TMetafileGadget::GetPicture() {
  ConvertPendingData();
  return TPictGadget::GetPicture();
}

void TMetafileGadget::AttachToBody(TLink* mass, int16_t attach) {
  if (attach && mass && mass != fAttachedMass) TLink::LinkAdd(mass, this);
  TPictGadget::AttachToBody(mass, attach);
}

TMetafileGadget* NewMetafileGadget() {
  return InitializeOrFree(new (std::nothrow) TMetafileGadget(), [](TMetafileGadget& g) { g.Initialize(); });
}
