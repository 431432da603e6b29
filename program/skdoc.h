// The world document: a file document that owns one world and reads and writes it as a
// tagged record stream. It knows six file types (kinds 1200 to 1205), writes the older ones in
// the current binary form, lets the world answer menu commands, keys and idle time before the
// framework does, and redraws the menu bar when it turns changed or unchanged.
#pragma once

#include "app/app_commands.h"
#include "app/file_document.h"

class TUIWorld;

constexpr FourCharCode kTextType = MakeFourCharCode("TEXT");
constexpr FourCharCode kOldTextPlayerType = MakeFourCharCode("kvmP");
constexpr FourCharCode kOldTextType = MakeFourCharCode("kvmX");
constexpr FourCharCode kPlayerType = MakeFourCharCode("kv P");
constexpr FourCharCode kWorldType = MakeFourCharCode("kv X");
constexpr FourCharCode kOldBinaryType = MakeFourCharCode("KVMd");
constexpr FourCharCode kWorldCreator = MakeFourCharCode("SK2W");
// A damaged document: the stream errors of reading a document are reported as this.
constexpr int16_t kBadDocumentErr = -25003;
// The old binary form has no converter: such a document is refused.
constexpr int16_t kOldFormatErr = -25004;
// Message of list 1100: the recorded frames did not fit the world and were dropped.
constexpr int16_t kHistoryDroppedMessage = 135;

class TSKDoc : public TFileDocument {
 public:
  SK_CLASS(490, TFileDocument)
  ~TSKDoc() override;

  TUIWorld* fSKWorld = nullptr;  // owned
  int16_t fNumItemsInWindowsMenu = 0;

  void ISKDoc(FourCharCode fileType);

  int16_t DoIdle(IdlePhase phase) override;
  // The world answers menu commands and sets up its menus before the document does.
  TCommand* DoMenuCommand(int16_t command) override;
  void DoSetupMenus() override;
  void DoInitialState() override;
  void DoMakeWindows(bool forPrinting) override;
  void GetSaveSizes(int64_t& dataBytes, int64_t& resourceBytes) override;
  void DoRead(FileRef file, bool resourcesOpen, bool forPrinting) override;
  void DoWrite(FileRef file, bool makingCopy) override;
  void ReadDefaultState() override;
  void SetChangeCount(int32_t n) override;
  void DefaultTitle(PString& title) override;
  // The world lets go of its window's views and makes them anew in the window it keeps.
  void Revert() override;
  void Save(int16_t command, bool askName, bool makingCopy) override;
  void GetFileTypeList(Handle block, int16_t command) override;
  int32_t GetDialogIds(int16_t command) override;
  int32_t GetItemRange(int16_t command) override;
  void GetSaveDialogTexts(int16_t command, PString& prompt, PString& name, int16_t& kind) override;
  void GetCommandDialogTexts(int16_t command, PString& prompt, PString& name) override;
  bool OffersHistoryChoice(int16_t command) override { return command == cSave || command == cSaveAs || command == cSaveCopy; }
};

// The kind of a document of the file type: 1200 to 1205; 1204 for any type it does not know.
int16_t KindOfFileType(FourCharCode fileType);
// The file type a kind stands for.
FourCharCode FileTypeOfKind(int16_t kind);
// A new world document of the kind, set up; a failure frees it and passes on.
TSKDoc* NewSKDoc(int16_t kind);

// Makes the world's document window: the world's window 1000 with its views, placed as the
// world's layout says.
extern void (*gMakeWorldWindow)(TSKDoc* document);
