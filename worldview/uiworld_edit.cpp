// The world's editing commands: clear, cut, copy, paste and duplicate, the gadget-kind
// dialog, printing and the font of the selection.
#include "app/application.h"
#include "app/document_window.h"
#include "dialogs/action_list_dialog.h"
#include "app/print_command.h"
#include "platform/dialog.h"
#include "run/actionbutton.h"
#include "run/textbox.h"
#include "toolbox/clipboard.h"
#include "toolbox/text.h"
#include "toolbox/failure.h"
#include "toolbox/resources.h"
#include "worldview/editcommands.h"
#include "worldview/gadget_placement.h"
#include "worldview/mainview.h"
#include "worldview/place_trackers.h"
#include "worldview/uiworld.h"
#include "app/app_commands.h"

TCommand* TUIWorld::EditCommand(int16_t command) {
  if (command == cPaste) return Paste(command);
  if (command == cClear) {
    PrepareForEdit();
    TClearCommand* c = NewClearCommand();
    FailIfNull(c);
    c->IClearCommand(command, this, 1, 0);  // frees itself when it fails
    return c;
  }
  if (fPlayerMode) return nullptr;
  PrepareForEdit();
  TCutCopyCommand* c = NewCutCopyCommand();
  FailIfNull(c);
  c->ICutCopyCommand(command, this, command == cCut ? 1 : 0, fMainView);
  return c;
}

TCommand* TUIWorld::Paste(int16_t command) {
  PrepareForEdit();
  FourCharCode type = PastableType();
  if (type == 0) return nullptr;
  Handle block = AllocHandle(0);
  FailIfNull(block);
  // Read through the clipboard's owner: a copy of the program's own is read from its view.
  OnFailure([&] { ReadScrapInto(gApplication, block, &type); }, [&](const Failure&) { FreeHandle(block); });
  // The picture and text placements take the block; the records are read from it at once.
  if (type == kScrapPict) return NewPlaceMetafileTracker(this, block);
  if (type == kScrapText) return NewPlacePastedTracker(this, block);
  if (type != kScrapPrivate) {  // the clipboard changed since it was asked
    FreeHandle(block);
    return nullptr;
  }
  TPastePlaceTracker* tracker = nullptr;
  OnFailure([&] { tracker = NewPastePlaceTracker(command, this, block); }, [&](const Failure&) { FreeHandle(block); });
  FreeHandle(block);
  return tracker;
}

FourCharCode TUIWorld::PastableType() {
  // The program's own records first, then a picture, then text; the type found becomes the
  // type the owner is read for.
  if (!gApplication) return 0;
  for (FourCharCode type : {kScrapPrivate, kScrapPict, kScrapText})
    if (ClipboardOffersType(gApplication, type)) return type;
  return 0;
}

bool TUIWorld::CanPaste() { return PastableType() != 0; }

TCommand* TUIWorld::Duplicate() {
  PrepareForEdit();
  Handle block = WriteSelectionStream(this, Selection(), 1, 1);
  FailIfNull(block);
  TPastePlaceTracker* tracker = nullptr;
  OnFailure([&] { tracker = NewPastePlaceTracker(cDuplicate, this, block); }, [&](const Failure&) { FreeHandle(block); });
  FreeHandle(block);
  return tracker;
}

TCommand* TUIWorld::ChooseGadgetKind() {
  PrepareForEdit();
  // Only OK hands the list's choice to the close hook; Cancel leaves -1.
  int16_t kind = -1;
  RunDialogById(
      kActionListDialog,
      [](NonAbstractObject* dialog, void* data) {
        SetActionListHook(
            dialog, [](TPlainDialogWindow* window, void* d) { *static_cast<int16_t*>(d) = window->GetChosenAction(); },
            data);
      },
      nullptr, &kind, nullptr);
  if (kind < 0) return nullptr;
  if (kind == kActionOpen) {
    OpenFileReply file;
    if (!AskFileToOpen(gApplication, kActionOpen, &file) || file.name.empty()) return nullptr;
    auto* tracker = new (std::nothrow) TNewOpenButtonTracker;
    FailIfNull(tracker);
    return InitializeOrFree(tracker, [&](TNewOpenButtonTracker& t) {
      t.INewOpenButtonTracker(this, kind, file);
      t.PlaceWithMouse();
    });
  }
  auto* tracker = new (std::nothrow) TNewGadgetKindTracker;
  FailIfNull(tracker);
  return InitializeOrFree(tracker, [&](TNewGadgetKindTracker& t) {
    t.INewGadgetKindTracker(this, kind);
    t.PlaceWithMouse();
  });
}

TCommand* TUIWorld::PrintCommand() {
  if (!fMainView) return nullptr;
  TPrintCommand* c = NewPrintCommand();
  FailIfNull(c);
  return InitializeOrFree(c, [&](TPrintCommand& p) { p.InitPrintCommand(cPrint, fMainView); });
}
void TUIWorld::ChooseFontForSelection() {
  std::vector<TSingleStyleLink*> styled;
  bool same = true, textBox = false;
  for (TDrawLink* o : Selection()) {
    auto* s = dynamic_cast<TSingleStyleLink*>(o);
    if (!s) continue;
    if (!styled.empty()) {
      const SKTextStyle& a = styled.front()->fTextStyle;
      const SKTextStyle& b = s->fTextStyle;
      same = same && a.font == b.font && a.face == b.face && a.size == b.size;
    }
    textBox = textBox || o->IsMember(TNewAgeElectronicPaperText::kClassId);
    styled.push_back(s);
  }
  if (styled.empty()) return;
  plat::LOGFONT font;
  if (same) skTextStyleToLogFont(&styled.front()->fTextStyle, &font);
  plat::CHOOSEFONT choose;
  choose.owner = fWindow ? fWindow->PlatformWindow() : nullptr;
  choose.logFont = &font;
  choose.flags = plat::CF_SCREENFONTS | (same ? plat::CF_INITTOLOGFONTSTRUCT : 0);
  choose.fontType = plat::SCREEN_FONTTYPE;
  if (!plat::ChooseFont(&choose)) return;
  SKTextStyle style;
  skLogFontToTextStyle(&font, &style);
  for (TSingleStyleLink* s : styled) s->SetStyle(style);
  if (textBox) InvalidateAll();
  // Made at once and not offered for undo, but the document counts as changed.
  MarkDocumentChanged();
}
