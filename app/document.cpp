/*
 * Carries a document between memory and its file, and keeps its change count, title and windows in
 * step. A save menu command becomes a TSaveCommand, whose DoIt calls back into Save; that settles
 * the name, checks the disk, writes a temporary file, renames it over the target and then resets
 * the document's state. Problems and cancels alike travel as raised failures, so the steps after a
 * failing one do not run. The change count decides whether saving is offered or asked about.
 */
#include "app/document.h"

#include "app/application.h"
#include "app/document_window.h"
#include "app/view.h"
#include "platform/msgbox.h"
#include "toolbox/menus.h"
#include "toolbox/resources.h"
#include "toolbox/services.h"
#include "app/app_commands.h"

#include <cstdio>

using namespace plat;

int16_t gUntitledCount = 0;

void TDocument::IDocument(FourCharCode fileType, FourCharCode creator, bool keepData, bool usesData) {
  fChangeCount = 0;
  fCommitsBeforeSave = 1;
  fCreator = creator;
  fUsesDataFile = usesData ? 1 : 0;
  fDataRef = -1;
  fFileType = fileType;
  fFileModDate = 0;
  fKeepsDataOpen = (keepData || usesData) ? 1 : 0;
  fSaveInPlaceMode = usesData ? 0 : 2;
  fHasFile = 0;
  InitEventHandler(this, gApplication);
  // Lists that exist before initialisation are kept, not replaced.
  if (!fViewList) fViewList = NewList();
  if (!fWindowList) fWindowList = NewList();
}

TCommand* TDocument::DoMenuCommand(int16_t command) {
  if (command == cSave || command == cSaveAs || command == cSaveCopy) {
    auto* c = NewCommand<TSaveCommand>();
    FailIfNull(c);
    InitCommand(c, command, this, nullptr, nullptr);
    c->fCanUndo = 0;
    c->fCausesChange = 0;
    return c;
  }
  return TEventHandler::DoMenuCommand(command);
}

void TDocument::DoSetupMenus() {
  TEventHandler::DoSetupMenus();
  EnableCommand(cSaveAs, 1);
  if (fChangeCount != 0) {
    EnableCommand(cSave, 1);
    EnableCommand(cClose, 1);
  }
}

void TDocument::AboutToSave(int16_t, const PString&, int16_t, bool) {}

// Compares for any difference, not for a later date, so a file replaced by an older one counts as
// changed too. A document without a file answers 0.
int16_t TDocument::FileChangedOnDisk() {
  if (!fHasFile) return 0;
  return skGetFileModDate(fFileName, fDataRef) != fFileModDate ? kFileChangedErr : 0;
}

// Declining the warning raises kCancelled, which ends the save that asked.
void TDocument::ConfirmFileUnchanged(int16_t list, int16_t index, bool failOnError) {
  int16_t r = FileChangedOnDisk();
  if (r == kFileChangedErr) {
    PString what;
    skGetIndString(what, list, index);
    skParamText(fFileName, what, PString(), PString());
    if (!WarningAlert(kFileChangedWarning)) RaiseFailure(kCancelled, 0);
  } else if (r != 0 && failOnError) {
    RaiseFailure(r, 0);
  }
}

void TDocument::CloseFiles() {
  if (fUsesDataFile && fDataRef >= 0) skCloseFile(fDataRef, 0);
  // Resetting the reference keeps a second call from closing the same file again.
  if (fUsesDataFile) fDataRef = -1;
}

void TDocument::WriteToFile(const PString& name, bool makingCopy) {
  FileRef ref = -1;
  FailOnError(CreateFileByName(name, 0, &ref));
  OnFailure([&] { DoWrite(ref, makingCopy); }, [&](const Failure&) { CloseFileRef(ref); });
  // The close is checked on success because a write error may surface only there.
  FailOnError(CloseFileRef(ref));
}

void TDocument::ShowAlreadyOpen() {
  if (TDocumentWindow* w = FirstWindow()) SelectWindow(w);
  // Raised even when a window came forward, so the caller's opening ends here as a cancel.
  RaiseFailure(kCancelled, 0);
}

int TDocument::AskSaveChanges() {
  // An unchanged document answers IDNO without asking, as if the user had declined to save.
  if (fChangeCount == 0) return IDNO;
  PString action, text;
  skGetIndString(action, kDocumentTextList, gQuitting ? 10 : 9);
  skParamText(fFileName, action, PString(), PString());
  skSubstituteParams(text, kSaveQuestionMessage);
  return MessageBox(MainWindowHandle(), text.c_str(), fFileName.c_str(), MB_ICONQUESTION | MB_YESNOCANCEL);
}

void TDocument::ReadFromFile(const OpenFileReply& reply, bool forPrinting) {
  if (!reply.name.empty()) fFileName = reply.name;
  FileRef data = -1, resources = -1;
  OnFailure(
      [&] {
        FailOnError(skOpenFileByName(fFileName, fDirRef, 1, 0, kOpenRead, 0, &data, &resources));
        fHasFile = 1;
        DoRead(data, false, forPrinting);
        // Reset after DoRead, so changes counted while reading do not mark the fresh document as
        // changed.
        SetChangeCount(0);
      },
      [&](const Failure&) {
        if (data >= 0) skCloseFile(data, 0);
        fHasFile = 0;
      });
  fFileModDate = skGetFileModDate(fFileName, data);
  if (fUsesDataFile) {
    fDataRef = data;
  } else {
    skCloseFile(data, 0);
  }
}

void TDocument::RequestFileName(int16_t command, bool, PString& name, int16_t& dirRef) {
  // The file document asks through the file dialog; a plain document has no way to ask.
  (void)command, (void)name, (void)dirRef;
  RaiseFailure(kCancelled, 0);
}

void TDocument::SetTitle(const PString& title) {
  fFileName = title;
  // An empty title is stored, but the windows keep their old text.
  if (title.empty() || !fWindowList) return;
  for (int32_t i = 1; i <= fWindowList->fCount; ++i)
    if (HWND w = static_cast<TDocumentWindow*>(ListAt(i, fWindowList))->PlatformWindow())
      SetWindowText(w, std::string(title.view()).c_str());
}

void TDocument::AdjustAllViews() {
  if (!fViewList) return;
  for (int32_t i = 1; i <= fViewList->fCount; ++i)
    static_cast<TView*>(ListAt(i, fViewList))->AdjustAndInvalidateTree();
}

void TDocument::DefaultTitle(PString& title) {
  // Counted up before use: from 0 the first title is "Untitled #1". Numbers are not handed back
  // when a document closes.
  ++gUntitledCount;
  char text[32];
  std::snprintf(text, sizeof text, "Untitled #%i", int(gUntitledCount));
  title = PString(text);
}

PString TDocument::AskFileName(int16_t command) {
  PString prompt;
  if (command == cSave || command == cSaveAs) skGetIndString(prompt, kDocumentTextList, 1);
  else if (command == cSaveCopy) skGetIndString(prompt, kDocumentTextList, 2);
  return prompt;
}

void TDocument::ShowWindows() {
  if (!fWindowList) return;
  // Runs backwards, so the first window in the list is opened last.
  for (int32_t i = fWindowList->fCount; i >= 1; --i) {
    auto* w = static_cast<TDocumentWindow*>(ListAt(i, fWindowList));
    if (w->fOpensWithDocument) w->Open();
  }
}

void TDocument::Save(int16_t command, bool askName, bool makingCopy) {
  // The copy is tested first because Save a Copy asks for a name as well.
  const int16_t item = makingCopy ? kSaveCopyMessage : askName ? kSaveAsMessage : kSaveMessage;
  OnFailure(
      [&] {
        PString name = fFileName;
        int16_t dirRef = fDirRef;
        if (askName) RequestFileName(command, makingCopy, name, dirRef);
        WaitCursor wait;
        const bool plainSave = !askName && !makingCopy;
        if (plainSave) ConfirmFileUnchanged(kDocumentTextList, 12, false);
        AboutToSave(command, name, dirRef, makingCopy);
        // IDocument sets fCommitsBeforeSave, so by default every save commits. With it cleared, a
        // commit happens only when the last command belongs to this document and no copy is being
        // made.
        if (gApplication && (fCommitsBeforeSave || (!makingCopy && gApplication->fLastCommand &&
                                                    gApplication->fLastCommand->fDocument == this)))
          gApplication->CommitLastCommand();
        int64_t data = 0, resources = 0;
        // Asked after the commit, so the sizes reflect the data that will be written. With data
        // 3000 and resources 500, 3499 free bytes raise kDiskFullErr and 3500 pass.
        GetSaveSizes(data, resources);
        int64_t free = 0;
        FailOnError(GetFreeSpaceFor(name, &free));
        // No save in place: without room for the temporary file the old file stays untouched.
        if (free < data + resources) RaiseFailure(kDiskFullErr, 0);
        SaveViaTempFile(makingCopy, name, dirRef);
        if (!makingCopy) AfterSave(name, dirRef);
      },
      [&](Failure& f) {
        // A failed or cancelled save also calls off quitting, so the unsaved document is not lost.
        if (gQuitting) gQuitting = 0;
        // A message set deeper down is kept, and a cancel gets none.
        if (f.code != kCancelled && f.message == 0) f.message = MakeMessage(kSaveMessageList, item);
      });
}

void TDocument::SaveViaTempFile(bool makingCopy, const PString& name, int16_t) {
  // A symbolic link stays a link: the file it points to is the one replaced.
  PString target, temp;
  FailOnError(ResolveSaveTarget(name, &target));
  FailOnError(MakeTempFileBeside(target, &temp));
  OnFailure(
      [&] {
        WriteToFile(temp, makingCopy);
        // Closed before the rename, since Windows may refuse to replace a file that is open. A
        // copy leaves the document's own file open.
        if (!makingCopy) CloseFiles();
        // The rename replaces the old file at once; until here it was never touched.
        FailOnError(RenameFileByName(temp, target));
      },
      [&](const Failure&) { DeleteFileByName(temp); });
}

void TDocument::AfterSave(const PString& name, int16_t dirRef) {
  SetChangeCount(0);
  fHasFile = 1;
  if (!(name == fFileName)) SetTitle(name);
  fDirRef = dirRef;
  // Records the date of the file just written; otherwise the next plain save would take our own
  // write for an outside change.
  fFileModDate = skGetFileModDate(name, 0);
}

void TSaveCommand::DoIt() {
  WaitCursor wait;
  // Only Save on a document with a file skips the name; Save on an untitled one asks like Save As.
  const bool askName = !(fNumber == cSave && fDocument->fHasFile);
  fDocument->Save(fNumber, askName, fNumber == cSaveCopy);
}
