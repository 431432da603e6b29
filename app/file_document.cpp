/*
 * Adds the file dialog to the document: it proposes a name, runs the dialog and checks the chosen
 * file before a save goes on. Cancel, an unwritable file and a name held by another open document
 * each end the request with a failure, and the caller's name and folder are set only after all
 * these checks.
 */
#include "app/file_document.h"

#include "app/application.h"
#include "toolbox/resources.h"
#include "app/app_commands.h"

PString gDefaultExtension(".KVM");

TFileDocument::~TFileDocument() {
  if (fDialogItems) fDialogItems->Free();
  fDialogItems = nullptr;
}

void TFileDocument::IFileDocument(FourCharCode fileType, FourCharCode creator, bool keepData, bool usesData) {
  IDocument(fileType, creator, keepData, usesData);
  auto* items = new TDynamicArray;
  ArrayInit(0, 4, items);
  fDialogItems = items;
}

void TFileDocument::RequestFileName(int16_t command, bool makingCopy, PString& name, int16_t& dirRef) {
  RequestFileNameForCommand(command, makingCopy, name, dirRef);
}

void TFileDocument::GetSaveDialogTexts(int16_t command, PString& prompt, PString& name, int16_t& kind) {
  kind = 1000;
  name = fFileName;
  prompt = AskFileName(command);
}

void TFileDocument::GetCommandDialogTexts(int16_t, PString&, PString& name) { name = PString(); }

void TFileDocument::RequestFileNameForCommand(int16_t command, bool, PString& name, int16_t& dirRef) {
  PString prompt, proposed;
  int16_t kind = 0;
  GetSaveDialogTexts(command, prompt, proposed, kind);
  if (gApplication) FlushEvents(gApplication);
  FileDialogReply reply;
  RunFileDialog(prompt, proposed, &reply,
                OffersHistoryChoice(command) ? FileDialogKind::kSaveWithHistory : FileDialogKind::kSave);
  if (!reply.good) RaiseFailure(kCancelled, 0);
  // The chosen file must be writable; an existing one is tested without being emptied, and
  // it is replaced only when the whole save has succeeded.
  FailOnError(TestFileWritable(reply.name));
  TDocument* other = FindDocumentByName(reply.name);
  // Finding this document itself is no clash: saving under its present name is allowed.
  if (other && other != this) RaiseFailure(kNameClashErr, 0);
  name = reply.name;
  dirRef = 0;
  // Other commands can use the dialog without changing the type of the document.
  if (command == cSave || command == cSaveAs || command == cSaveCopy) fFileType = reply.fileType;
}

TDocument* FindDocumentByName(const PString& name) {
  if (!gApplication || !gApplication->fDocuments) return nullptr;
  for (int32_t i = 1; i <= gApplication->fDocuments->fCount; ++i) {
    auto* d = static_cast<TDocument*>(ListAt(i, gApplication->fDocuments));
    // Compares with the full path in fFileName, so equal file names in different folders do not
    // match.
    if (d->fFileName == name) return d;
  }
  return nullptr;
}
