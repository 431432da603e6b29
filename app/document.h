// The framework's document: it owns its windows and views through two lists, counts the
// changes made to it, asks whether to save before it closes, and saves through a temporary
// file in the target's folder that is renamed over the target only when the whole write
// succeeded. The application makes documents for New and Open; the file document adds the
// file dialog and the world document the world and its file formats.
#pragma once

#include "core/command.h"
#include "core/event_handler.h"
#include "toolbox/dynarray.h"
#include "toolbox/files.h"
#include "toolbox/pstring.h"
#include "toolbox/types.h"

class TView;
class TDocumentWindow;
struct OpenFileReply;

// String list of the document texts: 1 and 2 the save prompts, 9 and 10 what closing does
// (while working, while quitting), 12 the operation of the changed-on-disk warning.
constexpr int16_t kDocumentTextList = 248;
// The save question (message 131 of list 1100) and the two save warnings.
constexpr int16_t kSaveQuestionMessage = 131;
constexpr int16_t kFileChangedWarning = 133;
constexpr int16_t kSaveInPlaceWarning = 134;
// The operations a failed save names (list 130): save, save under a new name, save a copy.
constexpr int16_t kSaveMessageList = 130;
constexpr int16_t kSaveMessage = 2, kSaveAsMessage = 7, kSaveCopyMessage = 8;
// The file changed on disk since it was read or saved.
constexpr int16_t kFileChangedErr = -38;
// Another open document has the chosen name.
constexpr int16_t kNameClashErr = -20003;

extern int16_t gUntitledCount;  // untitled documents made so far; never goes back

class TDocument : public TEventHandler {
 public:
  SK_CLASS(626, TEventHandler)
  ~TDocument() override;

  int32_t fChangeCount = 0;  // changes since the last read or save; 0 = unchanged
  int16_t fCommitsBeforeSave = 1;
  FourCharCode fCreator = 0;
  int16_t fUsesDataFile = 0;
  FileRef fDataRef = -1;  // the file kept open with the document; -1 none
  FourCharCode fFileType = 0;
  uint32_t fFileModDate = 0;  // the file's stamp when it was last read or saved
  int16_t fKeepsDataOpen = 0;
  int16_t fSaveInPlaceMode = 2;
  PString fFileName;  // full path and title
  int16_t fDirRef = 0;
  int16_t fHasFile = 0;  // read from or saved to a file
  TObjectList* fWindowList = nullptr;  // its document windows, made on the first AddWindow
  TObjectList* fViewList = nullptr;    // every view that shows it

  // The second file reference and the print record are not used by this program's documents.
  void IDocument(FourCharCode fileType, FourCharCode creator, bool keepData, bool usesData);

  TCommand* DoMenuCommand(int16_t command) override;
  void DoSetupMenus() override;

  virtual void DiscardChanges() {}
  virtual void AboutToSave(int16_t command, const PString& name, int16_t dirRef, bool makingCopy);
  // Warns when the file changed on disk since it was read or saved; a declined warning ends
  // the save silently. Another error fails only with failOnError.
  virtual void ConfirmFileUnchanged(int16_t list, int16_t index, bool failOnError);
  virtual int16_t FileChangedOnDisk();
  virtual void DoInitialState() {}
  virtual void DoMakeWindows(bool forPrinting) { (void)forPrinting; }
  virtual void DoMakeViews() {}
  // Bytes a save needs; the document classes add theirs.
  virtual void GetSaveSizes(int64_t& dataBytes, int64_t& resourceBytes) { (void)dataBytes, (void)resourceBytes; }
  virtual void DoRead(FileRef file, bool resourcesOpen, bool forPrinting) { (void)file, (void)resourcesOpen, (void)forPrinting; }
  virtual void DoWrite(FileRef file, bool makingCopy) { (void)file, (void)makingCopy; }
  virtual void ReadDefaultState() {}
  virtual void CloseFiles();
  // Writes the whole document into a new file of the name; every error is raised.
  virtual void WriteToFile(const PString& name, bool makingCopy);
  // The document is open already: its first window comes to the front and the open ends.
  virtual void ShowAlreadyOpen();
  // IDYES, IDNO or IDCANCEL; IDNO for an unchanged document.
  virtual int AskSaveChanges();
  virtual void ReadFromFile(const OpenFileReply& reply, bool forPrinting);
  virtual void RequestFileName(int16_t command, bool makingCopy, PString& name, int16_t& dirRef);
  virtual void SetTitle(const PString& title);
  virtual void AdjustAllViews();
  virtual void SetChangeCount(int32_t n) { fChangeCount = n; }
  // "Untitled #n" with the next untitled number.
  virtual void DefaultTitle(PString& title);
  virtual void Revert() {}
  virtual void Save(int16_t command, bool askName, bool makingCopy);
  virtual PString AskFileName(int16_t command);
  virtual void ShowWindows();

  int32_t GetChangeCount() const { return fChangeCount; }
  // Whether the document's first window is the active window (the window menu's check).
  virtual bool FirstWindowActive();
  virtual void AddWindow(TDocumentWindow* window);
  virtual void RemoveWindow(TDocumentWindow* window);
  virtual void AddView(TView* view);
  virtual void RemoveView(TView* view);
  // The document's title for its windows' captions; empty when it has none yet.
  virtual PString GetTitle() { return fFileName; }
  // A window of the document is closed by the user: a window that closes its document closes
  // the whole document (Close), any other is closed alone.
  virtual void CloseWindow(TDocumentWindow* window);
  // Asks to save a changed document (Cancel clears the quit flag and ends the close
  // silently), saves or discards, closes its windows and frees it.
  virtual void Close();
  TDocumentWindow* FirstWindow() const;

 protected:
  void SaveViaTempFile(bool makingCopy, const PString& name, int16_t dirRef);
  void AfterSave(const PString& name, int16_t dirRef);
};

// Commands 30 (save), 32 (save as) and 33 (save a copy) of a document.
class TSaveCommand : public TMenuCommand {
 public:
  SK_CLASS(603, TMenuCommand)
  void DoIt() override;
};
