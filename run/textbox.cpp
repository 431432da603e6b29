/*
 * Keeps a box of text on the screen, in documents and under an in-place editor. The bytes live in
 * one owned block, fText, which a change of text replaces rather than edits, while Text() hands
 * out copies. Documents hold the text in another form, so the record methods convert it on the way
 * in and out. Drawing fits the height while fLayoutValid is 0. An edit runs from BeginTextEdit to
 * EndTextEdit with the same host: the first makes the editor window and its font, the second
 * copies text, size and style back and gives both up.
 */
#include "run/textbox.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/accelerator.h"
#include "platform/gdi.h"
#include "run/actionbutton.h"
#include "platform/edit_control.h"
#include "run/textedit.h"
#include "toolbox/menus.h"
#include "toolbox/services.h"
#include "toolbox/shapes.h"
#include "toolbox/failure.h"
#include "toolbox/port.h"
#include "toolbox/tagreader.h"
#include "toolbox/tagwriter.h"
#include "toolbox/text.h"
#include "toolbox/utilities.h"
#include "app/app_commands.h"

namespace {

constexpr FourCharCode Code(const char (&s)[5]) { return MakeFourCharCode(s); }

// The four letters whose positions differ between the program's character set and the one
// the documents keep: degree sign, A with ring, O with stroke (capital and small). Each pair
// swaps both ways, so every byte value survives a write and a read.
uint8_t SwapLetter(uint8_t c) {
  switch (c) {
    case 0xB0: return 0xA1;
    case 0xA1: return 0xB0;
    case 0xC5: return 0x81;
    case 0x81: return 0xC5;
    case 0xD8: return 0xAF;
    case 0xAF: return 0xD8;
    case 0xF8: return 0xBF;
    case 0xBF: return 0xF8;
    default: return c;
  }
}

// A block of the text's length holding the text, its spare byte 0; memory full when it
// cannot be made.
Handle BlockOfText(const std::string& text) {
  // The size passed is the text length alone, yet the zero goes to index size(), so this relies on
  // the allocator leaving a byte beyond the block's size. For "abc" the block reports 3 bytes and
  // byte 3 holds the 0. RaiseFailure must not return, since the block is used right after it.
  Handle block = AllocHandleFromData(text.data(), static_cast<uint32_t>(text.size()));
  if (block == nullptr) RaiseFailure(kMemFullErr, 0);
  HandleData<char>(block)[text.size()] = 0;
  return block;
}

}  // namespace

// Stored codes differ from the drawing codes: left 1 becomes -2, centre 0 becomes 1, right stays
// -1. A value outside these three is written as 0, which DecodeJustification reads as left.
int16_t EncodeJustification(int16_t alignment) {
  switch (alignment) {
    case kAlignRight: return -1;
    case kAlignLeft: return -2;
    case kAlignCentre: return 1;
    default: return 0;
  }
}

// Left is the fallback, so -2, 0 and unknown numbers in a document still give a valid alignment.
int16_t DecodeJustification(int16_t stored) {
  switch (stored) {
    case -1: return kAlignRight;
    case 1: return kAlignCentre;
    default: return kAlignLeft;
  }
}

std::string TextToRecord(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The look back is at the source text, not at the output. "a", CR, LF, "b" goes in as 4 bytes
  // and comes out as 3. Neither CR nor LF is in the swap table, so line ends pass SwapLetter
  // unchanged.
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    // A line break CR LF is kept as CR alone; a lone LF stays, so that it is not lost.
    if (c == 0x0A && i > 0 && text[i - 1] == '\r') continue;
    out += static_cast<char>(SwapLetter(c));
  }
  return out;
}

std::string TextFromRecord(const std::string& stored) {
  std::string out;
  // The extra eighth is room for the LFs to come; text with more line ends still fits, as the
  // string grows by itself.
  out.reserve(stored.size() + stored.size() / 8);
  for (char ch : stored) {
    out += static_cast<char>(SwapLetter(static_cast<uint8_t>(ch)));
    if (ch == '\r') out += '\n';
  }
  return out;
}

// ---- TNewAgeElectronicPaperText ----

TNewAgeElectronicPaperText::~TNewAgeElectronicPaperText() { fText = FreeHandle(fText); }

void TNewAgeElectronicPaperText::Initialize() {
  // Freed first, so that initialising a box twice does not leak its text.
  fText = FreeHandle(fText);
  fAlignment = kAlignLeft;
  TGadget::Initialize();
  // An empty box still has a block, of size 0 with its zero byte. fLayoutValid 0 then makes the
  // next DrawGadget measure the text.
  fText = BlockOfText(std::string());
  fLayoutValid = 0;
}

int16_t TNewAgeElectronicPaperText::GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) {
  // A text box has no name to show.
  if (code == Code("shoN")) return 0;
  return TGadget::GetBooleanProperty(code, value, enabled);
}

int16_t TNewAgeElectronicPaperText::GetRadioProperty(FourCharCode code, int16_t* selected, int16_t* enabled) {
  int16_t wanted;
  // Two codes stand for left, so both report selected when fAlignment is 1. Other codes than these
  // four go to the gadget.
  if (code == Code("syst") || code == Code("left")) wanted = kAlignLeft;
  else if (code == Code("cent")) wanted = kAlignCentre;
  else if (code == Code("righ")) wanted = kAlignRight;
  else return TGadget::GetRadioProperty(code, selected, enabled);
  *selected = fAlignment == wanted ? 1 : 0;
  // enabled may be null; selected may not, as it is written without a test.
  if (enabled) *enabled = 1;
  return 1;
}

void TNewAgeElectronicPaperText::SelectRadioProperty(FourCharCode code) {
  if (code == Code("syst") || code == Code("left")) SetAlignment(kAlignLeft);
  else if (code == Code("cent")) SetAlignment(kAlignCentre);
  else if (code == Code("righ")) SetAlignment(kAlignRight);
  else TGadget::SelectRadioProperty(code);
}

void TNewAgeElectronicPaperText::SetAlignment(int16_t alignment) {
  fAlignment = alignment;
  // While the box is edited the editor shows the text; the height is not refitted.
  if (fEditView == nullptr) RedrawArea();
}

int16_t TNewAgeElectronicPaperText::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag == kTextBoxRecord) {
    // The reads must keep the order WriteRecord uses: size, justification, three reserved items.
    SKPoint size = reader->ReadPoint();
    int16_t justification = reader->ReadShort();
    reader->SkipReserved(3);
    SetSize(size);
    fAlignment = DecodeJustification(justification);
    return 1;
  }
  if (tag == kTextBoxTextRecord) {
    // The reader checks the length against the bytes present before it allocates.
    UniqueHandle stored(AllocHandle(0));
    if (!stored) RaiseFailure(kMemFullErr, 0);
    reader->ReadHandle(stored.get());
    // The bytes are copied into a string because the conversion can lengthen them: one LF is added
    // for each CR.
    std::string bytes(HandleData<const char>(stored.get()), GetHandleSize(stored.get()));
    // The old text stays until the new block exists.
    Handle block = BlockOfText(TextFromRecord(bytes));
    FreeHandle(fText);
    fText = block;
    return 1;
  }
  return TGadget::ReadRecord(reader, tag);
}

void TNewAgeElectronicPaperText::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag == kTextBoxRecord) {
    writer->WritePoint(fSize);
    writer->WriteShort(EncodeJustification(fAlignment));
    writer->WriteReserved(3);
    return;
  }
  if (tag == kTextBoxTextRecord) {
    // The conversion works on a copy, so saving leaves fText as it is.
    std::string stored = TextToRecord(Text());
    UniqueHandle block(BlockOfText(stored));
    writer->WriteHandle(block.get());
    return;
  }
  TGadget::WriteRecord(tag, writer);
}

void TNewAgeElectronicPaperText::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kTextBoxRecord, this);
  writer->WriteTag(kTextBoxTextRecord, this);
  TGadget::WriteRecords(writer);
}

void TNewAgeElectronicPaperText::ConstrainSize(SKPoint* size) {
  // The gadget's own limits come first, then the height is raised to one line plus the 5 pixels
  // GetTextRect takes off at top and bottom. With fLineHeight 16 the least is 26: a height of 20
  // becomes 26, one of 40 stays.
  TGadget::ConstrainSize(size);
  int16_t least = static_cast<int16_t>(fLineHeight + 10);
  *size = MakeSKPoint(SKPointH(*size), std::max(SKPointV(*size), least));
}

bool TNewAgeElectronicPaperText::TextPointTest(SKPoint point) {
  SKRect r = GetRect();
  int16_t h = SKPointH(point), v = SKPointV(point);
  // The right and bottom edges lie outside: in a box from 10 to 50 across, 10 and 49 hit and 50
  // does not.
  return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

void TNewAgeElectronicPaperText::TakeTextBlock(Handle block) {
  // The box owns the new block from here on, so the caller must not free it. It must not be the
  // block already held, which is freed first.
  FreeHandle(fText);
  fText = block;
}

SKRect TNewAgeElectronicPaperText::GetTextRect() {
  SKRect r = GetRect();
  return SKRect{static_cast<int16_t>(r.left + 5), static_cast<int16_t>(r.top + 5),
                static_cast<int16_t>(r.right - 5), static_cast<int16_t>(r.bottom - 5)};
}

std::string TNewAgeElectronicPaperText::Text() const {
  if (fText == nullptr) return std::string();
  // The length comes from the block's size, not from a zero byte, so text with zeros inside is
  // copied whole.
  return std::string(HandleData<const char>(fText), GetHandleSize(fText));
}

void TNewAgeElectronicPaperText::SetTextBytes(const std::string& text) {
  // Made before the old block is freed, so a shortage of memory leaves the box with its old text.
  Handle block = BlockOfText(text);
  FreeHandle(fText);
  fText = block;
  RedrawArea();
}

void TNewAgeElectronicPaperText::DrawGadget(const SKRect& rect, uint8_t mode) {
  if (mode == kDrawOutline) return TGadget::DrawGadget(rect, mode);
  SKAnyDC any;
  plat::HDC dc = any.dc;
  skTextFont(&fTextStyle);
  SKRect box = GetRect();
  SKRect r{static_cast<int16_t>(box.left + 4), static_cast<int16_t>(box.top + 4),
           static_cast<int16_t>(box.right - 8), static_cast<int16_t>(box.bottom - 4)};
  int oldMode = plat::SetBkMode(dc, plat::TRANSPARENT);
  plat::COLORREF oldColor = plat::SetTextColor(dc, skColorToRef(fTextStyle.color));
  std::string text = Text();
  // The height is fitted here because measuring needs a device context and the style's font. The
  // call with false gives the text height, and 12 is added around it: 32 pixels of text make a box
  // 44 high. The width is kept, since the wrapping depends on it.
  if (fLayoutValid == 0) {
    int16_t h = skTextBox(dc, text.c_str(), static_cast<int32_t>(text.size()), &r, fAlignment, false);
    fLayoutValid = 1;
    SetSize(MakeSKPoint(Width(), static_cast<int16_t>(h + 12)));
  }
  skTextBox(dc, text.c_str(), static_cast<int32_t>(text.size()), &r, fAlignment, true);
  // Mode and colour go back to their old values so that later drawing in this device context is
  // not affected.
  plat::SetBkMode(dc, oldMode);
  plat::SetTextColor(dc, oldColor);
  skSystemFont();
}

void TNewAgeElectronicPaperText::ReshapeRegions(SKRegion* hit, SKRegion* text, SKRegion* gadget, int16_t tool) {
  TGadget::ReshapeRegions(hit, text, gadget, tool);
  // The text area is moved only when the caller wants a text region and the box is shown; without
  // the text tool or a selection, the regions stay as the gadget shaped them.
  if (text && IsShown() && (tool == kTextTool || IsSelected())) {
    SKRect r = GetTextRect();
    skMoveRectBetweenRgns(&r, text, gadget);
  }
}

namespace {

constexpr int kEditorId = 651;

// The application translates keys with the resource library's table of the name.
void UseAccelerators(const char* name) {
  // Without a registered setAccelerators nothing is loaded. BeginTextEdit and EndTextEdit must
  // install their tables as a pair, or the editing keys would outlast the editor.
  if (auto* set = MenuServices().setAccelerators) set(plat::LoadAccelerators(GetResourceInstance(), name));
}

// Measures on a screen device context; with no font, the one already in that context is measured.
// The old font is selected back before the release, and the result is at least 1 because the
// editor divides by it.
int16_t FontLineHeight(plat::HFONT font) {
  plat::HDC dc = plat::GetDC(nullptr);
  plat::HGDIOBJ old = font ? plat::SelectObject(dc, font) : 0;
  plat::TEXTMETRIC tm;
  plat::GetTextMetrics(dc, &tm);
  if (old) plat::SelectObject(dc, old);
  plat::ReleaseDC(nullptr, dc);
  return static_cast<int16_t>(std::max(1, tm.tmHeight));
}

}  // namespace

void TNewAgeElectronicPaperText::BeginTextEdit(void* hostPointer, int32_t clickPoint) {
  auto* host = static_cast<TextEditHost*>(hostPointer);
  if (!host) return;
  plat::HWND parent = host->EditParentWindow();
  int16_t x = SKPointH(fPosition), y = SKPointV(fPosition);
  int16_t height = static_cast<int16_t>(Height() - 4);
  plat::HFONT font = skGetFont(&fTextStyle);
  int16_t lineHeight = FontLineHeight(font);
  // The editor takes the text as a zero-terminated string.
  std::string text = Text();
  TTextBoxEditor* editor = nullptr;
  // The font is not yet recorded as the editing font, so a failure here must release it. New
  // raises rather than returning null, so editor needs no test afterwards.
  OnFailure([&] { editor = TTextBoxEditor::New(parent, kEditorId, text.c_str(), x, y, Width(), height, lineHeight,
                                               fAlignment, host, fTextStyle); },
            [&](const Failure&) { skReleaseFont(font); });
  SetEditingFont(font);
  // EndTextEdit finds the editor through the host, so the host must have it before the window
  // takes the focus and can lose it again.
  host->SetEditControl(editor);
  // The font goes in before the lines are counted, because the wrapping depends on it. Three lines
  // of 16 with the extra 10 then give a window 58 high.
  plat::SendMessage(editor->fHWindow, plat::WM_SETFONT, plat::WPARAM(font), 0);
  int16_t lines = std::max<int16_t>(editor->LineCount(), 1);
  editor->fExtraHeight = 10;
  editor->SetLines(lines);
  plat::ShowWindow(editor->fHWindow, plat::SW_SHOW);
  plat::SetFocus(editor->fHWindow);
  UseAccelerators("EDITING");
  // The caret lands where the user clicked.
  plat::LPARAM at = plat::LPARAM(plat::MAKELONG(plat::WORD(int16_t(SKPointH(SKPoint(clickPoint)) - x)),
                                                plat::WORD(int16_t(SKPointV(SKPoint(clickPoint)) - y))));
  // A press and its release are sent, less the box's position: a click at (130, 75) in a box at
  // (100, 60) arrives as (30, 15). The release also lets the editor give up the mouse capture.
  plat::SendMessage(editor->fHWindow, plat::WM_LBUTTONDOWN, 0, at);
  plat::SendMessage(editor->fHWindow, plat::WM_LBUTTONUP, 0, at);
  EnableCommand(cFont, 1);
  TGadget::BeginTextEdit(hostPointer, clickPoint);
}

void TNewAgeElectronicPaperText::EndTextEdit(void* hostPointer) {
  auto* host = static_cast<TextEditHost*>(hostPointer);
  TTextBoxEditor* editor = host ? host->EditControl() : nullptr;
  // With no editor there is nothing to end, so a repeated call returns here.
  if (!editor) return;
  std::string text = editor->Text();
  // The new block is made before the old one goes, so a failure keeps the box's text.
  Handle block = BlockOfText(text);
  FreeHandle(fText);
  fText = block;
  // Size and style are read while the editor still exists. Two lines of 16 in a window 42 high
  // make the box 46 high, until FitSize runs.
  SetSize(MakeSKPoint(static_cast<int16_t>(editor->Width() + 4), static_cast<int16_t>(editor->Height() + 4)));
  // Keeps a loss of focus from here on from asking the host to end the edit a second time.
  editor->fInFontDialog = 1;
  SetStyle(editor->fStyle);
  // The host lets go of the editor before it is deleted, so it holds no dangling pointer.
  host->SetEditControl(nullptr);
  delete editor;
  UseAccelerators("SHELL");
  // Redrawn on both sides of FitSize, so that the old and the new area are both covered.
  RedrawArea();
  FitSize();
  RedrawArea();
  // Released after the editor is gone, since its window used the font, and then cleared so that no
  // one measures with it.
  skReleaseFont(EditingFont());
  SetEditingFont(0);
  TGadget::EndTextEdit(hostPointer);
  // Comes last, as the box may leave the world here; the test uses the local copy of the text.
  if (text.empty() && host->RemovesEmptyBox()) UnlinkAll();
}

void TNewAgeElectronicPaperText::DrawHandles(const SKRect& rect, int16_t oldState, int16_t newState) {
  auto* host = static_cast<TextEditHost*>(fEditView);
  if (host && host->EditControl()) return;
  TGadget::DrawHandles(rect, oldState, newState);
}

TCommand* TNewAgeElectronicPaperText::MakeCreateTracker(int16_t tool, void* view, TLink* world, TTagReader* reader) {
  auto make = WorldTrackerMakers().textBoxCreate;
  // With no tracker maker registered there is no command, and the caller gets null. This box is
  // passed along as the model for the new one.
  return make ? make(tool, view, world, reader, this) : nullptr;
}

TNewAgeElectronicPaperText* NewNewAgeElectronicPaperText() {
  // Gives null when memory is short, and does not call Initialize: until that runs, fText is null
  // and Text() answers an empty string.
  return new (std::nothrow) TNewAgeElectronicPaperText();
}

void RegisterTextAndButtonClasses() {
  RegisterClassOf<TActionButton>("TActionButton", Code("abut"));
  RegisterClassOf<TOpenActionButton>("TOpenActionButton", Code("oabt"));
  RegisterClassOf<TNewAgeElectronicPaperText>("TNewAgeElectronicPaperText", Code("naep"));
}
