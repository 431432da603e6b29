#include "program/skdoc.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/palette_window.h"
#include "app/world_change.h"
#include "run/exportcmd.h"
#include "toolbox/bytestream.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/worldstream.h"
#include "world/vectorhandler.h"
#include "worldview/mainview.h"
#include "worldview/uiworld.h"
#include "worldview/worldwindow.h"
#include "app/app_commands.h"

namespace {

// Stream kinds of a document: the text data format and the big-endian binary form.
constexpr int16_t kTextStream = 0, kDocumentStream = 2;

// The world commands that a closed world document leaves greyed.
constexpr int16_t kWorldCommands[] = {cHideAllVectors,      cShowVelocity,      cShowAcceleration,   cShowForce,
                                      cShowGravityForce,    cShowElectricForce, cShowAirResistance,  cShowCustomForce,
                                      cShowNormalForce,     cShowFriction,      kVectorCompactDialog, kVectorSettingsDialog,
                                      cFrameStepOther,      cLockGadgets,       cFont,               cDefineSubmenu};

void MakeWorldWindow(TSKDoc* document) { document->fSKWorld->MakeWindows(document); }

// The document of the world a world change acts on: the one of the application's world
// documents that owns it. The command then counts as a change of that document, and closing
// the document commits the command before its world goes.
TDocument* DocumentOfWorldTarget(TLink* target) {
  TWorld* world = dynamic_cast<TWorld*>(target);
  if (!world) world = WorldOf(target);
  if (!world || !gApplication || !gApplication->fDocuments) return nullptr;
  for (int32_t i = 1; i <= ListGetSize(gApplication->fDocuments); ++i)
    if (auto* doc = dynamic_cast<TSKDoc*>(static_cast<TDocument*>(ListAt(i, gApplication->fDocuments)));
        doc && doc->fSKWorld == world)
      return doc;
  return nullptr;
}

// The failures that reading a document's bytes can meet only because the bytes are wrong: a
// stream that breaks its form, a record or a number that no object can use, a resource number
// that the program does not have. (Data that ends early keeps its own message.)
bool IsDamageCode(int16_t code) {
  switch (code) {
    case kBadTextData: case kBadBinaryData: case kUnusableData:
    case kPositionErr: case kMissingErr: case kSkipRecord:
      return true;
    default:
      return false;
  }
}

// The stream errors of a document are reported as a damaged document, keeping the message.
template <class Body>
void TurningStreamErrors(Body&& body) {
  Guard(std::forward<Body>(body), [](const Failure& f) -> Handled {
    if (IsDamageCode(f.code)) RaiseFailure(kBadDocumentErr, f.message);
    return Handled::PassOn;
  });
}

}  // namespace

void (*gMakeWorldWindow)(TSKDoc* document) = MakeWorldWindow;

int16_t KindOfFileType(FourCharCode type) {
  switch (type) {
    case kTextType: return 1200;
    case kOldTextPlayerType: return 1201;
    case kOldTextType: return 1202;
    case kPlayerType: return 1203;
    case kOldBinaryType: return 1205;
    default: return 1204;
  }
}

FourCharCode FileTypeOfKind(int16_t kind) {
  switch (kind) {
    case 1200: return kTextType;
    case 1201: return kOldTextPlayerType;
    case 1202: return kOldTextType;
    case 1203: return kPlayerType;
    case 1205: return kOldBinaryType;
    default: return kWorldType;
  }
}

TSKDoc* NewSKDoc(int16_t kind) {
  auto* doc = new (std::nothrow) TSKDoc;
  FailIfNull(doc);
  OnFailure([&] { doc->ISKDoc(FileTypeOfKind(kind)); }, [&](const Failure&) { doc->Free(); });
  return doc;
}

void TSKDoc::ISKDoc(FourCharCode fileType) {
  IFileDocument(fileType, kWorldCreator, true, false);
  // The world model knows its context only as a link; the document is reached through the
  // application, so the world gets none.
  fSKWorld = NewUIWorld(nullptr);
  FailIfNull(fSKWorld);
  fIdleInterval = 360;
  SetTargetDocumentProc(&DocumentOfWorldTarget);
}

TSKDoc::~TSKDoc() {
  if (gApplication && gApplication->fCommandQueue) {
    TCommandQueue* queue = gApplication->fCommandQueue;
    for (int32_t i = queue->fCount; i >= 1; --i) {
      auto* c = static_cast<TCommand*>(ListAt(i, queue));
      if (c && c->fDocument == this) {
        ListDelete(c, queue);
        c->Free();
      }
    }
  }
  // The views and windows go before the world they show; the world lets go of its views first.
  if (fSKWorld) fSKWorld->CloseFrameSubviews();
  while (fWindowList && fWindowList->fCount > 0) static_cast<TDocumentWindow*>(ListLast(fWindowList))->Free();
  if (fSKWorld) {
    fSKWorld->fClosing = 1;
    fSKWorld->FreeLinkedObjects();
    fSKWorld->Free();
    fSKWorld = nullptr;
  }
  for (int16_t c : kWorldCommands) EnableCommand(c, 0);
}

// The world's idle work: the creation trackers of the common tools, one per call.
int16_t TSKDoc::DoIdle(IdlePhase) {
  if (fSKWorld) fSKWorld->PreloadTrackers();
  return 0;
}

TCommand* TSKDoc::DoMenuCommand(int16_t command) {
  if (fSKWorld) {
    int16_t handled = 0;
    TCommand* result = fSKWorld->DoMenuCommand(command, &handled);
    if (handled) return result;
  }
  return TFileDocument::DoMenuCommand(command);
}

void TSKDoc::DoSetupMenus() {
  TFileDocument::DoSetupMenus();
  if (fSKWorld) fSKWorld->SetupMenus();
}

void TSKDoc::DoInitialState() { ReadDefaultState(); }

void TSKDoc::DoMakeWindows(bool) {
  if (fSKWorld && gMakeWorldWindow) gMakeWorldWindow(this);
}

void TSKDoc::GetSaveSizes(int64_t& data, int64_t& resources) {
  if (fSKWorld) data += fSKWorld->DiskSpaceNeeded();
  resources += static_cast<int64_t>(std::char_traits<char>::length(kProgramTitle)) + 26;
}

void TSKDoc::ReadDefaultState() {
  // A new world document starts as world prototype 10, which the world read when it was made.
}

void TSKDoc::DoRead(FileRef file, bool, bool) {
  if (fFileType == kOldBinaryType) RaiseFailure(kOldFormatErr, 0);
  const int16_t kind = (fFileType == kWorldType || fFileType == kPlayerType) ? kDocumentStream : kTextStream;
  int32_t length = 0;
  FailOnError(GetFileLength(file, &length));
  Handle block = AllocHandle(static_cast<uint32_t>(length));
  FailIfNull(block);
  OnFailure(
      [&] {
        int32_t count = length;
        FailOnError(SetFilePos(file, 1, 0));
        FailOnError(ReadFileBytes(file, &count, HandleData(block)));
        if (count != length) RaiseFailure(kBadDocumentErr, 0);
        // The world is replaced by the document's: the default world goes first.
        fSKWorld->FreeLinkedObjects();
        TurningStreamErrors([&] {
          TTagReader* reader = ReadWorldFromHandle(block, kind, fSKWorld, nullptr, nullptr, true);
          FailIfNull(reader);
          reader->FinishAndFree();
        });
        if (!fSKWorld->fEngine) RaiseFailure(kBadDocumentErr, 0);
      },
      [&](const Failure&) { FreeHandle(block); });
  FreeHandle(block);
  // A document's window takes its saved place as it stands, without the new windows' step.
  fSKWorld->fCascadeOffset = 0;
  if (!fSKWorld->HistoryFitsLayout()) {
    skParamText(fFileName, PString(), PString(), PString());
    skShowMessage(kHistoryDroppedMessage);
  }
}

void TSKDoc::DoWrite(FileRef file, bool) {
  fSKWorld->fKeepHistory = gSaveHistoryOption;
  fSKWorld->fWritingFile = 1;
  const int16_t kind = (fFileType == kWorldType || fFileType == kPlayerType) ? kDocumentStream : kTextStream;
  FileStream* stream = MakeBufferedStream(file, kind == kDocumentStream ? 1 : 0);
  OnFailure(
      [&] {
        FailIfNull(stream);
        std::vector<TStreamObject*> objects;
        for (int32_t i = 1; i <= fSKWorld->fCount; ++i) objects.push_back(fSKWorld->LinkedAt(i));
        TTagWriter* writer = WriteWorldObjects(objects, 1, fSKWorld, kind, stream, true);
        FailIfNull(writer);
        delete writer;
      },
      [&](const Failure&) {
        fSKWorld->fWritingFile = 0;
        delete stream;
      });
  delete stream;
  fSKWorld->fWritingFile = 0;
}

void TSKDoc::SetChangeCount(int32_t n) {
  const bool wasChanged = fChangeCount != 0;
  fChangeCount = n;
  if (wasChanged != (n != 0)) RedrawMenuBar();
}

void TSKDoc::DefaultTitle(PString& title) {
  TFileDocument::DefaultTitle(title);
  if (fFileType == kTextType) PStrAppend(title, gDefaultExtension);
}

void TSKDoc::Revert() {
  if (fSKWorld) fSKWorld->CloseFrameSubviews();
  DoMakeWindows(false);
}

void TSKDoc::Save(int16_t command, bool askName, bool makingCopy) {
  gSaveHistoryOption = fSKWorld ? fSKWorld->fKeepHistory : 0;
  if (fSKWorld && fSKWorld->History() && fSKWorld->History()->FrameCount() > 0)
    CatchFailure([&] { fSKWorld->GoToFrame(0, 0); });
  if (fFileType == kOldTextPlayerType) fFileType = kPlayerType;
  if (fFileType == kOldTextType) fFileType = kWorldType;
  TFileDocument::Save(command, askName, makingCopy);
}

void TSKDoc::GetFileTypeList(Handle block, int16_t command) {
  if (command != kExportFramesCommand && command != kExportDataCommand) return;
  static const uint8_t kTypes[] = {0, 4, 0, 10, 0, 11, 0, 14, 0, 16};
  SetHandleSizeOrFail(block, sizeof kTypes);
  std::memcpy(HandleData(block), kTypes, sizeof kTypes);
}

int32_t TSKDoc::GetDialogIds(int16_t command) {
  switch (command) {
    case cSave: case cSaveAs: return (1000 << 16) | 1000;
    case kExportFramesCommand: return (1002 << 16) | 1002;
    case kExportDataCommand: return (1003 << 16) | 1003;
    default: return 0;
  }
}

int32_t TSKDoc::GetItemRange(int16_t command) {
  switch (command) {
    case cSave: case cSaveAs: return (2 << 16) | 2;
    case kExportFramesCommand: return (5 << 16) | 5;
    case kExportDataCommand: return (7 << 16) | 7;
    default: return 0;
  }
}

void TSKDoc::GetSaveDialogTexts(int16_t command, PString& prompt, PString& name, int16_t& kind) {
  TFileDocument::GetSaveDialogTexts(command, prompt, name, kind);
  if (command == kExportFramesCommand || command == kExportDataCommand) GetCommandDialogTexts(command, prompt, name);
}

void TSKDoc::GetCommandDialogTexts(int16_t command, PString& prompt, PString& name) {
  PString suffix;
  if (command == kExportFramesCommand) {
    skGetIndString(prompt, 1110, 1);
    skGetIndString(suffix, 1100, 1);
  } else if (command == kExportDataCommand) {
    skGetIndString(prompt, 1110, 3);
    skGetIndString(suffix, 1110, 4);
  } else {
    TFileDocument::GetCommandDialogTexts(command, prompt, name);
    return;
  }
  PStrAppend(name, suffix);
}
