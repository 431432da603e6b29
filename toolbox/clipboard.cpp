#include "toolbox/clipboard.h"

#include <cstring>
#include <vector>

#include "platform/native_clipboard.h"
#include "platform/gdi.h"
#include "toolbox/failure.h"
#include "toolbox/pictures.h"
#include "toolbox/services.h"

using namespace plat;

int16_t gScrapAvailable = 0;
FourCharCode gScrapType = 0;

namespace {
UINT gPrivateFormat = 0;

// Blocks are written with their size in the last two bytes. Blocks too large for that carry
// 0xFFFF there and the 32-bit size in the four bytes before it (a size the 16-bit form never
// takes), so nothing of a large copy is lost.
constexpr uint32_t kLargeMark = 0xFFFF;
constexpr uint32_t kMaxSmall = 65533;

struct Opened {
  Opened() : ok(OpenClipboard(MainWindowHandle())) {}
  ~Opened() {
    if (ok) CloseClipboard();
  }
  BOOL ok;
};

std::vector<UINT> formatsFor(FourCharCode type) {
  if (type == kScrapText) return {CF_OEMTEXT, CF_DSPTEXT, CF_TEXT};
  if (type == kScrapPict) return {CF_METAFILEPICT, CF_DSPMETAFILEPICT, CF_BITMAP, CF_DSPBITMAP};
  if (type == kScrapPrivate) return {skRegisterScrapFormat(false)};
  return {};
}

bool setSize(Handle block, uint32_t size) {
  return !CatchFailure([&] { SetHandleSizeOrFail(block, size); });
}
}  // namespace

unsigned skRegisterScrapFormat(bool openClipboard) {
  if (gPrivateFormat) return gPrivateFormat;
  bool opened = openClipboard && OpenClipboard(MainWindowHandle());
  gPrivateFormat = RegisterClipboardFormat("KVMX");
  if (opened) CloseClipboard();
  return gPrivateFormat;
}

bool skClipboardHasType(FourCharCode type) {
  for (UINT f : formatsFor(type))
    if (f && IsClipboardFormatAvailable(f)) {
      gScrapAvailable = 1;
      gScrapType = type;
      return true;
    }
  return false;
}

bool skEmptyClipboard() {
  Opened o;
  return o.ok && EmptyClipboard();
}

int16_t skPutClipboard(FourCharCode type, Handle block) {
  if (!block) return kNullHandleErr;
  std::vector<UINT> formats = formatsFor(type);
  if (formats.empty() || !formats[0]) return kNullHandleErr;
  Opened o;
  if (!o.ok) return kNullHandleErr;
  uint32_t size = GetHandleSize(block);
  bool large = size > kMaxSmall;
  // Text ends at its terminating zero (readers of text take it up to there), so it carries no
  // size trailer.
  const bool text = type == kScrapText;
  uint32_t total = text ? size + 1 : size + (large ? 6 : 2);
  HANDLE g = GlobalAlloc(GHND, total);
  if (!g) return kNullHandleErr;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(g));
  uint32_t actual = GlobalSize(g);  // as the system sized it
  if (size) std::memcpy(bytes, HandleData(block), size);
  uint32_t mark = large ? kLargeMark : size;
  if (!text) {
    bytes[actual - 2] = uint8_t(mark);
    bytes[actual - 1] = uint8_t(mark >> 8);
  }
  if (large && !text)
    for (int i = 0; i < 4; ++i) bytes[actual - 6 + uint32_t(i)] = uint8_t(size >> (8 * i));
  UINT format = formats[0];
  if (type == kScrapPict) {
    // The clipboard gets a metafile of its own, a copy made by playing the record's.
    METAFILEPICT mp;
    if (size < sizeof mp) {
      GlobalUnlock(g);
      GlobalFree(g);
      return kNullHandleErr;
    }
    std::memcpy(&mp, bytes, sizeof mp);
    HDC rec = CreateMetaFile(nullptr);
    bool played = PlayMetaFile(rec, mp.hMF);
    HMETAFILE copy = CloseMetaFile(rec);
    if (!played || copy > 0xFFFF) {
      DeleteMetaFile(copy);
      GlobalUnlock(g);
      GlobalFree(g);
      return kNullHandleErr;
    }
    mp.hMF = uint16_t(copy);
    std::memcpy(bytes, &mp, sizeof mp);
  }
  GlobalUnlock(g);
  if (!SetClipboardData(format, g)) {
    if (type == kScrapPict) {
      METAFILEPICT mp;
      std::memcpy(&mp, GlobalLock(g), sizeof mp);
      DeleteMetaFile(mp.hMF);
    }
    GlobalFree(g);
    return kNullHandleErr;
  }
  return 0;
}

int16_t skGetClipboard(Handle block, FourCharCode type) {
  std::vector<UINT> formats = formatsFor(type);
  Opened o;
  if (!o.ok) return kNullHandleErr;
  UINT format = 0;
  HANDLE data = 0;
  for (UINT f : formats)
    if (f && (data = GetClipboardData(f))) {
      format = f;
      break;
    }
  if (!data) return kNullHandleErr;
  if (!block) return 0;
  if (format == CF_BITMAP || format == CF_DSPBITMAP) {
    // A bitmap becomes a picture of a new metafile holding it, in its own pixel size.
    BITMAP bm;
    if (!GetObject(data, sizeof bm, &bm)) return kNullHandleErr;
    HDC rec = CreateMetaFile(nullptr);
    skCopyBitsStretched(data, rec, 0, 0, bm.bmWidth, bm.bmHeight, 0, SRCCOPY, 0, 0, bm.bmWidth, bm.bmHeight);
    HMETAFILE mf = CloseMetaFile(rec);
    if (!mf || mf > 0xFFFF || !setSize(block, sizeof(METAFILEPICT))) {
      DeleteMetaFile(mf);
      return kNullHandleErr;
    }
    METAFILEPICT mp{MM_ANISOTROPIC, int16_t(bm.bmWidth), int16_t(bm.bmHeight), uint16_t(mf)};
    std::memcpy(HandleData(block), &mp, sizeof mp);
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(data));
  uint32_t avail = GlobalSize(data);
  int16_t result = 0;
  if (type == kScrapText) {
    uint32_t n = uint32_t(strnlen(reinterpret_cast<const char*>(bytes), avail));
    if (!setSize(block, n)) result = kMemFullErr;
    else {
      if (n) std::memcpy(HandleData(block), bytes, n);
      HandleData(block)[n] = 0;  // the block's spare byte
    }
  } else if (type == kScrapPict) {
    if (avail < sizeof(METAFILEPICT) || !setSize(block, sizeof(METAFILEPICT))) result = kNullHandleErr;
    else std::memcpy(HandleData(block), bytes, sizeof(METAFILEPICT));
  } else {
    // The size comes from the trailer and is checked against the data really there.
    uint32_t size = avail >= 2 ? uint32_t(bytes[avail - 2] | (bytes[avail - 1] << 8)) : 0;
    uint32_t room = avail >= 2 ? avail - 2 : 0;
    if (avail >= 2 && size == kLargeMark) {
      if (avail < 6) {
        result = kNullHandleErr;
      } else {
        size = 0;
        for (int i = 0; i < 4; ++i) size |= uint32_t(bytes[avail - 6 + uint32_t(i)]) << (8 * i);
        room = avail - 6;
      }
    }
    if (avail < 2 || size > room) result = kNullHandleErr;
    if (result == 0 && !setSize(block, size)) result = kMemFullErr;
    if (result == 0 && size) std::memcpy(HandleData(block), bytes, size);
  }
  GlobalUnlock(data);
  return result;
}
