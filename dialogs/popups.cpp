/*
 * Fills drop-down lists from resources and turns the selected entry into a command, number or
 * colour. Entries live in fComboData and are copied into the Windows combo box when one exists.
 * For each edited object a value becomes an entry index and goes through SetCurrentItem (colours
 * through SetColorValue), then UpdatePopup selects the result, and the Get methods read back what
 * was chosen. While the extra entry for mixed values is shown, list positions run one ahead of
 * entry indexes, so code converts with PositionOfIndex and IndexOfPosition. Colour popups also
 * pass their colour to linked popups, which redraw their pictures.
 */
#include "dialogs/popups.h"

#include <algorithm>
#include <new>

#include "dialogs/dialog_window.h"
#include "dialogs/resource_bytes.h"
#include "platform/dialog.h"
#include "platform/images.h"
#include "toolbox/failure.h"
#include "toolbox/menus.h"
#include "toolbox/services.h"

using namespace plat;

namespace {

// Four spaces. As a list type it means that no entries are loaded, and as a link code that there
// is no linked popup.
constexpr FourCharCode kBlankCode = 0x20202020;
constexpr FourCharCode kZeroCode = MakeFourCharCode("0000");
constexpr char kMark = '_';

// Constructs the popup's own parts; a failure frees the half-made item and passes on.
template <class T, class F>
TDialogItem* Finish(T* item, F&& construct) {
  // An item that could not be allocated is passed on as null, and `construct` is not run on it.
  if (!item) return nullptr;
  OnFailure([&] { construct(item); }, [&](const Failure&) { item->Free(); });
  return item;
}

}  // namespace

// ---- TResListPopup ------------------------------------------------------------------------------

int TResListPopup::EntryCount() const { return fComboData ? int(fComboData->size()) : 0; }

std::string TResListPopup::EntryText(int position) const {
  return position >= 0 && position < EntryCount() ? (*fComboData)[size_t(position)] : std::string();
}

// The position is clamped, so 9 in a list of three entries appends at 3. The vector and the
// control are changed at the same position, which keeps one numbering valid for both.
void TResListPopup::InsertEntry(int position, const std::string& text) {
  if (!fComboData) return;
  position = std::clamp(position, 0, EntryCount());
  fComboData->insert(fComboData->begin() + position, text);
  if (HWND h = ControlWindow()) SendMessage(h, CB_INSERTSTRING, WPARAM(position), LPARAM(text.c_str()));
}

// A position outside the list is ignored before either copy is touched, so the two cannot get out
// of step here.
void TResListPopup::DeleteEntry(int position) {
  if (position < 0 || position >= EntryCount()) return;
  fComboData->erase(fComboData->begin() + position);
  if (HWND h = ControlWindow()) SendMessage(h, CB_DELETESTRING, WPARAM(position), 0);
}

void TResListPopup::SelectPosition(int position) {
  if (HWND h = ControlWindow()) SendMessage(h, CB_SETCURSEL, WPARAM(position), 0);
}

// Without a control the answer is -1, the same as for a combo box with nothing selected, and
// GetChoice takes both as no choice.
int TResListPopup::SelectedPosition() const {
  HWND h = ControlWindow();
  return h ? int(SendMessage(h, CB_GETCURSEL, 0, 0)) : -1;
}

void TResListPopup::UpdateControl() {
  // A control made after the entries were loaded gets them now.
  if (HWND h = ControlWindow(); h && fComboData && int(SendMessage(h, CB_GETCOUNT, 0, 0)) != EntryCount()) {
    // CB_RESETCONTENT also drops the selection, so it is read first and put back after the refill.
    // A saved -1 leaves nothing selected.
    const int selected = int(SendMessage(h, CB_GETCURSEL, 0, 0));
    SendMessage(h, CB_RESETCONTENT, 0, 0);
    for (const std::string& e : *fComboData) SendMessage(h, CB_ADDSTRING, 0, LPARAM(e.c_str()));
    SendMessage(h, CB_SETCURSEL, WPARAM(selected), 0);
  }
  TPopup::UpdateControl();
  ShowSwatches();
}

// Layout of 'U7Po': base id at byte 0, first and last offset at 2 and 4, entry type at 6 to 9.
// With base 200, first 1 and last 3 the entries come from ids 201, 202 and 203. Without `strict` a
// missing resource is skipped, so the list may be shorter than the range, and entries after a gap
// move up.
void TResListPopup::LoadEntries(int16_t number, bool strict) {
  const ResourceBytes list(MakeFourCharCode("U7Po"), number);
  if (!list) {
    if (strict) RaiseFailure(kMissingErr, 0);
    return;
  }
  fBaseId = list.I16(0);
  const int16_t first = list.I16(2), last = list.I16(4);
  const std::string type = list.Text(6, 4);
  fListType = 0;
  // The first character goes into the lowest byte and a short type is filled up with spaces: "STR
  // " gives 0x20525453.
  for (size_t i = 0; i < 4; ++i) fListType |= FourCharCode(uint8_t(i < type.size() ? type[i] : ' ')) << (8 * i);
  fHasListType = fListType != kBlankCode;
  // A blank type ends the load with the base id set and no entries added.
  if (!fHasListType) return;
  // The index is wider than `last`, so the loop still ends when `last` is 32767.
  for (int32_t index = first; index <= last; ++index) {
    const ResourceBytes entry(fListType, int16_t(fBaseId + index));
    if (!entry) {
      if (strict) RaiseFailure(kMissingErr, 0);
      continue;
    }
    InsertEntry(EntryCount(), entry.Text(0));
  }
}

// Entries are removed from the end, so no remaining entry changes position while the list empties.
void TResListPopup::SetLongs(int32_t, int32_t) {
  // Everything is read again before the list is emptied, so that a missing resource leaves
  // the list as it was.
  { const ResourceBytes check(MakeFourCharCode("U7Po"), fListItemNumber);
    if (!check) RaiseFailure(kMissingErr, 0); }
  while (EntryCount() > 0) DeleteEntry(EntryCount() - 1);
  LoadEntries(fListItemNumber, true);
}

void TResListPopup::IResListPopup(int16_t baseId, int16_t option, FourCharCode type) {
  fBaseId = baseId;
  fListOption = option;
  fListType = type;
  fHasListType = type != kBlankCode;
}

// ---- TPopupItem ---------------------------------------------------------------------------------

TPopupItem::~TPopupItem() {
  // The extra entry goes first, while the list still holds it at position 0.
  ShowExtraEntry(0);
  if (fComboData) fComboData->clear();
  // The control is emptied only while it still points back to this item. If it belongs to another
  // item by now, that item's entries stay.
  if (HWND h = ControlWindow(); h && fControl && fControl->fItem == this) SendMessage(h, CB_RESETCONTENT, 0, 0);
}

// The flag is the word at byte 0 and the extra entry's text starts at byte 4. An empty text means
// that the popup has no extra entry, so ShowExtraEntry does nothing from then on.
void TPopupItem::ReadPopupResource() {
  // A missing 'TMPo' counts as flag 0 and no extra entry.
  const ResourceBytes r(MakeFourCharCode("TMPo"), fListItemNumber);
  fItemFlag = r.Has(0, 2) && r.I16(0) != 0;
  fExtraText = PString(std::string_view(r.Text(4, 31)));
  fHasExtraEntry = !fExtraText.empty();
}

void TPopupItem::SetLongs(int32_t a, int32_t b) {
  // The extra entry must go before the reload. ReadPopupResource may clear fHasExtraEntry, and
  // ShowExtraEntry would then refuse to hide it, leaving fExtraShown set and the positions shifted
  // by one.
  ShowExtraEntry(0);
  // -1 means that no object has been met, so the next SetCurrentItem takes its index as the
  // starting value.
  fCurrentIndex = -1;
  TResListPopup::SetLongs(a, b);
  ReadPopupResource();
}

void TPopupItem::ShowExtraEntry(int16_t show) {
  // The test makes repeated calls harmless: a second show would insert the text twice, and a
  // second hide would delete entry 0 of the real list.
  if (!fHasExtraEntry || bool(show) == bool(fExtraShown)) return;
  if (show) InsertEntry(0, fExtraText.c_str());
  else DeleteEntry(0);
  fExtraShown = show ? 1 : 0;
}

// Puts "_" before the entry of the value held so far and before the entry `index`. With the extra
// entry shown, entry 2 is at position 3, and "Red" there becomes "_Red".
void TPopupItem::MarkEntries(int16_t index) {
  auto mark = [&](int entryIndex) {
    const int at = PositionOfIndex(entryIndex);
    // The entry index is tested, not the position: with the extra entry shown, -1 maps to position
    // 0, which is the extra entry itself.
    if (entryIndex < 0 || at >= EntryCount()) return;
    const std::string text = EntryText(at);
    if (!text.empty() && text[0] == kMark) return;  // marked already
    // A combo box has no message to change a text in place, so the entry is deleted and inserted
    // again. This can lose the selection, which UpdatePopup sets afterwards.
    DeleteEntry(at);
    InsertEntry(at, std::string(1, kMark) + text);
  };
  if (fCurrentIndex >= 0) mark(fCurrentIndex);
  mark(index);
}

// The index is used directly as a list position. After a disagreement fCurrentIndex is 0, and
// position 0 is then the extra entry. A negative index selects position 0 if the popup has an
// extra entry, and otherwise clears the selection.
void TPopupItem::SetSelection(int16_t, int16_t index) {
  if (index < 0 && fHasExtraEntry) index = 0;
  SelectPosition(index);
}

void TPopupItem::ClearMarks() {
  // With the extra entry hidden, positions equal entry indexes, and its own text is kept out of
  // the search for marks.
  ShowExtraEntry(0);
  for (int i = 0; i < EntryCount(); ++i) {
    const std::string text = EntryText(i);
    const size_t at = text.find(kMark);
    if (at == std::string::npos) continue;
    DeleteEntry(i);
    InsertEntry(i, text.substr(at + 1));
  }
  fCurrentIndex = -1;
  fDisagreeing = 0;
}

// Gathers the values of several objects. For indexes 2, 2, 4, 5 the first call stores 2, the
// second changes nothing, the third shows the extra entry and marks entries 2 and 4, and the
// fourth marks 5. From the third call on fCurrentIndex is 0 and fDisagreeing is 1.
void TPopupItem::SetCurrentItem(int16_t index) {
  if (fCurrentIndex == -1) {
    fCurrentIndex = index;
    return;
  }
  if (index == fCurrentIndex && !fDisagreeing) return;
  // The objects disagree: the extra entry is shown and selected (position 0), and the
  // entries of the values met are marked. Whether they disagree is kept apart from
  // fCurrentIndex, so that a first object on entry 0 does not hide a disagreement.
  if (!fDisagreeing) {
    ShowExtraEntry(1);
    MarkEntries(index);
  } else {
    const int16_t shown = fCurrentIndex;
    // After a disagreement fCurrentIndex is 0 and stands for the extra entry, not for a value. It
    // is set to -1 during the call so that MarkEntries does not also mark entry 0.
    fCurrentIndex = -1;
    MarkEntries(index);
    fCurrentIndex = shown;
  }
  fDisagreeing = 1;
  fCurrentIndex = 0;
}

void TPopupItem::UpdatePopup(int16_t enabled, int16_t redraw) {
  // With no object met, the popup falls back to position 0.
  if (fCurrentIndex == -1) fCurrentIndex = 0;
  Redraw();
  // The call is virtual: in a colour popup it also sends the selected colour to the linked popups.
  SetSelection(redraw, fCurrentIndex);
  if (enabled != fEnabled) Enable(enabled, 0);
  if (fMixed == enabled) SetDimmed(!enabled, redraw);
}

// With the extra entry shown, position 0 means that the mixed values were left alone and any later
// position is a choice. Otherwise a choice is a position other than the one first shown. The
// position is stored even when the result is false, and GetColorValue relies on that.
bool TPopupItem::GetChoice(int16_t* position) {
  *position = int16_t(SelectedPosition());
  if (*position < 0) return false;
  return fExtraShown ? *position > 0 : *position != fCurrentIndex;
}

// Bit 0x4000 is masked off on both sides, so commands that differ in that bit alone count as
// equal. The first matching menu item wins: a match on item 3 gives entry 2.
void TPopupItem::SetCommandValue(int16_t command) {
  // The entry whose menu item (menu fBaseId, from 1) has the command; entry 0 when none has.
  const int16_t plain = int16_t(command & ~0x4000);
  int16_t index = 0;
  for (int16_t p = 0; p < EntryCount(); ++p)
    if (int16_t(MenuItemToCommand(fBaseId, int16_t(p + 1)) & ~0x4000) == plain) {
      index = p;
      break;
    }
  SetCurrentItem(index);
}

// The way back from SetCommandValue. With the extra entry shown, position 3 is entry 2 and so menu
// item 3. Without a choice `command` is left unchanged.
bool TPopupItem::GetCommandValue(int16_t* command) {
  int16_t position = 0;
  if (!GetChoice(&position)) return false;
  *command = MenuItemToCommand(fBaseId, int16_t(IndexOfPosition(position) + 1));
  return true;
}

void TPopupItem::SetPopupValue(int16_t value) { SetCurrentItem(ValueToIndex(value)); }

// Leaves `value` unchanged when nothing was chosen. A chosen entry that lies outside the 'mCmd'
// table raises the resource failure from IndexToValue.
bool TPopupItem::GetPopupValue(int16_t* value) {
  int16_t position = 0;
  if (!GetChoice(&position)) return false;
  *value = IndexToValue(int16_t(IndexOfPosition(position)));
  return true;
}

// The 'mCmd' table is a 16-bit count followed by 16-bit values, so the value of entry 2 is at byte
// 6.
int16_t TPopupItem::IndexToValue(int16_t index) {
  const ResourceBytes table(MakeFourCharCode("mCmd"), fBaseId);
  if (!table) RaiseFailure(kMissingErr, 0);
  const int16_t count = table.I16(0);
  // An index beyond the table's count, or a count beyond its bytes, is a bad resource.
  if (index < 0 || index >= count) RaiseFailure(kMissingErr, 0);
  return table.I16(2 + 2 * uint32_t(index));
}

// Searches the same table in the other direction. The first of several equal values wins, and an
// unlisted value gives entry 0. Only a missing table raises a failure.
int16_t TPopupItem::ValueToIndex(int16_t value) {
  const ResourceBytes table(MakeFourCharCode("mCmd"), fBaseId);
  if (!table) RaiseFailure(kMissingErr, 0);
  const int16_t count = table.I16(0);
  for (int16_t i = 0; i < count; ++i)
    if (table.I16(2 + 2 * uint32_t(i)) == value) return i;
  return 0;
}

// Sets the same value kind that NewCMNUPopup gives a new item.
void TCMNUPopup::SetLongs(int32_t a, int32_t b) {
  TPopupItem::SetLongs(a, b);
  fValueKind = kKindMenuCommand;
}

// Sets the same value kind that NewMNumberPopup gives a new item.
void TMNumberPopup::SetLongs(int32_t a, int32_t b) {
  TPopupItem::SetLongs(a, b);
  fValueKind = kKindPopup;
}

// ---- Colours ------------------------------------------------------------------------------------

COLORREF WindowsColorOf(const SKColor& c) { return RGB(c.red >> 8, c.green >> 8, c.blue >> 8); }

// The low byte of each channel becomes 0, so the round trip is not exact: 0xFFFF goes out as 255
// and comes back as 0xFF00. IndexOfColor therefore compares Windows colours, where both forms are
// 255.
SKColor SKColorOf(COLORREF c) {
  SKColor s;
  s.red = uint16_t(GetRValue(c) << 8);
  s.green = uint16_t(GetGValue(c) << 8);
  s.blue = uint16_t(GetBValue(c) << 8);
  return s;
}

void TRGBPopup::ReadColorResource() {
  const ResourceBytes r(MakeFourCharCode("RGBa"), fListItemNumber);
  // The count stays 0 until the colours have been read, so a missing or rejected resource leaves
  // the popup with no colours.
  fColorCount = 0;
  if (!r) return;
  fForeLink1 = r.Code(0);
  fForeLink2 = r.Code(4);
  fBackLink = r.Code(8);
  const int16_t count = r.I16(12);
  // Colours share bytes 14 to 62 with nothing else: more than 12 is a bad resource.
  if (count < 0 || count > 12) RaiseFailure(kMissingErr, 0);
  // The top byte is dropped because IndexOfColor compares these values with colours built by RGB,
  // whose top byte is 0.
  for (int16_t i = 0; i < count; ++i) fColors[i] = COLORREF(r.I32(14 + 4 * uint32_t(i))) & 0x00FFFFFF;
  fColorCount = count;
  fColorSetName = PString(std::string_view(r.Text(63)));
}

void TRGBPopup::SetLongs(int32_t a, int32_t b) {
  // The links are blanked first because ReadColorResource leaves them untouched when 'RGBa' is
  // missing, and those of the former list would stay in force.
  fForeLink1 = fForeLink2 = fBackLink = kBlankCode;
  fCurrentColor = kWhiteColor;
  TPopupItem::SetLongs(a, b);
  fValueKind = kKindColour;
  ReadColorResource();
}

// With 8 colours, position 0 is white, 1 to 6 come from the table, and 7 or more is the other
// colour at full precision. The last position is tested first, so a table of one colour gives the
// other colour at position 0.
void TRGBPopup::ColorOfIndex(int16_t position, SKColor* color) {
  if (position >= fColorCount - 1) *color = fCurrentColor;
  else if (position < 1) *color = kWhiteColor;
  else *color = SKColorOf(fColors[position]);
}

// A colour not in the table belongs to the last entry, the one for any other colour. With no
// colours the result is -1.
int16_t TRGBPopup::IndexOfColor(const SKColor& color) {
  const COLORREF wanted = WindowsColorOf(color);
  for (int16_t i = 0; i < fColorCount; ++i)
    if (fColors[i] == wanted) return i;
  return int16_t(fColorCount - 1);
}

// A colour set with this name keeps the colour dialog closed: ChooseOtherColor returns at once.
bool TRGBPopup::CanChooseOther() { return fColorSetName != PString("Thang"); }

void TRGBPopup::SetCurrentColor(const SKColor& color) {
  // Without colours there is no last slot, and the next line would write to index -1.
  if (fColorCount <= 0) return;
  fColors[fColorCount - 1] = WindowsColorOf(color);
  if (!(color == fCurrentColor)) fCurrentColor = color;
  ShowSwatches();
}

// ---- Owner-drawn entries ------------------------------------------------------------------------

namespace {

// The caller owns the brush and must delete it.
HBRUSH SolidBrushOrFail(COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  if (!b) RaiseFailure(kMemFullErr, 0);
  return b;
}

RECT Inset(RECT r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

void FrameIn(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH b = SolidBrushOrFail(color);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// A bitmap of one entry with a memory port of its own to draw it in; both are freed with it.
struct EntryPicture {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateCompatibleBitmap(0, TOwnerDrawnPopup::kEntrySize, TOwnerDrawnPopup::kEntrySize);
  HGDIOBJ old = 0;
  EntryPicture() {
    // A destructor does not run for an object whose constructor fails, so whichever of the two
    // handles was made is released here before the failure is raised.
    if (!dc || !bitmap) {
      Release();
      RaiseFailure(kMemFullErr, 0);
    }
    old = SelectObject(dc, bitmap);
  }
  ~EntryPicture() { Release(); }
  void Release() {
    // The bitmap is taken out of the memory port before either is deleted, because GDI does not
    // delete a bitmap that is still selected. The handles are then cleared, so a second call does
    // nothing.
    if (dc && old) SelectObject(dc, old);
    if (dc) DeleteDC(dc);
    if (bitmap) DeleteObject(bitmap);
    dc = 0;
    bitmap = 0;
  }
};

}  // namespace

// The ring at inset 1 is not painted, so the entry's own fill shows between the black edge and the
// white lines.
void DrawFocusFrame(HDC dc, const RECT& r) {
  FrameIn(dc, r, RGB(0, 0, 0));
  FrameIn(dc, Inset(r, 2), RGB(255, 255, 255));
  FrameIn(dc, Inset(r, 3), RGB(255, 255, 255));
  FrameIn(dc, Inset(r, 4), RGB(0, 0, 0));
}

void TOwnerDrawnPopup::ShowSwatches() {
  HWND h = ControlWindow();
  if (!h) return;
  const RECT r{0, 0, kEntrySize, kEntrySize};
  // The extra entry (the objects disagree) is words alone.
  for (int position = fExtraShown ? 1 : 0; position < EntryCount(); ++position) {
    const int16_t index = int16_t(IndexOfPosition(position));
    // Both pictures are freed at the end of this turn of the loop, so their handles are valid only
    // until then.
    EntryPicture plain, focused;
    DrawEntry(plain.dc, r, index, false);
    DrawEntry(focused.dc, r, index, true);
    SetComboEntryPictures(h, position, plain.bitmap, focused.bitmap);
  }
}

void TRGBPopup::DrawEntry(HDC dc, const RECT& r, int16_t index, bool focused) {
  // An index outside the array is drawn white.
  const COLORREF color = index >= 0 && index < kMaxColors ? fColors[index] : RGB(255, 255, 255);
  HBRUSH fill = SolidBrushOrFail(GetNearestColor(dc, color));
  FillRect(dc, &r, fill);
  DeleteObject(fill);
  if (focused) DrawFocusFrame(dc, r);
  if (index != fColorCount - 1) return;
  // The other colour's mark: a white disc as large as fits, a black one of half its radius.
  const RECT mark = Inset(r, 1 + 3);
  const int cx = (mark.left + mark.right) / 2, cy = (mark.top + mark.bottom) / 2;
  const int radius = std::min((mark.right - mark.left) / 2, (mark.bottom - mark.top) / 2);
  auto disc = [&](int s, COLORREF c) {
    HBRUSH brush = SolidBrushOrFail(c);
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    if (!pen) {
      // The brush is not held by any object that would free it, so it is deleted before the
      // failure is raised.
      DeleteObject(brush);
      RaiseFailure(kMemFullErr, 0);
    }
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
    Ellipse(dc, cx - s, cy - s, cx + s, cy + s);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  };
  disc(radius, RGB(255, 255, 255));
  disc(radius - radius / 2, RGB(0, 0, 0));
}

void TPatternPopup::DrawEntry(HDC dc, const RECT& r, int16_t index, bool focused) {
  // The colours' top bytes are not part of them (the item starts with no colour given: white).
  const COLORREF foreColor = fForeColor & 0x00FFFFFF, backColor = fBackColor & 0x00FFFFFF;
  HBRUSH back = SolidBrushOrFail(GetNearestColor(dc, backColor));
  FillRect(dc, &r, back);
  DeleteObject(back);
  if (index == 0) {
    RECT text = Inset(r, 2);
    SetTextColor(dc, foreColor);
    SetBkColor(dc, backColor);
    SetBkMode(dc, OPAQUE);
    DrawText(dc, "no", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  } else {
    FrameIn(dc, r, RGB(0, 0, 0));
    // A missing pattern bitmap leaves the entry framed and empty.
    if (HBITMAP pattern = LoadBitmap(GetResourceInstance(), ResKey(index + 9))) {
      HBRUSH brush = CreatePatternBrush(pattern);
      DeleteObject(pattern);
      if (!brush) RaiseFailure(kMemFullErr, 0);
      const RECT inner = Inset(r, 2);
      // A monochrome pattern brush takes its two colours from the port when it paints, so both
      // must be set before FillRect.
      SetTextColor(dc, foreColor);
      SetBkColor(dc, backColor);
      FillRect(dc, &inner, brush);
      DeleteObject(brush);
    }
  }
  if (focused) DrawFocusFrame(dc, r);
}

void TPenPopup::DrawEntry(HDC dc, const RECT& full, int16_t index, bool focused) {
  RECT r = full;
  HBRUSH white = SolidBrushOrFail(RGB(255, 255, 255));
  FillRect(dc, &r, white);
  DeleteObject(white);
  // The width is read before the pen is made: an index outside the table raises a failure here,
  // when there is nothing to free.
  const int16_t width = IndexToValue(index);
  const COLORREF foreColor = fForeColor & 0x00FFFFFF;
  HPEN pen = width == 0 ? CreatePen(PS_DOT, 1, foreColor) : CreatePen(PS_SOLID, width, foreColor);
  if (!pen) RaiseFailure(kMemFullErr, 0);
  if (focused) {
    DrawFocusFrame(dc, r);
    r = Inset(r, 4);
  }
  // The line leaves a seventh of the width free at both ends. In a plain entry of 20 pixels it
  // runs from 2 to 18; inside the focus frame, where 12 are left, from 5 to 15. The height is 10
  // in both cases.
  const int w = r.right - r.left, y = r.top + (r.bottom - r.top) / 2;
  HGDIOBJ old = SelectObject(dc, pen);
  MoveTo(dc, r.left + w / 7, y);
  LineTo(dc, r.right - w / 7, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Position 0 gives black to the foreground links and white to the background link. For other
// positions the same colour goes to both kinds of link.
void TRGBPopup::ApplyColorToLinks() {
  SKColor fore, back;
  const int position = SelectedPosition();
  if (position == 0) {
    fore = kBlackColor;
    back = kWhiteColor;
  } else {
    ColorOfIndex(int16_t(position), &fore);
    back = fore;
  }
  auto give = [&](FourCharCode link, bool foreground) {
    if (link == kBlankCode || link == kZeroCode || !fDialog) return;
    // The function has no captures, so the wanted code is handed over by pointer.
    TDialogItem* found = fDialog->FirstItemThat(
        [](TDialogItem* item, void* code) { return item->fCode == *static_cast<FourCharCode*>(code); }, &link);
    // The class is checked before the cast, because a link code may belong to an item that is not
    // a popup and has no such colours.
    if (!found || !skMember(found, TPopupItem::kClassId)) return;
    auto* popup = static_cast<TPopupItem*>(found);
    (foreground ? popup->fForeColor : popup->fBackColor) = WindowsColorOf(foreground ? fore : back);
    popup->ShowSwatches();
    if (HWND h = popup->ControlWindow()) InvalidateRect(h, nullptr, TRUE);
  };
  give(fForeLink1, true);
  give(fForeLink2, true);
  give(fBackLink, false);
}

void TRGBPopup::SetSelection(int16_t redraw, int16_t index) {
  TPopupItem::SetSelection(redraw, index);
  ApplyColorToLinks();
}

void TRGBPopup::UpdatePopup(int16_t enabled, int16_t redraw) {
  TPopupItem::UpdatePopup(enabled, redraw);
  // This comes after the selection, which has already sent its colours to the links.
  if (fCurrentIndex == 0) fCurrentColor = kWhiteColor;
}

// The colours are compared as well as the positions because unlisted colours share the last entry.
// If one object's unlisted colour is stored there and the next object has another unlisted one,
// both give the last position, yet the values differ and the index becomes 0.
void TRGBPopup::SetColorValue(const SKColor& color) {
  const int16_t position = IndexOfColor(color);
  if (fCurrentIndex == -1) {
    SetCurrentColor(color);
    fCurrentIndex = position;
  } else if (position != fCurrentIndex || !(color == fCurrentColor)) {
    fCurrentIndex = 0;
  }
}

// The last entry counts as a value even when the position has not changed, since the colour behind
// it can be replaced in the colour dialog while the selection stays where it was.
bool TRGBPopup::GetColorValue(SKColor* color) {
  int16_t position = 0;
  const bool chosen = GetChoice(&position);
  if (!chosen && !(position >= 0 && position == EntryCount() - 1)) return false;
  ColorOfIndex(position, color);
  return true;
}

bool TRGBPopup::SelectionChanged() {
  // The empty list is tested first: its last position would be -1, which equals the answer for no
  // selection.
  if (EntryCount() == 0 || SelectedPosition() != EntryCount() - 1) return false;
  // The other colour goes to the objects from the colour dialog's OK; its Cancel changes
  // nothing, so the choice itself carries no value.
  ChooseOtherColor();
  return true;
}

void TRGBPopup::ChooseOtherColor() {
  if (!CanChooseOther()) return;
  CHOOSECOLOR choose;
  choose.owner = MainWindowHandle();
  choose.color = WindowsColorOf(fCurrentColor);
  for (COLORREF& c : choose.custom) c = RGB(255, 255, 255);
  choose.fullOpen = true;
  if (!plat::ChooseColor(&choose)) return;
  // The new colour must be stored before the next calls, because ApplyColorToLinks reads it
  // through ColorOfIndex when the last entry is selected.
  SetCurrentColor(SKColorOf(choose.color));
  ApplyColorToLinks();
  TDialogWindow* owner = fDialog ? fDialog->fOwner : nullptr;
  if (owner && skMember(owner, TObjectDialogWindow::kClassId)) owner->TransferItemToObject(this);
  // The colour dialog was owned by the main window, so the activation is given back to this
  // dialog.
  if (fDialog && fDialog->fHwnd) SetActiveWindow(fDialog->fHwnd);
}

// ---- The factory's constructors -----------------------------------------------------------------

namespace {

// The number is stored first because ReadPopupResource and ReadColorResource look up their
// resources by it. Loading is not strict, so a missing list or entry gives a shorter popup at
// construction, where a later SetLongs would raise a failure.
template <class T>
void ConstructPopupItem(T* item, int16_t n) {
  item->fListItemNumber = n;
  item->LoadEntries(n, false);
  item->ReadPopupResource();
}

}  // namespace

TDialogItem* NewCMNUPopup(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return Finish(MakePopupItem<TCMNUPopup>(d, n, c, kKindMenuCommand), [n](TCMNUPopup* p) { ConstructPopupItem(p, n); });
}
TDialogItem* NewMNumberPopup(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return Finish(MakePopupItem<TMNumberPopup>(d, n, c, kKindPopup), [n](TMNumberPopup* p) { ConstructPopupItem(p, n); });
}
// A bad colour count raises a failure inside the construction step, and Finish then frees the
// item.
TDialogItem* NewRGBPopup(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return Finish(MakePopupItem<TRGBPopup>(d, n, c, kKindColour), [n](TRGBPopup* p) {
    ConstructPopupItem(p, n);
    p->ReadColorResource();
  });
}
TDialogItem* NewPatternPopup(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return Finish(MakePopupItem<TPatternPopup>(d, n, c, kKindPopup), [n](TPatternPopup* p) { ConstructPopupItem(p, n); });
}
TDialogItem* NewPenPopup(TNativeDialog* d, int16_t n, FourCharCode c, HINSTANCE) {
  return Finish(MakePopupItem<TPenPopup>(d, n, c, kKindPopup), [n](TPenPopup* p) { ConstructPopupItem(p, n); });
}
